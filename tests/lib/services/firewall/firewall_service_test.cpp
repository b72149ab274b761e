// The firewall's service list: the built-in rows with their settings-dependent ports and
// the sections of the service definition files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarv/firewall.h"
#include "tarv/ftputil.h"
#include "tarv_test.h"

using tarvtest::MakeDirs;
using tarvtest::RemoveAll;
using tarvtest::WriteFile;

namespace {

// Takes the service list when constructed and frees it when destroyed. It reflects the settings
// and definition files of that moment, so a test has to write them before declaring one.
struct Services {
    TARV_FW_SERVICE *p = nullptr;
    int count = 0;
    Services() { count = TARVFirewallServiceEnum(&p); }
    ~Services() { TARVFirewallServiceListFree(p); }
    const TARV_FW_SERVICE *Find(const char *id) const { return TARVFirewallServiceFind(p, id); }
    // Walks from the head, so the ids come out in list order, which ListOrderCountAndLookup
    // depends on.
    std::vector<std::string> Ids() const
    {
        std::vector<std::string> ids;
        for (const TARV_FW_SERVICE *s = p; s != nullptr; s = s->next)
            ids.emplace_back(s->id);
        return ids;
    }
};

// A side without a port list gives an empty vector, the same as a list of no items. Tests that
// need to tell them apart look at side.ports itself.
std::vector<std::string> Ports(const TARV_FW_PORT_SIDE &side)
{
    std::vector<std::string> out;
    if (side.ports == nullptr)
        return out;
    for (int i = 0; i < side.ports->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(side.ports, i));
    return out;
}

// Asks the FTP library for its default range and formats it as "low-high", so the expected ports
// follow the library instead of repeating its numbers.
std::string DefaultPasvRange()
{
    int32_t range[2] = {0, 0};
    EXPECT_EQ(TARVFTPUtilDefaultPasvPortGet(range), 0);
    return std::to_string(range[0]) + "-" + std::to_string(range[1]);
}

// Settings under which every callback row lists its ports.
const char kAllOn[] =
    "admin_port=5000\nsecure_admin_port=5001\naddport=yes\nhttpport=8080\n"
    "WebDavPort=5005\nsecure_WebDavPort=5006\nftpport=21\nftplowport=55536\nftphighport=55663\n";

class FirewallServices : public ::testing::Test {
protected:
    // Removing both definition directories leaves the built-in rows alone in the list. A test that
    // needs definitions makes the directory again itself.
    void SetUp() override
    {
        RemoveAll("/usr/tarv/etc/services.d");
        RemoveAll("/usr/local/etc/services.d");
        WriteFile("/etc.defaults/tarvinfo.conf", "");
        WriteFile("/etc/tarvinfo.conf", kAllOn);
    }
};

TEST_F(FirewallServices, CallbackRowsFollowTheSettings)
{
    const std::string pasv = DefaultPasvRange();
    using V = std::vector<std::string>;
    // For the admin ports an absent or empty key gives 5000, while WebDAV and the extra port need
    // a port key to be listed. The 16-digit admin port needs 17 bytes with its terminator, one
    // more than fits, and the row disappears instead of showing a cut number. For FTP, a 0 in
    // either passive key selects the default range, but an absent or empty key leaves out the
    // passive ports and keeps the control port.
    struct Case {
        const char *what;
        std::string conf;
        const char *id;
        bool listed;
        V ports;
    } cases[] = {
        {"admin port absent", "ftpport=21\n", "xvm", true, V{"5000"}},
        {"admin port set", "admin_port=5050\n", "xvm", true, V{"5050"}},
        {"secure admin port empty", "secure_admin_port=\n", "xvm_https", true, V{"5000"}},
        {"admin port too long for its 16 bytes", "admin_port=1234567890123456\n", "xvm", false, V{}},
        {"WebDAV switched off", "runWebDav=no\nWebDavPort=5005\n", "webdav_http", false, V{}},
        {"WebDAV switch absent", "WebDavPort=5005\n", "webdav_http", true, V{"5005"}},
        {"WebDAV switch in capitals", "runWebDav=YES\nWebDavPort=5005\n", "webdav_http", true, V{"5005"}},
        {"WebDAV port absent", "runWebDav=yes\n", "webdav_http", false, V{}},
        {"secure WebDAV off", "runWebDavHTTPS=no\nsecure_WebDavPort=5006\n", "webdavs_https", false, V{}},
        {"extra port without httpport", "addport=yes\n", "http_extra", false, V{}},
        {"extra port switched off", "addport=no\nhttpport=8080\n", "http_extra", false, V{}},
        {"extra port", "httpport=8080\n", "http_extra", true, V{"8080"}},
        {"ftp defaults", "ftpport=\nftplowport=0\nftphighport=0\n", "ftp", true, V{"21", pasv}},
        {"ftp one passive key 0", "ftpport=2121\nftplowport=0\nftphighport=56000\n", "ftp", true, V{"2121", pasv}},
        {"ftp passive range", "ftplowport=55536\nftphighport=55663\n", "ftp", true, V{"21", "55536-55663"}},
        {"ftp without passive keys", "ftpport=21\n", "ftp", true, V{"21"}},
        {"ftp passive key empty", "ftplowport=55536\nftphighport=\n", "ftp", true, V{"21"}},
        {"printer server", "", "mfp", true, V{"3240-3259"}},
        {"camera discovery", "", "camwatch_ipcam", true, V{"55900-55910"}},
    };
    for (const Case &c : cases) {
        // Replaces the whole file, so keys from kAllOn or the previous case do not carry over. The
        // list is built afterwards, since the settings are read during enumeration.
        WriteFile("/etc/tarvinfo.conf", c.conf);
        Services list;
        const TARV_FW_SERVICE *s = list.Find(c.id);
        ASSERT_EQ(s != nullptr, c.listed) << c.what;
        // The assertion above has already confirmed that this row should be missing, so there are
        // no ports to compare.
        if (s == nullptr)
            continue;
        EXPECT_EQ(Ports(s->dst), c.ports) << c.what;
        // Of the rows tried here, the camera discovery is the one expected to be UDP.
        EXPECT_EQ(s->dst.protocol, std::string(c.id) == "camwatch_ipcam" ? TARV_FW_PROTO_UDP : TARV_FW_PROTO_TCP)
            << c.what;
        EXPECT_EQ(s->src.ports, nullptr) << c.what;
    }
}

TEST_F(FirewallServices, SupportKeysOfTheFactoryDefaults)
{
    // Support is looked up in the factory defaults; the settings file written by SetUp holds no
    // support keys. "No" counts as no whatever its case.
    WriteFile("/etc.defaults/tarvinfo.conf", "supportNFS=no\nsupportups=yes\nsupportMFP=No\nsupporta=yes\nsupportb=no\n");
    MakeDirs("/usr/tarv/etc/services.d");
    // The four definitions cover the outcomes: a key set to yes, a key set to no, an empty key
    // name, and supportd, which the defaults do not hold. The last two count as supported, so only
    // an explicit no switches a service off here.
    WriteFile("/usr/tarv/etc/services.d/a.sc", "[global]\nsupport_key=supporta\n[svc_a]\ntitle=A\ndesc=A\ndst.ports=7001\n");
    WriteFile("/usr/tarv/etc/services.d/b.sc", "[global]\nsupport_key=supportb\n[svc_b]\ntitle=B\ndesc=B\ndst.ports=7002\n");
    WriteFile("/usr/tarv/etc/services.d/c.sc", "[global]\nsupport_key=\n[svc_c]\ntitle=C\ndesc=C\ndst.ports=7003\n");
    WriteFile("/usr/tarv/etc/services.d/d.sc", "[global]\nsupport_key=supportd\n[svc_d]\ntitle=D\ndesc=D\ndst.ports=7004\n");
    Services list;
    struct Case {
        const char *id;
        int supported;
    } cases[] = {
        {"nfs", 0}, {"ups_server", 1}, {"mfp", 0}, {"mysql", 1}, {"ssh", 1},
        {"svc_a", 1}, {"svc_b", 0}, {"svc_c", 1}, {"svc_d", 1},
    };
    for (const Case &c : cases) {
        const TARV_FW_SERVICE *s = list.Find(c.id);
        // Stops before the dereference below if the service is missing from the list.
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_EQ(s->supported, c.supported) << c.id;
    }
    // An unsupported service is still listed with its ports.
    EXPECT_EQ(Ports(list.Find("nfs")->dst), (std::vector<std::string>{"111", "2049", "892"}));
    EXPECT_EQ(list.Find("nfs")->dst.protocol, TARV_FW_PROTO_BOTH);
}

TEST_F(FirewallServices, DefinitionSectionCarriesItsTextsAndSides)
{
    MakeDirs("/usr/local/etc/services.d");
    // Each text key has the form "section:key" and is split at the colon, so "ui:tftp_title" fills
    // titleSection with "ui" and titleKey with "tftp_title".
    WriteFile("/usr/local/etc/services.d/tftp.sc",
              "[global]\nversion=1\n"
              "[TFTP]\ntitle_key=ui:tftp_title\ntitle=TFTP server\ndesc_key=help:tftp_desc\ndesc=Trivial FTP\n"
              "port_forward=yes\nsrc.ports=53\ndst.ports=69,8000:8010/udp\n");
    Services list;
    const TARV_FW_SERVICE *s = list.Find("TFTP");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->supported, 1);
    EXPECT_EQ(s->portForward, 1);
    EXPECT_STREQ(s->titleSection, "ui");
    EXPECT_STREQ(s->titleKey, "tftp_title");
    EXPECT_STREQ(s->title, "TFTP server");
    EXPECT_STREQ(s->descSection, "help");
    EXPECT_STREQ(s->descKey, "tftp_desc");
    EXPECT_STREQ(s->desc, "Trivial FTP");
    // The "/udp" at the end of the list covers both of its items. The source list has no suffix
    // and so stands for both protocols.
    EXPECT_EQ(s->dst.protocol, TARV_FW_PROTO_UDP);
    std::vector<std::string> dst = Ports(s->dst);
    // Sorted first, so the test does not depend on the order of the ports within a side. The range
    // 8000:8010 from the file is listed with a dash.
    std::sort(dst.begin(), dst.end());
    EXPECT_EQ(dst, (std::vector<std::string>{"69", "8000-8010"}));
    EXPECT_EQ(s->src.protocol, TARV_FW_PROTO_BOTH);
    EXPECT_EQ(Ports(s->src), (std::vector<std::string>{"53"}));
}

TEST_F(FirewallServices, ListOrderCountAndLookup)
{
    MakeDirs("/usr/tarv/etc/services.d");
    MakeDirs("/usr/local/etc/services.d");
    // One definition in each directory shows how the two are ordered against each other and
    // against the built-in rows. The optional rows, such as http_extra and the WebDAV pair, appear
    // because SetUp wrote kAllOn.
    WriteFile("/usr/tarv/etc/services.d/sys.sc", "[sys_svc]\ntitle=S\ndesc=S\ndst.ports=7100\n");
    WriteFile("/usr/local/etc/services.d/loc.sc", "[loc_svc]\ntitle=L\ndesc=L\ndst.ports=7200\n");
    Services list;
    const std::vector<std::string> ids = list.Ids();
    // The definition reader lists the local file first; each entry is pushed at the front.
    const std::vector<std::string> expected = {
        "sys_svc", "loc_svc", "ipp", "lpr", "video_device", "bonjour", "iscsitrg", "mfp", "camwatch_ipcam", "snmp",
        "ftp", "afp", "cifs", "nfs", "webdavs_https", "webdav_http", "http_extra", "https", "http", "findhostd",
        "ups_server", "netbkp", "mysql", "xvm_https", "xvm", "ssh", "telnet"};
    EXPECT_EQ(ids, expected);
    // The returned count must agree with the nodes actually linked.
    EXPECT_EQ(list.count, static_cast<int>(ids.size()));

    // Ids are matched with their case: "SSH" does not find "ssh".
    EXPECT_EQ(list.Find("SSH"), nullptr);
    const TARV_FW_SERVICE *ssh = list.Find("ssh");
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(ssh->dst.protocol, TARV_FW_PROTO_TCP);
    EXPECT_EQ(Ports(ssh->dst), (std::vector<std::string>{"22"}));
    EXPECT_STREQ(ssh->title, "");

    const TARV_FW_SERVICE *video = list.Find("video_device");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->dst.protocol, TARV_FW_PROTO_UDP);
    EXPECT_EQ(Ports(video->dst), (std::vector<std::string>{"19999"}));
    EXPECT_EQ(video->portForward, 0);

    const TARV_FW_SERVICE *bonjour = list.Find("bonjour");
    ASSERT_NE(bonjour, nullptr);
    EXPECT_STREQ(bonjour->descKey, "firewall_service_opt_bonjour");
    EXPECT_STREQ(bonjour->titleKey, "firewall_service_desc_bonjour");

    // Among these services cifs alone has a source side, UDP port 137. Elsewhere the list pointer
    // stays null rather than pointing to an empty list.
    for (const TARV_FW_SERVICE *s = list.p; s != nullptr; s = s->next) {
        if (std::string(s->id) == "cifs") {
            EXPECT_EQ(s->src.protocol, TARV_FW_PROTO_UDP);
            EXPECT_EQ(Ports(s->src), (std::vector<std::string>{"137"}));
        } else {
            EXPECT_EQ(s->src.ports, nullptr) << s->id;
        }
    }
    EXPECT_EQ(TARVFirewallServiceFind(nullptr, "ssh"), nullptr);
    EXPECT_EQ(TARVFirewallServiceFind(list.p, nullptr), nullptr);
    EXPECT_EQ(TARVFirewallServiceEnum(nullptr), -1);
}

TEST(FirewallProtocol, ServiceBitsMapToTheFirewallCode)
{
    // Pairs of input and expected code. 0 to 3 map to themselves, and values outside that range,
    // such as 4 and -1, give 0.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TARVFirewallProtocolFromConf(c[0]), c[1]) << c[0];
}

}  // namespace
