// The port conflict check of a service's requested ports.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/service.h"
#include "tarv_test.h"

using tarvtest::MakeDirs;
using tarvtest::RemoveAll;
using tarvtest::WriteFile;

namespace {

// Checks which requested ports are reported as taken, and by which source. The flags choose the
// sources: 2 is the port forwarding rules, 4 the firewall services, 8 the system ports from
// tarvinfo.conf and 16 the ports in use, with the virtual hosts' Listen ports. A test writes the
// files of one source, makes the call with a list of services to skip, and compares the returned
// conflicts. The list is turned into plain items for that, while the last tests open real sockets
// on the loopback interface.
struct Item {
    int kind, first, last;
    bool operator==(const Item &o) const { return kind == o.kind && first == o.first && last == o.last; }
};
// Lets a failed comparison print the items as readable numbers.
std::ostream &operator<<(std::ostream &os, const Item &i)
{
    return os << "{" << i.kind << "," << i.first << "," << i.last << "}";
}

// Owns the list a call hands back and frees it at the end of the scope, also after a failed call.
// Copying it would free the same list twice, so calls get the address of its pointer.
struct Conflicts {
    TARV_SERVICE_CONF_PORT *p = nullptr;
    ~Conflicts() { TLIBServiceConfPortListFree(p); }
    // Sorted by first port, so that the order of pushing does not matter.
    std::vector<Item> Items() const
    {
        std::vector<Item> out;
        // The last port is read only for a range. A single port repeats its first, so port 22
        // becomes {0,22,22}.
        for (const TARV_SERVICE_CONF_PORT *q = p; q != nullptr; q = q->next)
            out.push_back({q->kind, q->first, q->kind == TARV_SERVICE_PORT_RANGE ? q->last : q->first});
        std::sort(out.begin(), out.end(), [](const Item &a, const Item &b) { return a.first < b.first; });
        return out;
    }
};

using Items = std::vector<Item>;

// The first test also checks that the library names this same path.
const char kRule[] = "/etc/portforward/rule.conf";

class PortConflict : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the sources on disk so that a conflict comes from what the test itself writes.
        // Ports 22 and 161 are still known to the firewall check without definition files.
        RemoveAll("/usr/tarv/etc/services.d");
        RemoveAll("/usr/local/etc/services.d");
        RemoveAll(kRule);
        RemoveAll(TARV_VHOST_CONF_HTTP);
        RemoveAll(TARV_VHOST_CONF_HTTPS);
        WriteFile("/etc.defaults/tarvinfo.conf", "");
        WriteFile("/etc/tarvinfo.conf", "");
    }
    // One rule with two sides, the range 8000-8010 and the single port 80. Its service id "x" is
    // what a skip list has to name. Leaving r_port out gives an incomplete rule.
    static std::string Rule(const std::string &protocol = "tcp", bool rPort = true)
    {
        return "[rule1]\nservice_id=x\nprotocol name=" + protocol + "\ns_port=8000-8010\n" +
               (rPort ? "r_port=80\n" : "");
    }
};

TEST_F(PortConflict, ArgumentsAndTheFlagThatChecksNothing)
{
    // Flag 1 alone is accepted and checks nothing, so port 22 gives no conflict.
    Conflicts c;
    EXPECT_EQ(TLIBServiceIsPortConflict("", "22", "tcp", 1, &c.p), 0);
    EXPECT_EQ(c.p, nullptr);
    // No flag at all and a bit above 16 are both refused.
    for (int flags : {0, 32}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBServiceIsPortConflict("", "22", "tcp", flags, &c.p), -1) << flags;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER) << flags;
    }
    // One argument at a time is null, with the others valid.
    EXPECT_EQ(TLIBServiceIsPortConflict(nullptr, "22", "tcp", 2, &c.p), -1);
    EXPECT_EQ(TLIBServiceIsPortConflict("", nullptr, "tcp", 2, &c.p), -1);
    EXPECT_EQ(TLIBServiceIsPortConflict("", "22", nullptr, 2, &c.p), -1);
    EXPECT_EQ(TLIBServiceIsPortConflict("", "22", "tcp", 2, nullptr), -1);
    EXPECT_STREQ(TLIBPortForwardRuleConfPathGet(), kRule);
}

TEST_F(PortConflict, PortForwardingRules)
{
    // A conflict is the overlap of request and rule, not the request: 7990:8003 against 8000-8010
    // gives 8000 to 8003, and 79:81 against port 80 gives the single port 80. The ports 81 and
    // 7999 lie right beside the two sides.
    struct Case {
        const char *what;
        const char *rule;  // nullptr: no rule file
        const char *skip;
        const char *ports;
        const char *protocols;
        int result;
        Items items;
    } cases[] = {
        {"inside the rule's range", "tcp", "", "8005", "tcp", 1, {{0, 8005, 8005}}},
        {"the rule's service skipped", "tcp", "y x", "8005", "tcp", 0, {}},
        {"the other side", "tcp", "", "79:81", "tcp", 1, {{0, 80, 80}}},
        {"a range over both ends", "tcp", "", "7990:8003", "tcp", 1, {{1, 8000, 8003}}},
        {"beside the rule", "tcp", "", "81,7999", "tcp", 0, {}},
        {"protocols not compared", "udp", "", "8005", "tcp", 1, {{0, 8005, 8005}}},
        {"no rule file", nullptr, "", "8005", "tcp", 0, {}},
    };
    for (const Case &c : cases) {
        RemoveAll(kRule);
        if (c.rule != nullptr)
            WriteFile(kRule, Rule(c.rule));
        // A new list per row, so that no earlier conflict is counted again.
        Conflicts list;
        EXPECT_EQ(TLIBServiceIsPortConflict(c.skip, c.ports, c.protocols, 2, &list.p), c.result) << c.what;
        EXPECT_EQ(list.Items(), c.items) << c.what;
        if (list.p != nullptr) {
            // The conflict carries protocol 3 for the udp rule as well as for the tcp ones.
            EXPECT_EQ(list.p->protocol, 3) << c.what;
            EXPECT_EQ(list.p->direction, 0) << c.what;
        }
    }
    WriteFile(kRule, Rule("tcp", false));
    Conflicts list;
    // A rule without its r_port fails the whole call, although the requested port lies in the
    // other range.
    EXPECT_EQ(TLIBServiceIsPortConflict("", "8005", "tcp", 2, &list.p), -1);
    WriteFile(kRule, Rule("tcp"));
    EXPECT_EQ(TLIBServiceIsPortConflict("", "8005:", "tcp", 2, &list.p), -1);
    // Both numbers of a range are ports as they stand: a blank beside the separator is none.
    for (const char *ports : {"8000 :8005", "8000: 8005", " 8000 : 8005 "}) {
        EXPECT_EQ(TLIBServiceIsPortConflict("", ports, "tcp", 2, &list.p), -1) << ports;
    }
    // Blanks around the whole entry are accepted; the ones beside the colon above are not.
    EXPECT_EQ(TLIBServiceIsPortConflict("", " 8000:8005 ", "tcp", 2, &list.p), 1);
    // The rule file follows the same strictness for blanks around its dash.
    for (const char *rule : {"8000 - 8010", "8000- 8010"}) {
        WriteFile(kRule, std::string("[rule1]\nprotocol name=tcp\ns_port=") + rule + "\nr_port=80\n");
        EXPECT_EQ(TLIBServiceIsPortConflict("", "8005", "tcp", 2, &list.p), -1) << rule;
    }
}

TEST_F(PortConflict, FirewallServices)
{
    MakeDirs("/usr/local/etc/services.d");
    WriteFile("/usr/local/etc/services.d/cam.sc", "[cam]\ntitle=C\ndesc=C\ndst.ports=8005/tcp\n");
    // The protocol counts here, unlike for the rules: 161 conflicts for udp and not for tcp, and
    // "UDP" is accepted in capitals. The request 8000:8010 is cut down to 8005, the one port of
    // "cam".
    struct Case {
        const char *skip;
        const char *ports;
        const char *protocols;
        int result;
        Items items;
    } cases[] = {
        {"", "22", "tcp", 1, {{0, 22, 22}}},
        {"ssh", "22", "tcp", 0, {}},
        {"", "161", "tcp", 0, {}},
        {"", "161", "UDP", 1, {{0, 161, 161}}},
        {"", "8000:8010", "tcp", 1, {{0, 8005, 8005}}},
        {"cam", "8000:8010", "tcp,udp", 0, {}},
    };
    for (const Case &c : cases) {
        Conflicts list;
        EXPECT_EQ(TLIBServiceIsPortConflict(c.skip, c.ports, c.protocols, 4, &list.p), c.result)
            << c.ports << " " << c.skip;
        EXPECT_EQ(list.Items(), c.items) << c.ports << " " << c.skip;
    }
}

TEST_F(PortConflict, SystemPorts)
{
    // The passive range 55536 to 55663 cut with the request 55600:56000 leaves 55600 to 55663, in
    // whichever order the two ends are written. Skipping "ftp" clears both its port and that
    // range. A bad httpport fails the call even when another port is asked for, unless the service
    // is skipped, and "http_extra" skips it as well.
    struct Case {
        const char *what;
        const char *conf;
        const char *skip;
        const char *ports;
        int result;
        Items items;
    } cases[] = {
        {"into the passive range", "ftplowport=55536\nftphighport=55663\n", "", "55600:56000", 1,
         {{1, 55600, 55663}}},
        {"an inverted passive range", "ftplowport=55663\nftphighport=55536\n", "", "55600:56000", 1,
         {{1, 55600, 55663}}},
        {"ftp skipped", "ftplowport=55536\nftphighport=55663\nftpport=21\n", "ftp", "21,55600:56000", 0, {}},
        {"no passive high port", "ftplowport=55536\nftphighport=\n", "", "55600:56000", 0, {}},
        {"web ports", "httpport=8080\nadmin_port=5000\nsyslogport=514\n", "", "514,5000,8080", 1,
         {{0, 514, 514}, {0, 5000, 5000}, {0, 8080, 8080}}},
        {"http skipped", "httpport=8080\n", "http", "8080", 0, {}},
        {"not a port", "httpport=abc\n", "", "80", -1, {}},
        {"not a port, but skipped", "httpport=abc\n", "http_extra", "80", 0, {}},
    };
    for (const Case &c : cases) {
        WriteFile("/etc/tarvinfo.conf", c.conf);
        Conflicts list;
        EXPECT_EQ(TLIBServiceIsPortConflict(c.skip, c.ports, "tcp", 8, &list.p), c.result) << c.what;
        EXPECT_EQ(list.Items(), c.items) << c.what;
        if (list.p != nullptr) {
            // Conflicts with system ports carry protocol 0, where those with forwarding rules
            // carry 3.
            EXPECT_EQ(list.p->protocol, 0) << c.what;
        }
    }
}

TEST_F(PortConflict, SystemPortsMergedWithEarlierConflicts)
{
    WriteFile(kRule, Rule("tcp"));
    WriteFile("/etc/tarvinfo.conf", "ftplowport=55536\nftphighport=55663\n");
    Conflicts list;
    EXPECT_EQ(TLIBServiceIsPortConflict("", "80,55600:56000", "tcp", 2 | 8, &list.p), 1);
    // Walks the list itself instead of using Items(), which would sort it and hide the order. Port
    // 80 from the rule comes before the passive range from the system ports.
    std::vector<std::pair<int, int>> got;
    for (const TARV_SERVICE_CONF_PORT *q = list.p; q != nullptr; q = q->next)
        got.emplace_back(q->first, q->last);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{80, 80}, {55600, 55663}}));
}

TEST_F(PortConflict, AFailingCheckAfterAConflictFailsTheCall)
{
    // Without the extra web port the firewall list holds no "abc": only the system ports meet it.
    WriteFile("/etc/tarvinfo.conf", "addport=no\nhttpport=abc\n");
    Conflicts list;
    // The firewall check finds ssh on port 22 first, then the system check fails on "abc". The
    // call returns -1 but the conflict found so far stays in the list, so a caller has to free the
    // list after a failure too.
    EXPECT_EQ(TLIBServiceIsPortConflict("", "22", "tcp", 4 | 8, &list.p), -1);
    EXPECT_EQ(list.Items(), (Items{{0, 22, 22}}));
}

class PortConflictNetNs : public PortConflict {
protected:
    void SetUp() override
    {
        PortConflict::SetUp();
        // Loopback is down in a fresh network namespace, and without it the sockets below could
        // not be reached on their address.
        ASSERT_EQ(tarvtest::Run({"/bin/sh", "-c", "ip link set lo up"}).status, 0);
    }
    static int Listen(int type, int port)
    {
        const int fd = socket(AF_INET, type, 0);
        sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)), 0);
        if (type == SOCK_STREAM) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    }
};

TEST_F(PortConflictNetNs, PortsInUseAndTheSkippedServicesOwnPorts)
{
    // The socket stays open for the whole table. The service "mine" covers 40123 with its tcp
    // range 40120:40125, so skipping it clears the port, while the request 40124:40200 starts
    // right after it.
    const int tcp = Listen(SOCK_STREAM, 40123);
    MakeDirs("/usr/local/etc/services.d");
    WriteFile("/usr/local/etc/services.d/mine.sc", "[mine]\ntitle=M\ndesc=M\ndst.ports=40120:40125/tcp\n");
    WriteFile("/usr/local/etc/services.d/other.sc", "[other]\ntitle=O\ndesc=O\ndst.ports=40123/udp\n");
    struct Case {
        const char *skip;
        const char *ports;
        const char *protocols;
        int result;
    } cases[] = {
        {"", "40123", "tcp", 1},
        {"", "40123", "udp", 0},
        {"", "40100:40200", "tcp,udp", 1},
        {"", "40124:40200", "tcp", 0},
        {"mine", "40123", "tcp", 0},
        // Its ports are udp: they clear nothing of tcp.
        {"other", "40123", "tcp", 1},
    };
    for (const Case &c : cases) {
        Conflicts list;
        EXPECT_EQ(TLIBServiceIsPortConflict(c.skip, c.ports, c.protocols, 16, &list.p), c.result)
            << c.skip << " " << c.ports << " " << c.protocols;
        // Ports in use are reported by the result alone; nothing is added to the list.
        EXPECT_EQ(list.p, nullptr);
    }
    close(tcp);
}

TEST_F(PortConflictNetNs, VirtualHostListenPorts)
{
    // Nothing listens on 40124 yet, so a conflict in the table comes from this Listen line.
    WriteFile(TARV_VHOST_CONF_HTTP, "Listen 40124\n<VirtualHost *:40124>\n</VirtualHost>\n");
    // The skipped name decides who asks: "http" and "http_extra" own the port, "https" and "TFTP"
    // do not, and with an empty name the Listen port is not counted. The maximum of virtual hosts
    // has to lie in 1 to 100; 0 and 101 fail the call.
    struct Case {
        const char *skip;
        const char *maxVHost;
        int result;
    } cases[] = {
        {"TFTP", "", 1}, {"http", "", 0}, {"http_extra", "", 0}, {"https", "", 1},
        {"", "", 0},     {"TFTP", "0", -1}, {"TFTP", "101", -1}, {"TFTP", "100", 1},
    };
    for (const Case &c : cases) {
        WriteFile("/etc/tarvinfo.conf", std::string("maxvhost=") + c.maxVHost + "\n");
        Conflicts list;
        EXPECT_EQ(TLIBServiceIsPortConflict(c.skip, "40124", "tcp", 16, &list.p), c.result)
            << c.skip << " max " << c.maxVHost;
    }
    // The owner's own Listen port in use is its own.
    const int tcp = Listen(SOCK_STREAM, 40124);
    Conflicts list;
    EXPECT_EQ(TLIBServiceIsPortConflict("http", "40124", "tcp", 16, &list.p), 0);
    EXPECT_EQ(TLIBServiceIsPortConflict("TFTP", "40124", "tcp", 16, &list.p), 1);
    close(tcp);

    TLIBCErrSetCode(0);
    // Port 0 is refused as a bad argument instead of being looked up.
    EXPECT_EQ(TLIBServiceIsPortConflict("", "0", "tcp", 16, &list.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
