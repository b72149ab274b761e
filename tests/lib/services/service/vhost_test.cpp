/*
 * Runs the virtual host parser against small Apache-style configuration files and checks the
 * ports, host lists, return codes and syslog text it produces. The fixture tests write to the real
 * configuration paths, call the parser, then flatten the returned linked list into plain values
 * that can be compared in one step. Because those paths are fixed, tests that share a filesystem
 * must not run at the same time. The last test needs no files and drives the internal line and
 * list helpers directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "service/service_internal.h"
#include "tarv/service.h"
#include "tarv_test.h"

using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// Value copy of one list node. Tests fill it by position, so the order kind, port, name, root
// matters; kind is 0 for hosts from the http file and 1 for https.
struct Host {
    int kind, port;
    std::string name, root;
    bool operator==(const Host &o) const
    {
        return kind == o.kind && port == o.port && name == o.name && root == o.root;
    }
};

// Frees the list at scope end, even when a failed ASSERT returns early. Don't copy it: both copies
// would free the same nodes.
struct HostsOwner {
    TARV_VHOST_INFO *p = nullptr;
    ~HostsOwner() { TARVVHostInfoListFree(p); }
};

// Keeps list order. Null strings become "", since building a std::string from a null pointer is
// undefined.
std::vector<Host> Hosts(const TARV_VHOST_INFO *list)
{
    std::vector<Host> out;
    for (; list != nullptr; list = list->next)
        out.push_back({list->kind, list->port, list->serverName ? list->serverName : "",
                       list->documentRoot ? list->documentRoot : ""});
    return out;
}

// The expected log messages spell these paths out literally, so changing either macro means
// changing those strings too.
const char kHttp[] = TARV_VHOST_CONF_HTTP;
const char kHttps[] = TARV_VHOST_CONF_HTTPS;

class VHost : public ::testing::Test {
protected:
    // Every test starts with neither file present and an empty log, so a missing-file case only
    // has to skip writing the file.
    void SetUp() override
    {
        tarvtest::MakeDirs("/usr/tarv/etc");
        unlink(kHttp);
        unlink(kHttps);
        tarvtest::SyslogClear();
    }
};

TEST_F(VHost, ListenLinesGiveThePorts)
{
    WriteFile(kHttp,
              "# Listen 1\n"
              "Listen 80\n"
              "  Listen\t8080  \n"
              "Listen 10.0.0.1:8081\n"
              "Listen [::]:8443\n"
              "NameVirtualHost *:80\n"
              "Listen\n");
    int ports[8] = {};
    // The comment and NameVirtualHost lines are skipped, and an address before the port is
    // dropped, even the bracketed "[::]". The bare "Listen" is logged but doesn't fail the call.
    ASSERT_EQ(TARVVHostPortGet(kHttp, ports, 8), 4);
    EXPECT_EQ(std::vector<int>(ports, ports + 4), (std::vector<int>{80, 8080, 8081, 8443}));
    EXPECT_TRUE(SyslogContains("The line format is wrong!! szLine=Listen."));

    WriteFile(kHttp, "Listen 80\nListen 8080\n");
    // Two ports don't fit a capacity of 1, so the call fails instead of returning a shortened
    // list.
    EXPECT_EQ(TARVVHostPortGet(kHttp, ports, 1), -1);
    EXPECT_TRUE(SyslogContains("The number of virtual host port is greater than 1!!"));
    EXPECT_EQ(TARVVHostPortGet(kHttp, ports, 0), -1);
    // A file that can't be opened counts as zero ports, not as an error, though it is logged.
    EXPECT_EQ(TARVVHostPortGet(kHttps, ports, 8), 0);
    EXPECT_TRUE(SyslogContains("Fail to open [/usr/tarv/etc/httpd-ssl-vhost.conf-user] file."));
}

TEST_F(VHost, BlocksGiveTheirHosts)
{
    WriteFile(kHttp,
              "</VirtualHost>\n"  // a lone closing line before any block is accepted
              "Listen 8080\n"
              "<VirtualHost *:8080>\n"
              "  ServerName site1:8080\n"
              "  DocumentRoot /volume1/web/site\n"
              "  ErrorLog x\n"
              "</VirtualHost>\n"
              "<VirtualHost *:81>\n"
              "  ServerName *\n"
              "  DocumentRoot /volume1/web/star\n"
              "</VirtualHost>\n"
              "<VirtualHost *:82>\n"
              "  ServerName noroot\n"
              "</VirtualHost>\n"
              "<VirtualHost _default_>\n"
              "  ServerName portless\n"
              "  DocumentRoot \"/volume1/web/p\"\n"
              "</VirtualHost>\n"
              "<VirtualHost *:83>\n"
              "  ServerName open\n"
              "  DocumentRoot /volume1/web/open\n");
    WriteFile(kHttps,
              "<VirtualHost *:443>\n"
              "ServerName secure\n"
              "DocumentRoot /volume1/web/s\n"
              "</VirtualHost>\n");
    HostsOwner list;
    ASSERT_EQ(TARVVHostInfoGet(&list.p), 3);
    // Of the http blocks, "*" as a name, a missing DocumentRoot and a block never closed each
    // yield no host. "site1:8080" loses its port suffix, "/volume1/web/site" is cut to "site", and
    // "_default_" gives port 0. The https hosts follow the http ones.
    EXPECT_EQ(Hosts(list.p), (std::vector<Host>{{0, 8080, "site1", "site"}, {0, 0, "portless", "p"},
                                                 {1, 443, "secure", "s"}}));

    // Without http hosts the https hosts alone.
    WriteFile(kHttp, "");
    HostsOwner secure;
    ASSERT_EQ(TARVVHostInfoGet(&secure.p), 1);
    EXPECT_EQ(Hosts(secure.p), (std::vector<Host>{{1, 443, "secure", "s"}}));
}

TEST_F(VHost, StructuralErrorsFailTheFile)
{
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    } cases[] = {
        {"nested block", "<VirtualHost *:1>\n<VirtualHost *:2>\n", "VHost wrong format!["},
        {"closed twice", "<VirtualHost *:1>\nServerName a\nDocumentRoot /a\n</VirtualHost>\n</VirtualHost>\n",
         "VHost wrong format!["},
        {"server name outside a block", "ServerName a\n", "section not start with \"<VirtualHost\""},
        {"document root outside a block", "</VirtualHost>\nDocumentRoot /a\n",
         "section not start with \"<VirtualHost\""},
        {"document root without a slash", "<VirtualHost *:1>\nDocumentRoot site\n",
         "The format of virtual host configure file[/usr/tarv/etc/httpd-vhost.conf-user] is wrong!! "
         "szBuf=DocumentRoot site"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kHttp, c.text);
        // The https file must exist, even if empty, because a missing one fails the call by
        // itself.
        WriteFile(kHttps, "");
        HostsOwner list;
        EXPECT_EQ(TARVVHostInfoGet(&list.p), -1);
        EXPECT_EQ(list.p, nullptr);
        EXPECT_TRUE(SyslogContains(c.message));
    }
    // Good hosts before the error do not come back either (the sanitizers see them freed).
    WriteFile(kHttp, "<VirtualHost *:1>\nServerName a\nDocumentRoot /a\n</VirtualHost>\n");
    // The http file parses well here, so the failure comes only after a host has been built from
    // it.
    WriteFile(kHttps, "<VirtualHost *:1>\n<VirtualHost *:2>\n");
    HostsOwner list;
    EXPECT_EQ(TARVVHostInfoGet(&list.p), -1);
    EXPECT_EQ(list.p, nullptr);

    // Unlike the port lookup, the host lookup treats a missing file as failure, even with a good
    // http file.
    unlink(kHttps);
    EXPECT_EQ(TARVVHostInfoGet(&list.p), -1);
    EXPECT_TRUE(SyslogContains("Fail to open [/usr/tarv/etc/httpd-ssl-vhost.conf-user] file."));
}

TEST(VHostList, AppendConcatAndLineValues)
{
    char line[] = "ServerName a b\tc";
    char *value = nullptr;
    ASSERT_EQ(VHostLineValueGet(line, &value), 0);
    // The value starts after the last space, not the first, and a tab doesn't split it: "a b\tc"
    // gives "b\tc".
    EXPECT_STREQ(value, "b\tc");
    EXPECT_EQ(VHostLineValueGet(nullptr, &value), -1);

    HostsOwner list;
    TARV_VHOST_INFO *one = VHostInfoAlloc();
    TARV_VHOST_INFO *two = VHostInfoAlloc();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    one->port = 1;
    two->port = 2;
    // Append takes the head's address because the first node becomes the head. From here the list
    // owns the node and frees it.
    ASSERT_EQ(VHostInfoListAppend(&list.p, one), 0);
    ASSERT_EQ(VHostInfoListAppend(&list.p, two), 0);
    TARV_VHOST_INFO *three = VHostInfoAlloc();
    three->port = 3;
    // Concat takes the head by value, so it can't start an empty list; a null head is rejected
    // below.
    ASSERT_EQ(VHostInfoListConcat(list.p, three), 0);
    std::vector<int> ports;
    for (TARV_VHOST_INFO *h = list.p; h != nullptr; h = h->next)
        ports.push_back(h->port);
    EXPECT_EQ(ports, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(VHostInfoListConcat(nullptr, list.p), -1);
    EXPECT_TRUE(SyslogContains("Bad Parameters."));
}

}  // namespace
