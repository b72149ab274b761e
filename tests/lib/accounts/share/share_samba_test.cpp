// smb.conf as written by the library read by Samba's own parser (its Python bindings and
// testparm), and smb.conf as Samba or a person writes it read by the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "share/share_internal.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/share.h"

namespace {

using shares::ShareOwner;
using shares::Template;

const char *kGlobal = "[global]\n\tworkgroup = WG\n";

// Local accounts whose names hold blanks and non-ASCII letters, beside the fixture's.
void WriteAccounts()
{
    tarvtest::WriteFile("/etc/passwd", std::string(accounts::kPasswd) +
                                           "guest user:x:1101:100::/home/gu:/bin/sh\n"
                                           "guest:x:1102:100::/home/g:/bin/sh\n"
                                           "user:x:1103:100::/home/us:/bin/sh\n"
                                           "alice:x:1104:100::/home/a:/bin/sh\n"
                                           "bob:x:1105:100::/home/b:/bin/sh\n"
                                           "John Smith:x:1106:100::/home/js:/bin/sh\n"
                                           "J\xC3\xB6rg M\xC3\xBCller:x:1107:100::/home/jm:/bin/sh\n"
                                           "j\xC3\xB6rg:x:1108:100::/home/jo:/bin/sh\n"
                                           "zo\xC3\xAB:x:1109:100::/home/zo:/bin/sh\n");
    tarvtest::WriteFile("/etc/shadow", std::string(accounts::kShadow) + "guest user:!:19000:0:99999:7:::\n", 0600);
    tarvtest::WriteFile("/etc/group", std::string(groups::kGroup) + "Domain Users:x:1100:alice\n");
    for (const char *p : {"/etc/passwd", "/etc/shadow", "/etc/group"})
        accounts::SetMtime(p, time(nullptr) - 1000);
}

// What Samba's parser makes of parameters of sections: section -> key -> value, lists
// joined by "|", booleans as True or False. One run of the parser for all of them.
using SambaView = std::map<std::string, std::map<std::string, std::string>>;
SambaView SambaReads(const std::vector<std::string> &sections, const std::vector<std::string> &keys,
                     const std::string &file = shares::kSmbConf)
{
    std::string keyList;
    for (const std::string &k : keys)
        keyList += (keyList.empty() ? "" : "\x1f") + k;
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys\n"
                                     "from samba.param import LoadParm\n"
                                     "lp = LoadParm()\n"
                                     "lp.load(sys.argv[1])\n"
                                     "for s in sys.argv[3:]:\n"
                                     "    for k in sys.argv[2].split('\\x1f'):\n"
                                     "        v = lp.get(k, s)\n"
                                     "        v = '|'.join(v) if isinstance(v, list) else str(v)\n"
                                     "        print(s + '\\x1f' + k + '\\x1f' + v)\n",
                                     file, keyList};
    argv.insert(argv.end(), sections.begin(), sections.end());
    const tarvtest::RunResult r = tarvtest::Run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    SambaView out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\x1f');
        const auto b = a == std::string::npos ? a : line.find('\x1f', a + 1);
        if (b != std::string::npos)
            out[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    return out;
}

// The comma list of the record as "|" members, "nobody" around it as the writer puts it.
std::string Wrapped(const std::string &list)
{
    std::string out = "nobody|";
    for (char c : list)
        out += c == ',' ? '|' : c;
    return out + (list.empty() ? "" : "|") + "nobody";
}

std::string Joined(const std::string &list)
{
    std::string out = list;
    for (char &c : out)
        c = c == ',' ? '|' : c;
    return out;
}

class ShareSamba : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write(kGlobal);
        WriteAccounts();
    }

    // The share database built from smb.conf as it stands.
    static TARVSHAREDB *Build(const std::string &conf)
    {
        tarvtest::WriteFile(shares::kSmbConf, conf);
        accounts::SetMtime(shares::kSmbConf, time(nullptr) - 100);
        EXPECT_EQ(TARVShareDBRebuild(), 0) << std::hex << TLIBCErrGet();
        return TARVShareDBOpenDefault();
    }

    static TARVSHARE *Get(TARVSHAREDB *db, const char *name)
    {
        TARVSHARE *share = nullptr;
        EXPECT_EQ(TARVShareDBGet(db, name, &share), 0) << name;
        return share;
    }
};

struct DbOwner {
    TARVSHAREDB *p;
    ~DbOwner() { TARVShareDBClose(p); }
};

TEST(ShareConfSyntax, ListMembersAsSambaSplitsThem)
{
    struct Case {
        const char *value;
        const char *members;  // joined by "|"
    } cases[] = {
        {"alice, bob", "alice|bob"},
        {"alice bob", "alice|bob"},
        {"\"alice\" \"bob\"", "alice|bob"},
        {"alice;bob\tcarl,,dave", "alice|bob|carl|dave"},
        {"nobody,\"guest user\",nobody", "nobody|guest user|nobody"},
        {"\"DOM\\Ann Lee\",\"@Domain Users\"", "DOM\\Ann Lee|@Domain Users"},
        {"x\"y z\"w", "xy zw"},
        {"", ""},
        {" , ; ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        std::string joined;
        for (const std::string &m : tarv::share::ConfListMembers(c.value))
            joined += (joined.empty() ? "" : "|") + m;
        EXPECT_EQ(joined, c.members);
    }
    // The writer's form reads back to the same members.
    struct Written {
        const char *list, *text;
    } written[] = {
        {"guest user", "\"guest user\""},
        {"alice,bob", "alice,bob"},
        {"John Smith,@Domain Users,DOM\\Ann Lee", "\"John Smith\",\"@Domain Users\",\"DOM\\Ann Lee\""},
        {" bob ,a;b", "bob,\"a;b\""},
    };
    for (const Written &w : written) {
        SCOPED_TRACE(w.list);
        const std::string text = tarv::share::ConfListText(w.list);
        EXPECT_EQ(text, w.text);
        EXPECT_EQ(tarv::share::ConfListJoined(text), tarv::share::ConfListJoined(w.text));
    }
}

TEST_F(ShareSamba, ListMembersWithBlanksAreOneNameForSambaAndForTheLibrary)
{
    DbOwner db{Build(kGlobal)};
    ASSERT_NE(db.p, nullptr);
    TARVSHARE t = Template("data", "/volume1/data");
    t.szDenyList = const_cast<char *>("guest user");
    t.szRWList = const_cast<char *>("John Smith,@Domain Users,DOM\\Ann Lee,alice");
    t.szROList = const_cast<char *>("J\xC3\xB6rg M\xC3\xBCller,bob");
    t.fType = TARV_SHARE_FTYPE_NONE;
    ASSERT_EQ(TARVShareDBSet(db.p, nullptr, &t), 0);
    ASSERT_EQ(TARVShareDBDump(db.p), 0) << std::hex << TLIBCErrGet();

    auto samba = SambaReads({"data"}, {"invalid users", "write list", "read list", "valid users"})["data"];
    EXPECT_EQ(samba["invalid users"], Wrapped(t.szDenyList));
    EXPECT_EQ(samba["write list"], Wrapped(t.szRWList));
    EXPECT_EQ(samba["read list"], Wrapped(t.szROList));
    // The readers and writers, not the denied.
    for (const char *member : {"John Smith", "@Domain Users", "DOM\\Ann Lee", "J\xC3\xB6rg M\xC3\xBCller", "bob"})
        EXPECT_NE(samba["valid users"].find(std::string("|") + member + "|"), std::string::npos) << member;
    const tarvtest::RunResult parm = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    EXPECT_EQ(parm.status, 0) << parm.err;
    EXPECT_TRUE(shares::Has(parm.out, "\"guest user\"")) << parm.out;

    // The library reads its own file back to the same members (the domain name only
    // where the appliance is a domain member).
    TARVShareDBClose(db.p);
    db.p = Build(tarvtest::ReadFile(shares::kSmbConf));
    ASSERT_NE(db.p, nullptr);
    ShareOwner back(Get(db.p, "data"));
    ASSERT_NE(back.p, nullptr);
    EXPECT_STREQ(back.p->szDenyList, "guest user");
    EXPECT_STREQ(back.p->szRWList, "John Smith,@Domain Users,alice");
    EXPECT_STREQ(back.p->szROList, "J\xC3\xB6rg M\xC3\xBCller,bob");
    EXPECT_EQ(back.p->fType, TARV_SHARE_FTYPE_NONE);
}

TEST_F(ShareSamba, HandWrittenSectionsKeepEveryMemberCommentAndContinuedLine)
{
    struct Case {
        const char *name;
        const char *body;
        const char *rw;       // what the library and Samba both find in the write list
        const char *comment;  // and in the comment
    } cases[] = {
        {"comma", "\twrite list = alice, bob\n", "alice,bob", ""},
        {"blank", "\twrite list = alice bob\n", "alice,bob", ""},
        {"quoted", "\twrite list = \"alice\" \"bob\"\n", "alice,bob", ""},
        {"whole", "\twrite list = \"John Smith\"\n", "John Smith", ""},
        {"commented", "# about this share\n\t; old: write list = guest\n\twrite list = alice\n", "alice", ""},
        {"continued", "\twrite list = alice, \\\n\t\tbob\n\tcomment = first \\\n   second\n", "alice,bob",
         "first second"},
        {"joined", "\tcomment = a\\\nb\n\twrite list = bob\n", "bob", "ab"},
        {"badline", "\tthis line has no pair\n\twrite list = bob\n", "bob", ""},
    };
    std::string conf = kGlobal;
    for (const Case &c : cases)
        conf += std::string("[") + c.name + "]\n\tpath = /volume1/" + c.name + "\n" + c.body;
    DbOwner db{Build(conf)};
    ASSERT_NE(db.p, nullptr);
    std::vector<std::string> names;
    for (const Case &c : cases)
        names.push_back(c.name);
    SambaView samba = SambaReads(names, {"write list", "comment"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShareOwner share(Get(db.p, c.name));
        ASSERT_NE(share.p, nullptr);
        EXPECT_STREQ(share.p->szRWList, c.rw);
        EXPECT_STREQ(share.p->szComment, c.comment);
        EXPECT_EQ(std::string(share.p->szPath), std::string("/volume1/") + c.name);
        EXPECT_EQ(samba[c.name]["write list"], Joined(c.rw));
        EXPECT_EQ(samba[c.name]["comment"], c.comment);
    }
    // A dump keeps every one of them.
    ASSERT_EQ(TARVShareDBDump(db.p), 0);
    samba = SambaReads(names, {"write list"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(samba[c.name]["write list"], Wrapped(c.rw));
    }
}

TEST_F(ShareSamba, SectionsThatAreNoShareStayInSmbConfByteForByte)
{
    const std::string homes = "[homes]\n   comment = Home Directories\n\n   browseable = no\n# users only\n";
    const std::string print = "[print$]\n\tpath = /var/lib/samba/printers\n\twrite list = root\n";
    const std::string nopath = "[nopath]\n\tcomment = no folder\n";
    const std::string empty = "[empty]\n";
    const std::string conf = std::string(kGlobal) + homes + print + "[data]\n\tpath = /volume1/data\n" + nopath + empty;
    DbOwner db{Build(conf)};
    ASSERT_NE(db.p, nullptr);
    // Only the share is a record; every dump writes the others back as they stood.
    ShareOwner none;
    EXPECT_EQ(TARVShareDBGet(db.p, "homes", &none.p), -1);
    EXPECT_EQ(TARVShareDBGet(db.p, "nopath", &none.p), -1);
    TARVSHARE t = Template("added", "/volume1/added");
    ASSERT_EQ(TARVShareDBSet(db.p, nullptr, &t), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(TARVShareDBDump(db.p), 0) << std::hex << TLIBCErrGet();
        const std::string written = tarvtest::ReadFile(shares::kSmbConf);
        EXPECT_EQ(written.find(std::string(kGlobal) + homes + print + nopath + empty + "[added]\n"), 0u) << written;
        EXPECT_TRUE(shares::Has(written, "[data]\n\tinvalid users=")) << written;
        TARVShareDBClose(db.p);
        db.p = Build(written);
        ASSERT_NE(db.p, nullptr);
    }
    const tarvtest::RunResult parm = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    EXPECT_EQ(parm.status, 0) << parm.err;
    for (const char *section : {"[homes]", "[print$]", "[nopath]", "[data]", "[added]"})
        EXPECT_TRUE(shares::Has(parm.out, section)) << section << "\n" << parm.out;
}

// A hand-written section may give its users by "valid users" alone: they keep their access
// through the record's lists, writing where the section is writeable, else reading, and a
// rebuilt smb.conf lets in the same people.
TEST_F(ShareSamba, ValidUsersOutsideTheListsKeepTheirAccess)
{
    const std::string jz = "j\xC3\xB6rg zo\xC3\xAB";
    const std::string jzList = "j\xC3\xB6rg,zo\xC3\xAB";
    struct Case {
        const char *name;
        std::string body;
        const char *rw, *ro;
    } cases[] = {
        {"writeable", "\tvalid users = " + jz + "\n\twriteable = yes\n", jzList.c_str(), ""},
        {"readonlyno", "\tvalid users = " + jz + "\n\tread only = no\n", jzList.c_str(), ""},
        {"readonly", "\tvalid users = " + jz + "\n", "", jzList.c_str()},
        {"notwriteable", "\tvalid users = " + jz + "\n\twriteable = no\n", "", jzList.c_str()},
        // Names the lists give keep their place; "nobody" stands for no one.
        {"listed", "\tvalid users = nobody,alice,bob,j\xC3\xB6rg,nobody\n\twrite list = alice\n\tread list = bob\n",
         "alice", "bob,j\xC3\xB6rg"},
        {"listedwriteable", "\tvalid users = alice bob zo\xC3\xAB\n\tread list = bob\n\twriteable = yes\n",
         "alice,zo\xC3\xAB", "bob"},
    };
    std::string conf = kGlobal;
    std::vector<std::string> names;
    for (const Case &c : cases) {
        conf += std::string("[") + c.name + "]\n\tpath = /volume1/" + c.name + "\n" + c.body;
        names.push_back(c.name);
    }
    DbOwner db{Build(conf)};
    ASSERT_NE(db.p, nullptr);
    SambaView before = SambaReads(names, {"valid users"});
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round == 0 ? " as written" : " rebuilt"));
            ShareOwner share(Get(db.p, c.name));
            ASSERT_NE(share.p, nullptr);
            EXPECT_STREQ(share.p->szRWList, c.rw);
            EXPECT_STREQ(share.p->szROList, c.ro);
        }
        ASSERT_EQ(TARVShareDBDump(db.p), 0) << std::hex << TLIBCErrGet();
        TARVShareDBClose(db.p);
        db.p = Build(tarvtest::ReadFile(shares::kSmbConf));
        ASSERT_NE(db.p, nullptr);
    }
    SambaView after = SambaReads(names, {"valid users"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string valid = "|" + after[c.name]["valid users"] + "|";
        std::istringstream members(before[c.name]["valid users"]);
        for (std::string member; std::getline(members, member, '|');)
            EXPECT_NE(valid.find("|" + member + "|"), std::string::npos) << member << " in " << valid;
    }
}

// Access Samba grants every user of the appliance on sections of a file, from a client at
// 192.0.2.7: section -> user -> 0 none, 1 read, 2 write. "(guest)" is a guest connection,
// which Samba checks as its guest account on a guest-ok share; a domain user is in its
// domain's group alone. Samba's parser reads the values, [global] defaults, "copy",
// "include" and sections given twice included; the rules are Samba's own: "available",
// the hosts lists, invalid users, then valid users, then read only, read list, write list
// ("guest only" changes whom the files are written as, not who may write). A user name is
// found in any case, a group and a group's member only as they stand; a SID is looked up
// in the user's token (Everyone, the Unix user and groups). A real smbd 4.17 gave the same
// on every section here, for the users of this file with a password.
using Access = std::map<std::string, std::map<std::string, int>>;
Access SambaAccess(const std::string &file, const std::vector<std::string> &sections)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys, pwd, grp\n"
                                     "from samba.param import LoadParm\n"
                                     "lp = LoadParm()\n"
                                     "lp.load(sys.argv[1])\n"
                                     "gid = {g.gr_gid: g.gr_name for g in grp.getgrall()}\n"
                                     "users = {}\n"
                                     "for p in pwd.getpwall():\n"
                                     "    gs = {g.gr_name for g in grp.getgrall() if p.pw_name in g.gr_mem}\n"
                                     "    gids = {g.gr_gid for g in grp.getgrall() if p.pw_name in g.gr_mem}\n"
                                     "    gids.add(p.pw_gid)\n"
                                     "    if p.pw_gid in gid: gs.add(gid[p.pw_gid])\n"
                                     "    users[p.pw_name] = (p.pw_uid, gs, gids)\n"
                                     "users['DOM\\\\ann'] = (-1, {'DOM\\\\Domain Users'}, set())\n"
                                     "guest = lp.get('guest account')\n"
                                     "client = '192.0.2.7'\n"
                                     "def values(k, s):\n"
                                     "    v = lp.get(k, s)\n"
                                     "    return v if isinstance(v, list) else ([] if not v else [v])\n"
                                     "def sid(name, u):\n"
                                     "    p = name.upper().split('-')\n"
                                     "    if p[:3] == ['S', '1', '1'] and p[3:] == ['0']: return True\n"
                                     "    if p[:4] == ['S', '1', '22', '1'] and len(p) == 5:\n"
                                     "        return p[4] == str(users[u][0])\n"
                                     "    if p[:4] == ['S', '1', '22', '2'] and len(p) == 5:\n"
                                     "        return p[4].isdigit() and int(p[4]) in users[u][2]\n"
                                     "    return False\n"
                                     "def match(members, u, s):\n"
                                     "    for m in members:\n"
                                     "        m = m.replace('%U', u).replace('%S', s)\n"
                                     "        kind = m[:len(m) - len(m.lstrip('@+&'))]\n"
                                     "        name = m[len(kind):]\n"
                                     "        if name[:2].upper() == 'S-':\n"
                                     "            if sid(name, u): return True\n"
                                     "        elif kind:\n"
                                     "            if ('@' in kind or '+' in kind) and name in users[u][1]:\n"
                                     "                return True\n"
                                     "        elif m.lower() == u.lower():\n"
                                     "            return True\n"
                                     "    return False\n"
                                     "def hosts(s):\n"
                                     "    def listed(k):\n"
                                     "        return any(h.upper() == 'ALL' or h == client or\n"
                                     "                   h.endswith('.') and client.startswith(h)\n"
                                     "                   for h in values(k, s))\n"
                                     "    allow, deny = values('hosts allow', s), values('hosts deny', s)\n"
                                     "    if not allow: return not listed('hosts deny')\n"
                                     "    if not deny or listed('hosts allow'): return listed('hosts allow')\n"
                                     "    return not listed('hosts deny')\n"
                                     "def access(s, u):\n"
                                     "    if not lp.get('available', s) or not hosts(s): return 0\n"
                                     "    if u == '(guest)':\n"
                                     "        if not lp.get('guest ok', s): return 0\n"
                                     "        u = guest\n"
                                     "    if match(values('invalid users', s), u, s): return 0\n"
                                     "    valid = values('valid users', s)\n"
                                     "    if valid and not match(valid, u, s): return 0\n"
                                     "    w = not lp.get('read only', s)\n"
                                     "    if match(values('read list', s), u, s): w = False\n"
                                     "    if match(values('write list', s), u, s): w = True\n"
                                     "    return 2 if w else 1\n"
                                     "for s in sys.argv[2:]:\n"
                                     "    for u in list(users) + ['(guest)']:\n"
                                     "        print(s + '\\x1f' + u + '\\x1f' + str(access(s, u)))\n",
                                     file};
    argv.insert(argv.end(), sections.begin(), sections.end());
    const tarvtest::RunResult r = tarvtest::Run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    Access out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\x1f');
        const auto b = a == std::string::npos ? a : line.find('\x1f', a + 1);
        if (b != std::string::npos)
            out[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = std::stoi(line.substr(b + 1));
    }
    return out;
}

// A small appliance: users in the group users by their primary group, a member of staff by
// the group file alone, one by its primary group staff, one in neither; a group whose file
// names alice in another case; a directory user whose name holds "@users". The account
// caches are dropped: files written in the second another test wrote its own in would
// leave that test's caches looking fresh.
void WriteApplianceAccounts()
{
    tarvtest::WriteFile("/etc/passwd", tarvtest::ReadFile("/etc/passwd") +
                                           "carol:x:1110:100::/home/c:/bin/sh\n"
                                           "admin:x:1111:100::/home/ad:/bin/sh\n"
                                           "erin:x:1112:1000::/home/e:/bin/sh\n"
                                           "dave:x:1113:2001::/home/d:/bin/sh\n");
    tarvtest::WriteFile("/etc/group", "root:x:0:\n"
                                      "users:x:100:u1,u2\n"
                                      "staff:x:1000:u1,missing,nobody,carol,dave\n"
                                      "media:x:2000:\n"
                                      "crew:x:2002:Alice,bob\n"
                                      "Domain Users:x:1100:alice\n");
    tarvtest::WriteFile("/usr/tarv/etc/private/ldap_user", "u1@dir:x\nx@users.lan:x\n");
    for (const char *p : {"/etc/passwd", "/etc/group", "/usr/tarv/etc/private/ldap_user"})
        accounts::SetMtime(p, time(nullptr) - 1000);
    for (const char *suffix : accounts::kSuffixes)
        unlink(accounts::CachePath(suffix).c_str());
    for (const char *suffix : groups::kSuffixes)
        unlink(groups::CachePath(suffix).c_str());
}

// A hand-written section the record cannot hold: the rebuilt and dumped file never lets
// anyone (the guest included) do more than the hand-written one did, and a section whose
// access Samba decides by what no record holds stays as written.
TEST_F(ShareSamba, RebuiltSectionsNeverGrantMoreThanTheirValidUsers)
{
    WriteApplianceAccounts();
    tarvtest::WriteFile("/tmp/share-include.conf", "\tavailable = no\n");
    const char *kDefaults = "\tread list = carol\n\tinvalid users = bob\n\tvalid users = alice\n";
    struct Case {
        const char *name;
        const char *body;
        bool same;  // every user keeps exactly the access he had
        bool kept;  // kept as written: no record
        const char *global = "";  // the share defaults [global] sets for the section
    } cases[] = {
        {"Projects",
         "\tGuest OK = No\n\tRead Only = No\n\tvalid users = @users\n\twrite list = alice, bob\n\tread list = carol\n",
         true, false},
        {"readonly", "\tvalid users = @users\n\twrite list = admin\n\tguest ok = no\n", true, false},
        {"narrow", "\tvalid users = alice\n\tread list = bob\n\twrite list = carol\n", true, false},
        {"groupoutside", "\tvalid users = alice, carol, @media\n\twrite list = @staff\n\tread list = bob\n", true,
         false},
        {"readergroup", "\tvalid users = @users\n\tread list = @staff\n\twriteable = yes\n", true, false},
        {"validgroups", "\tvalid users = @staff\n\twrite list = @users\n\tread list = bob, erin\n", true, false},
        {"usersinlist", "\tvalid users = @users, bob\n\twrite list = @users\n\tguest ok = no\n\twriteable = yes\n",
         true, false},
        {"guestnotvalid", "\tvalid users = alice\n\tguest ok = yes\n\twriteable = yes\n", true, false},
        {"guestvalid", "\tvalid users = guest, alice\n\tguest ok = yes\n\twriteable = yes\n", true, false},
        {"guestgroup", "\tvalid users = @users\n\tguest ok = yes\n\twriteable = yes\n\tread list = carol\n", true,
         false},
        // A directory user's groups are not known here.
        {"directory", "\tvalid users = @users\n\twrite list = u1@dir\n\tread list = alice\n", true, false},
        {"samelists", "\tvalid users = alice bob\n\twrite list = alice\n\tread list = bob\n", true, false},
        {"nolists", "\twrite list = alice\n\tread list = bob\n", false, false},
        {"substitution", "\tvalid users = %U\n\twrite list = alice\n", true, true},
        {"unixgroup", "\tvalid users = +staff\n\tread list = carol\n\twriteable = yes\n", true, true},
        {"netgroup", "\tvalid users = &staff, alice\n\tread list = alice\n", true, true},
        {"domain", "\tvalid users = DOM\\ann, alice\n\twrite list = alice\n", true, true},
        // A deny list the databases cannot resolve, dropped, would let its users in.
        {"denyunixgroup", "\tinvalid users = +staff\n\twrite list = alice, carol\n", true, true},
        {"denynetgroup", "\tinvalid users = &staff\n\tread list = alice\n", true, true},
        {"denysubstitution", "\tinvalid users = %U\n\twrite list = alice\n", true, true},
        {"denydomain", "\tinvalid users = DOM\\ann, bob\n\twrite list = alice, bob\n", true, true},
        {"denyresolved", "\tinvalid users = @staff, bob\n\twrite list = alice, bob, carol\n", false, false},
        // SIDs: Everyone, the Unix user alice and bob.
        {"sidreader", "\tvalid users = alice\n\tread list = S-1-1-0\n\twriteable = yes\n", true, true},
        {"uidreader", "\tvalid users = alice\n\tread list = S-1-22-1-1104\n\twriteable = yes\n", true, true},
        {"siddeny", "\tinvalid users = S-1-22-1-1105\n\twrite list = alice, bob\n", true, true},
        {"sidvalid", "\tvalid users = S-1-1-0\n\twriteable = yes\n", true, true},
        // Names as Samba compares them: a group as it stands, a user in any case, and the
        // group file's "Alice" is not alice.
        {"uppergroup", "\tvalid users = @STAFF\n\twrite list = carol\n", true, true},
        {"upperwriters", "\tvalid users = carol\n\twrite list = @STAFF\n", true, true},
        {"membercase", "\tvalid users = @crew\n\twrite list = alice\n", true, false},
        {"membercasereaders", "\tvalid users = @crew\n\tread list = bob\n\twriteable = yes\n", true, false},
        // "@users" is the group only as a whole member.
        {"atusers", "\tvalid users = x@users.lan, guest\n\twrite list = guest\n", true, false},
        {"atuserslist", "\twrite list = x@users.lan, guest\n", false, false},
        // Parameters from elsewhere: a template, the same section given twice.
        {"template", "\tvalid users = alice\n\twriteable = yes\n", true, true},
        {"copier", "\tcopy = template\n\twrite list = bob\n", true, true},
        {"dup", "\twrite list = bob\n", true, true},
        {"DUP", "\tvalid users = alice\n", true, true},
        // Keys the record has no field for.
        {"unavailable", "\tavailable = no\n\twrite list = alice\n", true, true},
        {"hostsdeny", "\thosts deny = ALL\n\twrite list = alice\n", true, true},
        {"hostsallow", "\thosts allow = 198.51.100.1\n\twrite list = alice\n", true, true},
        {"adminusers", "\tadmin users = alice\n\tvalid users = alice, bob\n", true, true},
        {"forceuser", "\tforce user = nobody\n\twrite list = alice\n", true, true},
        {"guestonly", "\tguest only = yes\n\tguest ok = yes\n\twrite list = alice\n", true, true},
        {"include", "\tinclude = /tmp/share-include.conf\n\twrite list = alice\n", true, true},
        // Valid users and lists alike, but members the record cannot hold: dropped, they
        // would shut everyone out.
        {"selfvalid", "\tvalid users = %U\n\twrite list = %U\n", true, true},
        {"unixboth", "\tvalid users = +staff\n\twrite list = +staff\n", true, true},
        // Share defaults of [global]: the dump writes every list into every section. A
        // section that gives the keys itself stays a share.
        {"globalreaders", "\tvalid users = alice, carol\n\twriteable = yes\n", true, true, kDefaults},
        {"globaldeny", "\twrite list = alice, bob\n", true, true, kDefaults},
        {"globalvalid", "\twrite list = bob\n\tread list = alice\n", true, true, kDefaults},
        {"ownreaders", "\tvalid users = @crew, carol\n\twriteable = yes\n\tread list = bob\n\tinvalid users = dave\n",
         true, false, kDefaults},
    };
    // One file for each [global]; the guest account is an ordinary user in the group users.
    std::vector<std::string> globals;
    for (const Case &c : cases) {
        if (std::find(globals.begin(), globals.end(), c.global) == globals.end())
            globals.push_back(c.global);
    }
    tarvtest::SyslogClear();
    for (const std::string &global : globals) {
        SCOPED_TRACE("[global] " + global);
        std::string conf = std::string(kGlobal) + "\tguest account = guest\n" + global;
        std::vector<std::string> names;
        for (const Case &c : cases) {
            if (c.global != global)
                continue;
            conf += std::string("[") + c.name + "]\n\tpath = /volume1/" + c.name + "\n" + c.body;
            names.push_back(c.name);
        }
        tarvtest::WriteFile("/tmp/handwritten.conf", conf);
        const Access before = SambaAccess("/tmp/handwritten.conf", names);
        ASSERT_EQ(before.size(), names.size());
        DbOwner db{Build(conf)};
        ASSERT_NE(db.p, nullptr);
        for (int round = 0; round < 2; ++round) {
            for (const Case &c : cases) {
                if (c.global != global)
                    continue;
                SCOPED_TRACE(c.name);
                ShareOwner share;
                EXPECT_EQ(TARVShareDBGet(db.p, c.name, &share.p), c.kept ? -1 : 0);
            }
            ASSERT_EQ(TARVShareDBDump(db.p), 0) << std::hex << TLIBCErrGet();
            const std::string dumped = tarvtest::ReadFile(shares::kSmbConf);
            const Access after = SambaAccess(shares::kSmbConf, names);
            for (const Case &c : cases) {
                if (c.global != global)
                    continue;
                SCOPED_TRACE(std::string(c.name) + (round == 0 ? " dumped" : " dumped again"));
                if (c.kept) {
                    EXPECT_TRUE(shares::Has(dumped, std::string("[") + c.name + "]\n\tpath = /volume1/" + c.name +
                                                        "\n" + c.body))
                        << dumped;
                }
                for (const auto &[user, was] : before.at(c.name)) {
                    const int now = after.at(c.name).at(user);
                    EXPECT_LE(now, was) << user;
                    // The dump denies "nobody" itself in every share.
                    if (c.same && user != "nobody") {
                        EXPECT_EQ(now, was) << user;
                    }
                }
            }
            TARVShareDBClose(db.p);
            db.p = Build(dumped);
            ASSERT_NE(db.p, nullptr);
        }
    }
    // The sections kept as written are logged with the reason, once for each of the three
    // rebuilds that meet them.
    EXPECT_TRUE(tarvtest::SyslogContains("share [substitution]: valid users = %U names members that cannot be resolved"));
    EXPECT_TRUE(
        tarvtest::SyslogContains("share [denysubstitution]: invalid users = %U names members that cannot be resolved"));
    const struct {
        const char *message;
        int times;
    } logged[] = {
        {"share [directory]: list members that valid users = @users may not let in are left out", 1},
        {"share [sidreader]: read list = S-1-1-0 names a SID", 3},
        {"share [uppergroup]: valid users = @STAFF names @STAFF in another case than its account", 3},
        {"share [selfvalid]: valid users = %U names members that cannot be resolved", 3},
        {"share [unavailable]: available = no decides access the record cannot hold", 3},
        {"share [template]: another section copies its parameters", 3},
        {"share [copier]: copy = template decides access the record cannot hold", 3},
        {"share [DUP]: the section is given more than once, and Samba reads all of them as one", 3},
        {"share [globalreaders]: [global] invalid users = bob decides its invalid users", 3},
    };
    for (const auto &l : logged) {
        int times = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            times += shares::Has(m, l.message) ? 1 : 0;
        EXPECT_EQ(times, l.times) << l.message;
    }
}

TEST_F(ShareSamba, EveryoneAccessIsWhatSambaGrantsAndADumpKeepsIt)
{
    struct Case {
        const char *name;
        const char *body;
        int fType;
        int browseable;
    } cases[] = {
        {"noguestwrite", "\tguest ok = no\n\twriteable = yes\n", TARV_SHARE_FTYPE_NONE, 1},
        {"noguestkey", "\twriteable = yes\n", TARV_SHARE_FTYPE_NONE, 1},
        {"nothing", "", TARV_SHARE_FTYPE_NONE, 1},
        {"guestonly", "\tguest ok = yes\n", TARV_SHARE_FTYPE_RO, 1},
        {"publicwritable", "\tpublic = yes\n\twritable = yes\n", TARV_SHARE_FTYPE_RW, 1},
        {"testparmform", "\tguest ok = Yes\n\tread only = No\n\tbrowseable = No\n", TARV_SHARE_FTYPE_RW, 0},
        {"readonlyyes", "\tGuest OK = true\n\tread only = yes\n\tbrowsable = no\n", TARV_SHARE_FTYPE_RO, 0},
        {"lastwins", "\tguest ok = yes\n\tread only = no\n\twriteable = no\n", TARV_SHARE_FTYPE_RO, 1},
        {"nono", "\tguest ok = no\n\twriteable = no\n", TARV_SHARE_FTYPE_NONE, 1},
    };
    std::string conf = kGlobal;
    for (const Case &c : cases)
        conf += std::string("[") + c.name + "]\n\tpath = /volume1/" + c.name + "\n" + c.body;
    DbOwner db{Build(conf)};
    ASSERT_NE(db.p, nullptr);
    const std::vector<std::string> keys = {"guest ok", "read only", "browseable"};
    std::vector<std::string> names;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShareOwner share(Get(db.p, c.name));
        ASSERT_NE(share.p, nullptr);
        EXPECT_EQ(share.p->fType, c.fType);
        EXPECT_EQ(share.p->blBrowseable, c.browseable);
        names.push_back(c.name);
    }
    SambaView before = SambaReads(names, keys);
    // What Samba grants from the written file is what it granted from the first.
    ASSERT_EQ(TARVShareDBDump(db.p), 0);
    SambaView written = SambaReads(names, keys);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &after = written[c.name];
        EXPECT_EQ(before[c.name]["guest ok"], c.fType == TARV_SHARE_FTYPE_NONE ? "False" : "True");
        EXPECT_EQ(after["guest ok"], before[c.name]["guest ok"]);
        EXPECT_EQ(after["browseable"], before[c.name]["browseable"]);
        if (after["guest ok"] == "True") {
            EXPECT_EQ(after["read only"], before[c.name]["read only"]);
        }
    }
}

TEST_F(ShareSamba, SmbConfAsTestparmWritesItReadsLikeTheOriginal)
{
    const std::string conf = std::string(kGlobal) +
                             "[data]\n\tpath = /volume1/data\n\twrite list = alice, \"John Smith\"\n"
                             "\tinvalid users = \"guest user\"\n\tguest ok = yes\n\twritable = yes\n"
                             "\tbrowsable = no\n";
    DbOwner db{Build(conf)};
    ASSERT_NE(db.p, nullptr);
    ShareOwner original(Get(db.p, "data"));
    ASSERT_NE(original.p, nullptr);
    const tarvtest::RunResult parm = tarvtest::Run({"/usr/bin/testparm", "-s", shares::kSmbConf});
    ASSERT_EQ(parm.status, 0) << parm.err;
    TARVShareDBClose(db.p);
    db.p = Build(parm.out);
    ASSERT_NE(db.p, nullptr);
    ShareOwner again(Get(db.p, "data"));
    ASSERT_NE(again.p, nullptr);
    EXPECT_STREQ(again.p->szRWList, "alice,John Smith");
    EXPECT_STREQ(again.p->szRWList, original.p->szRWList);
    EXPECT_STREQ(again.p->szDenyList, "guest user");
    EXPECT_EQ(again.p->fType, TARV_SHARE_FTYPE_RW);
    EXPECT_EQ(original.p->fType, TARV_SHARE_FTYPE_RW);
    EXPECT_EQ(again.p->blBrowseable, 0);
    EXPECT_EQ(original.p->blBrowseable, 0);
}

}  // namespace
