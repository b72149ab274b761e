/*
 * Exercises the code that turns service definitions into linked lists of ports, sections and
 * files, and back into text. The port tests call the parser, the writer and the protocol table
 * directly, then hand a port list to the firewall's converter. The ServiceConf tests write
 * definition files to disk, read them through the library and compare the resulting lists, error
 * codes and syslog text. The compose tests build the same structures by hand and check that the
 * library copies them. New entries go to the front of a list, so many expected values stand in
 * reverse order of the input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/firewall.h"
#include "tarv/list.h"
#include "tarv/service.h"
#include "tarv_test.h"

using tarvtest::MakeDirs;
using tarvtest::RemoveAll;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// The parts of a port item that are compared as a group. Protocol and direction are left out, so
// tests that care about them check them separately.
struct Item {
    int kind, first, last;
};

// Flattens a list into a vector in list order, so one EXPECT_EQ checks both length and content. A
// null list gives an empty vector.
std::vector<Item> Items(const TARV_SERVICE_CONF_PORT *list)
{
    std::vector<Item> out;
    for (; list != nullptr; list = list->next)
        out.push_back({list->kind, list->first, list->last});
    return out;
}

// EXPECT_EQ on vectors of Item needs this. It sits in the same namespace as Item so that
// argument-dependent lookup finds it from inside std::vector's own comparison.
bool operator==(const Item &a, const Item &b) { return a.kind == b.kind && a.first == b.first && a.last == b.last; }

// Frees the list when the test scope ends, which also covers an ASSERT that returns early. Tests
// pass &list.p as the output argument. The pointer starts as null because the port parser refuses
// a list that is already there.
struct PortsOwner {
    TARV_SERVICE_CONF_PORT *p = nullptr;
    ~PortsOwner() { TLIBServiceConfPortListFree(p); }
};
// Same ownership rule for sections. Freeing the head is the only release these tests do, so port
// lists hanging off a section must not get an owner of their own.
struct SectionsOwner {
    TARV_SERVICE_CONF_SECTION *p = nullptr;
    ~SectionsOwner() { TLIBServiceConfSectionListFree(p); }
};
struct ConfsOwner {
    TARV_SERVICE_CONF *p = nullptr;
    ~ConfsOwner() { TLIBServiceConfListFree(p); }
};

// Lies in the directory that SetUp creates. Some expected syslog messages quote this path in full,
// so changing it means changing those strings too.
const char kFile[] = "/usr/tarv/etc/services.d/test.sc";

// Gives each file-based test empty definition directories and a cleared syslog, so neither files
// nor messages from an earlier test can satisfy a check. Only the /usr/tarv directory is created
// again; a test that needs the /usr/local one makes it itself.
class ServiceConf : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("/usr/tarv/etc/services.d");
        RemoveAll("/usr/local/etc/services.d");
        MakeDirs("/usr/tarv/etc/services.d");
        tarvtest::SyslogClear();
    }
};

// Table of texts with the list each must give. Kind 0 is a single port with last left at 0, and
// kind 1 is a range. Protocol is a bit set: 1 is tcp, 2 is udp, 3 is both and also the result when
// no protocol is written. A repeated word adds nothing, so "53/udp,udp" stays 2. Empty items are
// skipped as long as one port remains: "80,,81" is read, ",," is not. 4294967365 is 2^32 + 69 and
// must not pass as port 69.
TEST(ServicePorts, PortTextsParseOrAreRefusedWhole)
{
    struct Case {
        const char *text;
        bool ok;
        int protocol;
        std::vector<Item> items;  // list order: the text's last item first
    } cases[] = {
        {"69", true, 3, {{0, 69, 0}}},
        {"80,443/tcp", true, 1, {{0, 443, 0}, {0, 80, 0}}},
        {"8010:8000/udp", true, 2, {{1, 8010, 8000}}},
        {"0", true, 3, {{0, 0, 0}}},
        {"65535", true, 3, {{0, 65535, 0}}},
        {"80,,81", true, 3, {{0, 81, 0}, {0, 80, 0}}},
        {"80, 81 / TCP , udp", true, 3, {{0, 81, 0}, {0, 80, 0}}},
        {"53/udp,udp", true, 2, {{0, 53, 0}}},
        {"80 : 90", false, 0, {}},
        {"65536", false, 0, {}},
        {"8a", false, 0, {}},
        {"4294967365", false, 0, {}},
        {"99999999999999999999", false, 0, {}},
        {"/tcp", false, 0, {}},
        {"", false, 0, {}},
        {",,", false, 0, {}},
        {"80/sctp", false, 0, {}},
        {"80/,", false, 0, {}},
        {"80,90:", false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PortsOwner list;
        // The 1 is the direction, destination here, and must come back in each item checked below.
        const int ret = TLIBServiceConfPortsGet(c.text, 1, &list.p);
        if (!c.ok) {
            EXPECT_EQ(ret, -1);
            // Nothing may be left behind from the part that did parse: "80,90:" has a good first
            // item, yet the list stays null.
            EXPECT_EQ(list.p, nullptr);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
            continue;
        }
        ASSERT_EQ(ret, 0);
        EXPECT_EQ(Items(list.p), c.items);
        for (const TARV_SERVICE_CONF_PORT *p = list.p; p != nullptr; p = p->next) {
            EXPECT_EQ(p->protocol, c.protocol);
            EXPECT_EQ(p->direction, 1);
        }
    }
}

TEST(ServicePorts, ParserChecksItsArguments)
{
    PortsOwner list;
    // Only the direction is wrong here: 0 is used for source and 1 for destination elsewhere in
    // these tests, and 2 is refused.
    EXPECT_EQ(TLIBServiceConfPortsGet("80", 2, &list.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBServiceConfPortsGet(nullptr, 0, &list.p), -1);
    EXPECT_EQ(TLIBServiceConfPortsGet("80", 0, nullptr), -1);
    // A list that is already there is not overwritten (and so not leaked).
    ASSERT_EQ(TLIBServiceConfPortsGet("80", 0, &list.p), 0);
    // Keeps the old head so the check below can show that the refused call left the pointer as it
    // was.
    TARV_SERVICE_CONF_PORT *before = list.p;
    EXPECT_EQ(TLIBServiceConfPortsGet("81", 0, &list.p), -1);
    EXPECT_EQ(list.p, before);
}

TEST(ServicePorts, PortValidityAndProtocolWords)
{
    EXPECT_EQ(TLIBServiceConfPortIsValid("0"), 1);
    // Leading zeros do not count against the number; its value, 65535, is what must be in range.
    EXPECT_EQ(TLIBServiceConfPortIsValid("00065535"), 1);
    EXPECT_EQ(TLIBServiceConfPortIsValid("4294967365"), 0);  // would wrap to 69 in 32 bits
    EXPECT_TRUE(SyslogContains("illegal ports number, port=4294967365"));
    EXPECT_EQ(TLIBServiceConfPortIsValid("-1"), 0);
    EXPECT_EQ(TLIBServiceConfPortIsValid(""), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // No protocol text means both bits, the same 3 that the port text "69" gets.
    EXPECT_EQ(TLIBServiceConfProtocolGet(nullptr), 3);
    // Must be a writable array, not a string literal, because the function edits the text while
    // splitting it.
    char text[] = "  UDP , tcp ";
    EXPECT_EQ(TLIBServiceConfProtocolGet(text), 3);
    EXPECT_STREQ(text, "udp");  // trimmed, lower-cased and cut in place
    char commas[] = ",,";
    // No word at all gives 0, which differs from the -1 for an unknown word. The port text "80/,"
    // ends in the same situation and is refused by the port parser.
    EXPECT_EQ(TLIBServiceConfProtocolGet(commas), 0);
    char bad[] = "tcp,icmp";
    EXPECT_EQ(TLIBServiceConfProtocolGet(bad), -1);
    EXPECT_TRUE(SyslogContains("protocol format error (tcp,icmp)! It should be \"tcp\" or \"udp\" or \"tcp,udp\""));
}

TEST(ServicePorts, ListsWriteBackAsText)
{
    char ports[64], protocols[16];
    PortsOwner list;
    // The parser keeps a range as written, first 8010 and last 8000. It is the writer that puts
    // the lower port in front.
    ASSERT_EQ(TLIBServiceConfPortsGet("8010:8000,69/udp", 1, &list.p), 0);
    ASSERT_EQ(TLIBServiceConfPortsToStr(list.p, ports, sizeof(ports), protocols, sizeof(protocols)), 0);
    EXPECT_STREQ(ports, "69,8000:8010");  // reverse order of the text, ranges low:high
    EXPECT_STREQ(protocols, "udp");

    PortsOwner both;
    ASSERT_EQ(TLIBServiceConfPortsGet("80,443", 0, &both.p), 0);
    ASSERT_EQ(TLIBServiceConfPortsToStr(both.p, ports, sizeof(ports), protocols, sizeof(protocols)), 0);
    EXPECT_STREQ(ports, "443,80");
    EXPECT_STREQ(protocols, "tcp,udp");
    // "443,80" is 6 characters: 7 bytes hold it, 6 do not. "tcp,udp" needs 8.
    EXPECT_EQ(TLIBServiceConfPortsToStr(both.p, ports, 7, protocols, 8), 0);
    // Six bytes would hold the characters but not the terminating null, so the call fails with a
    // range error instead of cutting the text.
    EXPECT_EQ(TLIBServiceConfPortsToStr(both.p, ports, 6, protocols, 8), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RANGE);
    EXPECT_TRUE(SyslogContains("input array too small[0xBF00"));
    EXPECT_EQ(TLIBServiceConfPortsToStr(both.p, ports, 7, protocols, 7), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RANGE);

    // Items of different protocol sets have no one text.
    both.p->next->protocol = 1;
    // One item now has protocol 1 and the other still 3. The text form has a single protocol
    // suffix for the whole list, so the writer refuses.
    EXPECT_EQ(TLIBServiceConfPortsToStr(both.p, ports, sizeof(ports), protocols, sizeof(protocols)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(SyslogContains("Different protocol in port linked list[0x0D00"));
    // Agreement alone is not enough: both items now hold 0, which names no protocol, and the call
    // still fails.
    both.p->next->protocol = 0;
    both.p->protocol = 0;
    EXPECT_EQ(TLIBServiceConfPortsToStr(both.p, ports, sizeof(ports), protocols, sizeof(protocols)), -1);
}

// The table is addressed by index, not by bit: index 0 is tcp, index 1 is udp with bit value 2.
// Index 2 is therefore already past the end, although 2 is a valid protocol bit.
TEST(ServicePorts, ProtocolTable)
{
    ASSERT_EQ(TLIBServiceConfProtocolNum(), 2);
    int bit = 0;
    ASSERT_EQ(TLIBServiceConfProtocolValueGet(1, &bit), 0);
    EXPECT_EQ(bit, 2);
    EXPECT_EQ(TLIBServiceConfProtocolValueGet(2, &bit), -1);
    EXPECT_EQ(TLIBServiceConfProtocolValueGet(0, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    char name[4] = "xxx";
    // "tcp" needs four bytes with its terminator, so three give a range error. A size of 0, tested
    // further down, counts as a bad parameter instead.
    EXPECT_EQ(TLIBServiceConfProtocolNameGet(0, name, 3), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RANGE);
    EXPECT_TRUE(SyslogContains("input array too small[0xBF00"));
    ASSERT_EQ(TLIBServiceConfProtocolNameGet(0, name, 4), 0);
    EXPECT_STREQ(name, "tcp");
    EXPECT_EQ(TLIBServiceConfProtocolNameGet(-1, name, 4), -1);
    EXPECT_EQ(TLIBServiceConfProtocolNameGet(0, name, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The firewall's side of a definition's port list: single ports and ranges as strings in
// list order, other kinds left out, the last item's protocol for the side.
TEST(ServiceFirewallPorts, PortListBecomesTheSidesPortStrings)
{
    // Kind 7 is neither single nor range, so this item adds no string. It is last in the chain and
    // still decides the side's protocol.
    TARV_SERVICE_CONF_PORT other{TARV_SERVICE_PORT_DST, 7, TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP, 1, 2,
                                 nullptr};
    // The three items are declared from last to first because each one stores the address of the
    // next.
    TARV_SERVICE_CONF_PORT range{TARV_SERVICE_PORT_DST, TARV_SERVICE_PORT_RANGE, TARV_SERVICE_PROTO_UDP, 8010, 8000,
                                 &other};
    TARV_SERVICE_CONF_PORT single{TARV_SERVICE_PORT_DST, TARV_SERVICE_PORT_SINGLE, TARV_SERVICE_PROTO_TCP, 80, 0,
                                  &range};
    TARV_FW_PORT_SIDE side{};
    side.ports = TLIBCSzListAlloc(128);
    ASSERT_NE(side.ports, nullptr);
    // A leftover entry, there to show that the conversion replaces what the side held before
    // instead of adding to it.
    ASSERT_GE(TLIBCSzListPush(&side.ports, "old"), 0);
    ASSERT_EQ(FirewallPortListFromConf(&single, &side), 0);
    ASSERT_NE(side.ports, nullptr);
    std::vector<std::string> ports;
    for (int i = 0; i < side.ports->nItem; ++i)
        ports.push_back(TLIBCSzListGet(side.ports, i));
    // Ranges are joined with a hyphen here, not the colon of the definition text, and keep their
    // stored order: 8010 and 8000 are not swapped.
    EXPECT_EQ(ports, (std::vector<std::string>{"80", "8010-8000"}));
    EXPECT_EQ(side.protocol, TARV_FW_PROTO_BOTH);
    // Starting at the range leaves one string, so the two from the previous call are gone.
    // Protocol is again that of the last item.
    ASSERT_EQ(FirewallPortListFromConf(&range, &side), 0);
    EXPECT_EQ(side.ports->nItem, 1);
    EXPECT_EQ(side.protocol, TARV_FW_PROTO_BOTH);
    ASSERT_EQ(FirewallPortListFromConf(&single, &side), 0);
    // The side is a plain struct with no owner around it, so its list has to be freed by hand.
    TLIBCSzListFree(side.ports);

    EXPECT_EQ(FirewallPortListFromConf(&single, nullptr), -1);
    TARV_FW_PORT_SIDE untouched{};
    // A null port list is an error, not an empty result, and the side's own list pointer stays
    // null.
    EXPECT_EQ(FirewallPortListFromConf(nullptr, &untouched), -1);
    EXPECT_EQ(untouched.ports, nullptr);
}

// Shows what makes a file count as a definition: at least one readable service section. The
// version depends on the header: 0 with no [global] section, 1 when the section lacks a version,
// otherwise the number given. In the last case [tftp] lacks dst.ports, so no section remains and
// the whole file is refused.
TEST_F(ServiceConf, FileFixtures)
{
    struct Case {
        const char *name;
        const char *text;
        int ret;
        int version;
    } cases[] = {
        {"only global", "[global]\nversion=2\n", -1, 0},
        {"empty", "", -1, 0},
        {"no global", "[tftp]\ntitle=T\ndesc=D\ndst.ports=69/udp\n", 0, 0},
        {"global without version", "[global]\nsupport_key=x\n[tftp]\ntitle=T\ndesc=D\ndst.ports=69\n", 0, 1},
        {"global with version", "[global]\nversion=3\n[tftp]\ntitle=T\ndesc=D\ndst.ports=69\n", 0, 3},
        {"no service readable", "[global]\nversion=3\n[tftp]\ntitle=T\ndesc=D\n", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the list has to be fresh for each round as well.
        WriteFile(kFile, c.text);
        ConfsOwner list;
        ASSERT_EQ(TLIBServiceConfGet(kFile, &list.p), c.ret);
        if (c.ret < 0) {
            EXPECT_EQ(list.p, nullptr);
            continue;
        }
        ASSERT_NE(list.p, nullptr);
        EXPECT_EQ(list.p->version, c.version);
        ASSERT_NE(list.p->sections, nullptr);
        EXPECT_STREQ(list.p->sections->id, "tftp");
    }
    WriteFile(kFile, "[global]\n");
    ConfsOwner list;
    EXPECT_EQ(TLIBServiceConfGet(kFile, &list.p), -1);
    EXPECT_TRUE(SyslogContains("Only [global] section, you should add at least one service section in the file."));
}

TEST_F(ServiceConf, SectionsAreReadOrSkippedOneByOne)
{
    // Longer than the field that receives it; the check below expects the first 127 characters to
    // be kept.
    const std::string longKey(200, 'k');
    // Two sections are good, [a.b_c-d] and [Global]; each of the others breaks one rule and is
    // skipped without failing the file. [Global] differs from the header [global] by case alone
    // and is read as an ordinary service.
    WriteFile(kFile,
              "[global]\n"
              "version=2\n"
              "support_key=" + longKey + "\n"
              "run_key=runtftp\n"
              "[a.b_c-d]\n"
              "title_key= ui : title_a \n"
              "title=Title A\n"
              "desc_key=dui:desc_a\n"
              "desc=Desc A\n"
              "port_forward =  YES \n"
              "src.ports=1024:2048/tcp\n"
              "dst.ports=80,443/tcp\n"
              "[bad name]\ntitle=x\ndesc=x\ndst.ports=1\n"
              "[]\ntitle=x\ndesc=x\ndst.ports=1\n"
              "[Global]\ntitle=G\ndesc=G\nport_forward=true\ndst.ports=7\n"
              "[no_dst]\ntitle=x\ndesc=x\n"
              "[no_title]\ndesc=x\ndst.ports=1\n"
              "[no_desc]\ntitle=x\ndst.ports=1\n"
              "[bad_src]\ntitle=x\ndesc=x\nsrc.ports=x\ndst.ports=1\n");
    ConfsOwner list;
    ASSERT_EQ(TLIBServiceConfGet(kFile, &list.p), 0);
    ASSERT_NE(list.p, nullptr);
    EXPECT_EQ(list.p->version, 2);
    EXPECT_EQ(std::string(list.p->supportKey), longKey.substr(0, 127));
    EXPECT_STREQ(list.p->runKey, "runtftp");

    // Pushed at the front: the last good section comes first.
    const TARV_SERVICE_CONF_SECTION *g = list.p->sections;
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->id, "Global");
    // The file says port_forward=true, which does not switch it on, while the padded "YES" of the
    // other section does.
    EXPECT_EQ(g->portForward, 0);
    // Source ports are optional: this section has none and is still accepted, whereas [no_dst] is
    // dropped.
    EXPECT_EQ(g->srcPorts, nullptr);
    const TARV_SERVICE_CONF_SECTION *a = g->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_STREQ(a->id, "a.b_c-d");
    // "title_key= ui : title_a " is split at the colon and both halves are trimmed.
    EXPECT_STREQ(a->titleSection, "ui");
    EXPECT_STREQ(a->titleKey, "title_a");
    EXPECT_STREQ(a->title, "Title A");
    EXPECT_STREQ(a->descSection, "dui");
    EXPECT_STREQ(a->descKey, "desc_a");
    EXPECT_STREQ(a->desc, "Desc A");
    EXPECT_EQ(a->portForward, 1);
    // Read from "1024:2048/tcp". The reader gives source ports direction 0 and destination ports
    // direction 1, whatever the text says.
    EXPECT_EQ(Items(a->srcPorts), (std::vector<Item>{{1, 1024, 2048}}));
    EXPECT_EQ(a->srcPorts->direction, 0);
    EXPECT_EQ(a->srcPorts->protocol, 1);
    EXPECT_EQ(Items(a->dstPorts), (std::vector<Item>{{0, 443, 0}, {0, 80, 0}}));
    EXPECT_EQ(a->dstPorts->direction, 1);

    EXPECT_TRUE(SyslogContains("Section Name: [bad name])! It can not be empty"));
    EXPECT_TRUE(SyslogContains("Section Name: [])! It can not be empty"));
    EXPECT_TRUE(SyslogContains("Get key \"title\" fail! (file: /usr/tarv/etc/services.d/test.sc, section name: no_title)"));
    EXPECT_TRUE(SyslogContains("Get key \"desc\" fail! (file: /usr/tarv/etc/services.d/test.sc, section name: no_desc)"));
    EXPECT_TRUE(SyslogContains("section name: no_dst, target: dstPort"));
    // Leaving src.ports out is fine, but a value that does not parse costs the whole section, even
    // with good destination ports.
    EXPECT_TRUE(SyslogContains("section name: bad_src, target: srcPort"));
}

// Unlike the port parser, the section reader accepts a list that already has entries and adds to
// it. The failed read of "three" must leave the two earlier sections in place.
TEST_F(ServiceConf, SectionReaderPushesAtTheFront)
{
    WriteFile(kFile, "[one]\ntitle=1\ndesc=1\ndst.ports=1\n[two]\ntitle=2\ndesc=2\ndst.ports=2\n");
    SectionsOwner list;
    ASSERT_EQ(TLIBServiceConfSectionGet(kFile, "one", &list.p), 0);
    ASSERT_EQ(TLIBServiceConfSectionGet(kFile, "two", &list.p), 0);
    EXPECT_EQ(TLIBServiceConfSectionGet(kFile, "three", &list.p), -1);
    ASSERT_NE(list.p, nullptr);
    EXPECT_STREQ(list.p->id, "two");
    ASSERT_NE(list.p->next, nullptr);
    EXPECT_STREQ(list.p->next->id, "one");
    EXPECT_EQ(list.p->next->next, nullptr);
}

TEST_F(ServiceConf, EnumerationReadsLocalFilesFirst)
{
    const char *service = "[s]\ntitle=t\ndesc=d\ndst.ports=1\n";
    // Each file's record is told apart by its version; the empty file and the folder do
    // not read as definitions and the enumeration goes on past them.
    MakeDirs("/usr/local/etc/services.d");
    WriteFile("/usr/tarv/etc/services.d/a.sc", std::string("[global]\nversion=1\n") + service);
    WriteFile("/usr/tarv/etc/services.d/b.sc", std::string("[global]\nversion=2\n") + service);
    WriteFile("/usr/tarv/etc/services.d/aa_empty.sc", "");
    MakeDirs("/usr/tarv/etc/services.d/ab_sub.sc");
    WriteFile("/usr/local/etc/services.d/c.sc", std::string("[global]\nversion=3\n") + service);
    ConfsOwner ordered;
    // The second argument selects directories: 3 takes both, 2 just the local one. The return
    // value counts the definitions read, so the empty file and the folder are not in it.
    ASSERT_EQ(TLIBServiceConfEnum(&ordered.p, 3), 3);
    std::vector<int> versions;
    for (TARV_SERVICE_CONF *c = ordered.p; c != nullptr; c = c->next)
        versions.push_back(c->version);
    // The definition from /usr/local stands ahead of the two from /usr/tarv, and b.sc ahead of
    // a.sc.
    EXPECT_EQ(versions, (std::vector<int>{3, 2, 1}));

    ConfsOwner local;
    EXPECT_EQ(TLIBServiceConfEnum(&local.p, 2), 1);
    RemoveAll("/usr/local/etc/services.d");
    ConfsOwner none;
    // With its directory gone the enumeration reports 0 definitions, not an error. The
    // per-directory function called next does fail on the same missing path.
    EXPECT_EQ(TLIBServiceConfEnum(&none.p, 2), 0);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(ServiceConfDirEnum(&none.p, "/usr/local/etc/services.d"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);

    // Selecting no directory is a bad parameter, unlike selecting one that turns out to be
    // missing.
    EXPECT_EQ(TLIBServiceConfEnum(&none.p, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBServiceConfEnum(nullptr, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(ServiceCompose, CopiesShareNoMemoryWithTheirOriginals)
{
    // Declared outside the block so the copies outlive the originals, which are local to it.
    SectionsOwner sections;
    {
        TARV_SERVICE_CONF_PORT src[2];
        TARV_SERVICE_CONF_PORT dst;
        memset(src, 0, sizeof(src));
        memset(&dst, 0, sizeof(dst));
        // Fields in order are direction, kind, protocol, first, last and next, so this is a source
        // range 1000 to 2000 for both protocols, linked to the single port 3000.
        src[0] = {0, 1, 3, 1000, 2000, &src[1]};
        src[1] = {0, 0, 3, 3000, 0, nullptr};
        dst = {1, 0, 2, 69, 0, nullptr};

        PortsOwner pushed;
        ASSERT_EQ(TLIBServiceComposePortInfo(&dst, &pushed.p), 0);
        ASSERT_EQ(TLIBServiceComposePortInfo(&src[1], &pushed.p), 0);
        // Each call pushes its copy at the front, so port 3000, added second, comes first.
        EXPECT_EQ(Items(pushed.p), (std::vector<Item>{{0, 3000, 0}, {0, 69, 0}}));
        EXPECT_NE(pushed.p, &src[1]);

        TARV_SERVICE_CONF_SECTION section;
        // Fields not set below, such as descKey and next, must be empty strings and null pointers
        // before the section is copied.
        memset(&section, 0, sizeof(section));
        strcpy(section.id, "tftp");
        strcpy(section.title, "TFTP");
        strcpy(section.desc, "TFTP service");
        strcpy(section.titleSection, "ui");
        strcpy(section.titleKey, "tftp_title");
        section.portForward = 1;
        section.srcPorts = src;
        section.dstPorts = &dst;
        ASSERT_EQ(TLIBServiceComposeSectionInfo(&section, &sections.p), 0);
        // The originals are overwritten before the copies are read.
        memset(src, 0xA5, sizeof(src));
        memset(&dst, 0xA5, sizeof(dst));
        memset(&section, 0xA5, sizeof(section));
    }
    ASSERT_NE(sections.p, nullptr);
    EXPECT_STREQ(sections.p->id, "tftp");
    EXPECT_STREQ(sections.p->title, "TFTP");
    EXPECT_STREQ(sections.p->desc, "TFTP service");
    EXPECT_STREQ(sections.p->titleKey, "tftp_title");
    EXPECT_EQ(sections.p->portForward, 1);
    // The section's port list keeps its order when copied, unlike ports pushed one at a time, and
    // the link to the second item leads to a copy too.
    EXPECT_EQ(Items(sections.p->srcPorts), (std::vector<Item>{{1, 1000, 2000}, {0, 3000, 0}}));
    EXPECT_EQ(Items(sections.p->dstPorts), (std::vector<Item>{{0, 69, 0}}));
    EXPECT_EQ(sections.p->dstPorts->protocol, 2);
    EXPECT_EQ(sections.p->next, nullptr);
    char ports[32], protocols[16];
    ASSERT_EQ(TLIBServiceConfPortsToStr(sections.p->dstPorts, ports, sizeof(ports), protocols, sizeof(protocols)), 0);
    EXPECT_STREQ(ports, "69");
    EXPECT_STREQ(protocols, "udp");
}

// One bad field per case, with the rest valid. A range of 2000 to 1000 is refused here, although
// the text parser accepts "8010:8000" and stores it as written.
TEST(ServiceCompose, BadPortItemsAreRefused)
{
    struct Case {
        const char *name;
        TARV_SERVICE_CONF_PORT port;
    } cases[] = {
        {"range ending below its start", {1, 1, 3, 2000, 1000, nullptr}},
        {"direction 2", {2, 0, 3, 80, 0, nullptr}},
        {"kind 2", {1, 2, 3, 80, 0, nullptr}},
        {"no protocol", {1, 0, 0, 80, 0, nullptr}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PortsOwner list;
        EXPECT_EQ(TLIBServiceComposePortInfo(&c.port, &list.p), -1);
        EXPECT_EQ(list.p, nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(SyslogContains("Bad Parameters![0x0D00"));
    PortsOwner list;
    EXPECT_EQ(TLIBServiceComposePortInfo(nullptr, &list.p), -1);
    SectionsOwner sections;
    EXPECT_EQ(TLIBServiceComposeSectionInfo(nullptr, &sections.p), -1);
    // Freeing null must simply return. The owner structs rely on it whenever a call under test
    // fails and leaves their pointer null.
    TLIBServiceConfPortListFree(nullptr);
    TLIBServiceConfSectionListFree(nullptr);
    TLIBServiceConfListFree(nullptr);
}

}  // namespace
