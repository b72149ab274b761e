// The domain user and group list builds with a net stand-in that answers by argument
// vector, and the SQLite databases built from the lists, read back through SQLite and
// through the user module's lookup.
#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/guard.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "tarv_test.h"
#include "wins/wins_internal.h"
#include "wins_fixture.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

const std::string kPrivate = TARV_WIN_PRIVATE_DIR;
// Both are prefixes: the list of one domain is this name with a dot and the domain appended, as in
// kUserList + ".DOM".
const std::string kUserList = TARV_WIN_DOMAIN_USER_LIST;
const std::string kGroupList = TARV_WIN_DOMAIN_GROUP_LIST;

// Waits (bounded) until the condition holds; whether it did.
bool WaitUntil(const std::function<bool()> &done)
{
    // The steady clock is not moved by changes of the system time, which could otherwise end the
    // wait early or stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The rows of a table of a database file, in order.
std::vector<std::string> Rows(const std::string &dbPath, const std::string &table)
{
    sqlite3 *db = nullptr;
    std::vector<std::string> rows;
    // Opening read-only does not create a missing file, so polling with this function leaves no
    // empty database behind. A missing file and a missing table both give an empty result, which
    // callers must keep in mind.
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // %Q quotes and escapes the table name; SQLite accepts such a quoted string where it
        // expects an identifier.
        char *sql = sqlite3_mprintf("SELECT Name FROM %Q ORDER BY Id", table.c_str());
        sqlite3_exec(
            db, sql,
            [](void *out, int, char **values, char **) {
                static_cast<std::vector<std::string> *>(out)->push_back(values[0] != nullptr ? values[0] : "");
                // A value other than 0 would stop the query after this row.
                return 0;
            },
            &rows, nullptr);
        sqlite3_free(sql);
    }
    // SQLite can hand out a handle even when opening fails, so the close stands outside the
    // condition.
    sqlite3_close(db);
    return rows;
}

// Stands in for the pause between fetch attempts, so tests with several failing attempts do not
// wait.
void NoPause(unsigned) {}

class WinsDomainList : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs(kPrivate);
        tarvtest::SyslogClear();
        WriteFile("/etc.defaults/tarvinfo.conf", "supporttrustdomain=\"yes\"\n");
        WriteFile("/etc/tarvinfo.conf", "runsamba=\"yes\"\n");
        Smb("ads", "");
        WriteFile(kPrivate + "domain_list", "DOM\n");
        // The hook is set in the test process before any fork, so the builds in child processes
        // inherit it.
        tarv::wins::SetListFetchPauseForTests(NoPause);
    }
    void TearDown() override
    {
        // These settings belong to the process and not to the fixture, so they are taken back
        // here; otherwise they would carry over into later tests.
        tarv::wins::SetListFetchPauseForTests(nullptr);
        tarv::proc::SetToolTimeoutDefaultMsForTests(0);
    }
    // Writes the whole configuration anew. Text in extra lands in the global section, as no other
    // section follows.
    static void Smb(const std::string &security, const std::string &extra)
    {
        WriteFile(TARV_WIN_SMB_CONF, "[global]\n\tsecurity=" + security +
                                         "\n\tworkgroup=DOM\n\trealm=DOM.COM\n" + extra);
    }
    // The build of the given domains in a process of its own, as the detached one runs it:
    // its exit status.
    static int Build(int type, const std::vector<std::string> &domains, pid_t *started = nullptr)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            // A build that hangs is ended by SIGALRM after two minutes, so the waiting test cannot
            // hang with it. The caller then sees 128 + 14 = 142.
            alarm(120);
            tarv::ListOwner list(TLIBCSzListAlloc(1024));
            for (const std::string &d : domains)
                TLIBCSzListPush(list.addr(), d.c_str());
            // _exit ends the child at once, without running the exit handlers it inherited from
            // the test program.
            _exit(WinDomainUGListBuild(type, list.addr()) == 0 ? 0 : 1);
        }
        // With started given, the build is left running and the 0 says nothing about its outcome.
        // The caller must wait for the pid itself.
        if (started != nullptr) {
            *started = pid;
            return 0;
        }
        int st = 0;
        waitpid(pid, &st, 0);
        // An exit status is passed on as it is; death by a signal becomes 128 plus its number,
        // which cannot be mistaken for the 0 or 1 of a finished build.
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // The net runs of the list fetches (the stored-account query left out).
    std::vector<std::string> Fetches() const
    {
        std::vector<std::string> out;
        for (const std::string &line : net_.CommandLines())
            if (line != "getauthuser")
                out.push_back(line);
        return out;
    }
    tarvtest::StandIn net_ = tarvtest::InstallStandIn(TARV_WIN_NET, "", 1);
};

TEST_F(WinsDomainList, ListBuildNeedsAList)
{
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(WinDomainUGListBuild(0, nullptr), -1);
    // The message contains the text of the failed check, which tells a null argument from a
    // pointer to a null list. The spelling is compared letter for letter.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pListDomain)=[0]"));
    // Cleared so that the code checked below must come from the second call.
    TLIBCErrSetCode(0);
    EXPECT_EQ(WinDomainUGListBuild(1, &none), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != *pListDomain)=[0]"));
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // The refusal has to come before any work: no net run and no pid file for either type.
    EXPECT_TRUE(net_.Calls().empty());
    EXPECT_FALSE(Exists("/tmp/domain_user.pid"));
    EXPECT_FALSE(Exists("/tmp/domain_group.pid"));
}

// ---- Database build ----

TEST_F(WinsDomainList, DatabaseKeepsWholeNamesAndFindsThemIgnoringCase)
{
    // The domain is spelled Dom here while its list file ends in .DOM. The table takes the
    // spelling of domain_list, the file name the upper-case one.
    WriteFile(kPrivate + "domain_list", "Dom\n");
    // With the domain prefix this makes 2004 characters, far beyond a usual name; neither the
    // reading of the list nor the table may cut it.
    const std::string longName = "DOM\\" + std::string(2000, 'n');
    // The list mixes line endings on purpose: the carriage returns must go, the blank line must
    // give no row, the quote must survive the SQL, and the last name has no newline. Six lines
    // therefore give five rows.
    WriteFile(kUserList + ".DOM", "DOM\\alice\r\nDOM\\bob\n\r\nDOM\\o'brien\n" + longName + "\nDOM\\x");
    ASSERT_EQ(TARVWinBuildDomainDB(0), 0);
    EXPECT_EQ(Rows(TARV_WIN_DOMAIN_USER_DB, "Dom"),
              (std::vector<std::string>{"DOM\\alice", "DOM\\bob", "DOM\\o'brien", longName, "DOM\\x"}));

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(TARV_WIN_DOMAIN_USER_DB, &db), SQLITE_OK);
    char real[2100];
    for (const auto &[asked, stored] :
         std::vector<std::pair<std::string, std::string>>{{"dom\\ALICE", "DOM\\alice"}, {"DOM\\O'BRIEN", "DOM\\o'brien"}}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(TARVWinDBCheckDomainUserExist(db, asked.c_str(), real, sizeof real), 1);
        EXPECT_EQ(std::string(real), stored);
    }
    // A name without the domain separator is no domain user, even when it equals the domain's own
    // name.
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(db, "DOM", real, sizeof real), 0);
    // The long name is found by the case-insensitive comparison of the table.
    char *sql = sqlite3_mprintf("SELECT Name FROM Dom WHERE Name=%Q COLLATE NOCASE", ("dom" + longName.substr(3)).c_str());
    char **found = nullptr;
    int nFound = 0, nCols = 0;
    ASSERT_EQ(sqlite3_get_table(db, sql, &found, &nFound, &nCols, nullptr), SQLITE_OK);
    sqlite3_free(sql);
    // The count leaves out the header row that sqlite3_get_table puts in front.
    EXPECT_EQ(nFound, 1);
    sqlite3_free_table(found);
    // The table is indexed by name.
    char **rows = nullptr;
    int n = 0, cols = 0;
    ASSERT_EQ(sqlite3_get_table(db, "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='Dom'", &rows, &n,
                                &cols, nullptr),
              SQLITE_OK);
    EXPECT_EQ(n, 1);
    if (n == 1) {
        // Index 0 holds the column title, so with a single column the first value is at index 1.
        EXPECT_STREQ(rows[1], "Dom_Index");
    }
    sqlite3_free_table(rows);
    sqlite3_close(db);

    // The user module's lookup of the stored form.
    ASSERT_EQ(USERGetRealUsername("dom\\ALICE", real, sizeof real), 0);
    EXPECT_STREQ(real, "DOM\\alice");
    EXPECT_EQ(USERGetRealUsername("dom\\nobody", real, sizeof real), -1);
}

// SQLite's NOCASE folds ASCII letters only; the lookup still finds a name whatever the case
// of its other letters, in a database the build made or one made with the sqlite3 shell.
TEST_F(WinsDomainList, NamesAreFoundIgnoringTheCaseOfEveryLetter)
{
    WriteFile(kPrivate + "domain_list", "EXAMPLE\n");
    WriteFile(kUserList + ".EXAMPLE", "EXAMPLE\\Jorg Muller\n"
                                      "EXAMPLE\\Jörg Müller\r\n"
                                      "EXAMPLE\\åsa öberg\n"
                                      "EXAMPLE\\ΑΝΝΑ\n"
                                      "EXAMPLE\\o'brien\n");
    ASSERT_EQ(TARVWinBuildDomainDB(0), 0);
    // The shell reads the names as stored, and its NOCASE comparison misses the other case.
    const tarvtest::RunResult shell = tarvtest::Run(
        {"/usr/bin/sqlite3", TARV_WIN_DOMAIN_USER_DB,
         "SELECT Name FROM EXAMPLE ORDER BY Id; "
         "SELECT count(*) FROM EXAMPLE WHERE Name='example\\JÖRG MÜLLER' COLLATE NOCASE;"});
    ASSERT_EQ(shell.status, 0) << shell.err;
    // The final 0 is the count of the second query. In UTF-8 the letters Ö and ö differ in their
    // second byte, 0x96 against 0xB6, which folding of ASCII letters leaves alone.
    EXPECT_EQ(shell.out, "EXAMPLE\\Jorg Muller\nEXAMPLE\\Jörg Müller\nEXAMPLE\\åsa öberg\nEXAMPLE\\ΑΝΝΑ\n"
                         "EXAMPLE\\o'brien\n0\n");

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(TARV_WIN_DOMAIN_USER_DB, &db), SQLITE_OK);
    // The last four names are near misses: one letter short, one too many, a vowel written out as
    // two, and a mere beginning. They show that whole names are compared and letters are not
    // replaced by lookalikes.
    const struct {
        const char *asked, *stored;  // stored nullptr: not found
    } cases[] = {
        {"example\\JÖRG MÜLLER", "EXAMPLE\\Jörg Müller"},
        {"Example\\jörg müller", "EXAMPLE\\Jörg Müller"},
        {"example\\jorg muller", "EXAMPLE\\Jorg Muller"},  // the letters without marks are another name
        {"EXAMPLE\\ÅSA ÖBERG", "EXAMPLE\\åsa öberg"},
        {"example\\αννα", "EXAMPLE\\ΑΝΝΑ"},
        {"EXAMPLE\\O'BRIEN", "EXAMPLE\\o'brien"},
        {"example\\JÖRG MÜLLE", nullptr},
        {"example\\JÖRG MÜLLERX", nullptr},
        {"example\\Jörg Mueller", nullptr},
        {"example\\ÅSA", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        char real[256] = "";
        // Cleared for each case, so a not-found code cannot be left over from the case before.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVWinDBCheckDomainUserExist(db, c.asked, real, sizeof real), c.stored != nullptr ? 1 : 0);
        if (c.stored != nullptr)
            EXPECT_STREQ(real, c.stored);
        else
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
    }
    sqlite3_close(db);

    // Made by the shell with the same schema, many names before the one asked for.
    tarvtest::RemoveAll(TARV_WIN_DOMAIN_USER_DB);
    // The inserts share one transaction, which spares a disk sync for each of the 3001 rows.
    std::string script = "CREATE TABLE 'EXAMPLE'(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);"
                         "BEGIN TRANSACTION;";
    // These names resemble the one asked for but have a plain e, and they come before it, so the
    // lookup has to get past 3000 rows that do not match.
    for (int i = 0; i < 3000; ++i)
        script += "INSERT INTO 'EXAMPLE' ('Id', 'Name') VALUES (null, 'EXAMPLE\\zoe" + std::to_string(i) + "');";
    script += "INSERT INTO 'EXAMPLE' ('Id', 'Name') VALUES (null, 'EXAMPLE\\Zoë Ünal');"
              "CREATE INDEX 'EXAMPLE_Index' on 'EXAMPLE'('Name');COMMIT;";
    tarvtest::RunOptions input;
    input.input = script;
    const tarvtest::RunResult made = tarvtest::Run({"/usr/bin/sqlite3", TARV_WIN_DOMAIN_USER_DB}, input);
    ASSERT_EQ(made.status, 0) << made.err;
    char real[256] = "";
    ASSERT_EQ(USERGetRealUsername("example\\ZOË ÜNAL", real, sizeof real), 0);
    EXPECT_STREQ(real, "EXAMPLE\\Zoë Ünal");
    // The beginning of a stored name is not enough here either.
    EXPECT_EQ(USERGetRealUsername("example\\ZOË", real, sizeof real), -1);
}

TEST_F(WinsDomainList, FailedBuildKeepsTheOldDatabase)
{
    // Type 1 stands for groups and 0 for users, for the database build as for the list build.
    WriteFile(kGroupList + ".DOM", "DOM\\admins\n");
    ASSERT_EQ(TARVWinBuildDomainDB(1), 0);
    const std::string old = ReadFile(TARV_WIN_DOMAIN_GROUP_DB);
    // A leftover of an earlier build at the temporary name is not built upon.
    WriteFile(std::string(TARV_WIN_DOMAIN_GROUP_DB) + "." + std::to_string(getpid()), "junk");
    // OTHER has no list file, so the build fails although DOM alone would succeed. The database
    // compared below must be the one from before, byte for byte.
    WriteFile(kPrivate + "domain_list", "DOM\nOTHER\n");
    EXPECT_EQ(TARVWinBuildDomainDB(1), -1);
    EXPECT_EQ(ReadFile(TARV_WIN_DOMAIN_GROUP_DB), old);
    DIR *dir = opendir(kPrivate.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        // Searching backwards from position 0 amounts to a test for this beginning. The prefix
        // ends in a dot, so it matches temporary names that carry a suffix and not the database
        // itself.
        EXPECT_NE(name.rfind(".db.domain_group.", 0), 0U) << name;
    }
    closedir(dir);
    EXPECT_EQ(TARVWinBuildDomainDB(2), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// ---- Joined-domain fetch ----

TEST_F(WinsDomainList, JoinedDomainTriesEachControllerWithBothAccounts)
{
    // The star names no server and is passed over, and the port is cut off dc2. That leaves dc1,
    // dc2 and a last round without a server, each tried first with the stored account and then
    // with the machine account: 3 * 2 = 6 runs.
    Smb("ads", "\tpassword server = dc1,*,dc2:389\n");
    // After the shell's printf the answer reads domain, backslash, account, percent sign,
    // password. The account part alone appears after -U in the runs below.
    net_.Script("case \"$*\" in getauthuser) printf 'DOM\\\\admin%%s3cret\\n'; exit 0 ;; esac\nexit 1");
    EXPECT_EQ(Build(0, {"DOM"}), 0);  // an empty list is built
    EXPECT_EQ(Fetches(), (std::vector<std::string>{"ads user -S dc1 -U admin", "ads user -S dc1 -P",
                                                   "ads user -S dc2 -U admin", "ads user -S dc2 -P",
                                                   "ads user -U admin", "ads user -P"}));
    // The stored password reaches net through PASSWD alone, and only for the runs with the
    // stored account: no argument vector of any run holds it.
    for (const tarvtest::StandInCall &c : net_.Calls()) {
        const bool withAccount = std::find(c.argv.begin(), c.argv.end(), "-U") != c.argv.end();
        // The runs with the machine account must not have the variable at all; an empty value
        // would fail here too.
        EXPECT_EQ(c.Env("PASSWD"), withAccount ? std::optional<std::string>("s3cret") : std::nullopt)
            << ::testing::PrintToString(c.argv);
        for (const std::string &arg : c.argv)
            EXPECT_EQ(arg.find("s3cret"), std::string::npos) << arg;
    }
    EXPECT_EQ(ReadFile(kUserList + ".DOM"), "");
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get ads user from DC ip dc1 with domain admin account."));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get ads user with machine account."));
    // The failed attempts are logged, so the messages are searched for the password as well.
    for (const std::string &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;

    // Removes the recorded calls of the first half, so the list below starts from nothing.
    tarvtest::RemoveAll("/tmp/.standin");
    net_ = tarvtest::InstallStandIn(TARV_WIN_NET, "", 1);
    // Now dc1 answers for the machine account. The first success ends the search: dc2 and the
    // round without a server are not tried.
    net_.Script("case \"$*\" in getauthuser) printf 'DOM\\\\admin%%s3cret\\n'; exit 0 ;;\n"
                "  'ads user -S dc1 -P') printf 'DOM\\\\alice\\n'; exit 0 ;; esac\nexit 1");
    EXPECT_EQ(Build(0, {"DOM"}), 0);
    EXPECT_EQ(Fetches(), (std::vector<std::string>{"ads user -S dc1 -U admin", "ads user -S dc1 -P"}));
    EXPECT_EQ(ReadFile(kUserList + ".DOM"), "DOM\\alice\n");
    EXPECT_EQ(Rows(TARV_WIN_DOMAIN_USER_DB, "DOM"), (std::vector<std::string>{"DOM\\alice"}));
}

TEST_F(WinsDomainList, JoinedDomainModes)
{
    // No case has a stored account, as getauthuser fails too, so the expected runs use the machine
    // account alone. The security mode, the NT4 enumeration setting and the type together decide
    // between rpc and ads and which servers are asked before the try without one.
    struct Case {
        const char *what;
        const char *security;
        const char *smbinfo;
        int type;
        std::vector<std::string> fetches;
    } cases[] = {
        {"NT4 asks the PDC", "domain", "", 0, {"rpc user -S 10.0.0.9 -P", "rpc user -P"}},
        {"NT4 enumeration in ADS mode", "ads", "[global]\nenable nt4 enum = yes\n", 0, {"rpc user -S DOM.COM -P"}},
        {"groups over rpc", "domain", "", 1,
         {"rpc group list global local -S 10.0.0.9 -P", "rpc group list global local -P"}},
        {"groups over ads, KDC list", "ads", "", 1, {"ads group -S 10.0.0.1 -P", "ads group -S 10.0.0.2 -P",
                                                     "ads group -P"}},
    };
    WriteFile(kPrivate + "pdc_ip", "10.0.0.9\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/tmp/.standin");
        net_ = tarvtest::InstallStandIn(TARV_WIN_NET, "", 1);
        Smb(c.security, "");
        WriteFile(TARV_WIN_SMBINFO_CONF, c.smbinfo);
        // The label of a case decides here whether the file with the KDC addresses exists, so
        // renaming a case can change what it tests.
        if (std::string(c.what).find("KDC") != std::string::npos)
            WriteFile(kPrivate + "kdc_ip", "10.0.0.1\n10.0.0.2\n");
        else
            tarvtest::RemoveAll(kPrivate + "kdc_ip");
        // Not one fetch succeeds, yet the build ends well, since a failed fetch leaves an empty
        // list and not an error.
        EXPECT_EQ(Build(c.type, {"DOM"}), 0);
        EXPECT_EQ(Fetches(), c.fetches);
    }
}

TEST_F(WinsDomainList, TrustedDomainIsTriedFiveTimes)
{
    WriteFile(kPrivate + "trust_domain_info", "TRUST.COM=TRUST\n[TRUST]\nFQDN=trust.com\n");
    // The database build goes through this file and not through the list given to Build(), so the
    // trusted domain has to be named in both places.
    WriteFile(kPrivate + "domain_list", "DOM\nTRUST\n");
    // The joined domain alone gets an answer, which shows that the failures of the other one do
    // not spoil its list.
    net_.Script("case \"$*\" in 'ads user -P') printf 'DOM\\\\alice\\n'; exit 0 ;; esac\nexit 1");
    EXPECT_EQ(Build(0, {"DOM", "TRUST"}), 0);
    std::vector<std::string> trust;
    for (const std::string &line : Fetches())
        if (line.find("trust.com") != std::string::npos)
            trust.push_back(line);
    // A trusted domain has one server to ask, its FQDN, and the same command is repeated until
    // five attempts have failed.
    EXPECT_EQ(trust, std::vector<std::string>(5, "ads user -S trust.com -P"));
    EXPECT_EQ(ReadFile(kUserList + ".TRUST"), "");
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to system(/usr/tarv/bin/net ads user -S trust.com -P)."));
    EXPECT_EQ(Rows(TARV_WIN_DOMAIN_USER_DB, "DOM"), (std::vector<std::string>{"DOM\\alice"}));
    EXPECT_TRUE(Rows(TARV_WIN_DOMAIN_USER_DB, "TRUST").empty());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(TARV_WIN_DOMAIN_USER_DB, &db), SQLITE_OK);
    // Rows() gives an empty result for a missing table as well, so this query checks that the
    // empty table was really created.
    EXPECT_EQ(sqlite3_exec(db, "SELECT * FROM TRUST", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// ---- Processes: pid files, refreshes, stops ----

// The stand-in answers a fetch only once "/tmp/go" exists.
const char kHeldFetch[] = "case \"$1\" in getauthuser) exit 1 ;; esac\n"
                          "i=0; while [ ! -e /tmp/go ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                          "printf 'DOM\\\\alice\\n'; exit 0";

class WinsDomainListPidNs : public WinsDomainList {};

TEST_F(WinsDomainListPidNs, PidFileIsTheBuildsWhileItRuns)
{
    net_.Script(kHeldFetch);
    // A live process at the head of its own group, the kind of process a pid file of a running
    // build would name.
    winstest::GroupLeader other;
    // Planted by a user, naming a live group leader: not honoured, and replaced.
    WriteFile(TARV_WIN_DOMAIN_USER_PID, std::to_string(other.pid()) + "\n", 0644, 1000, 1000);
    pid_t build = -1;
    Build(0, {"DOM"}, &build);
    // The build is held in its first fetch. Once that run is recorded, the pid file must be in
    // place, so the checks below do not race with the start.
    ASSERT_TRUE(WaitUntil([&] { return !Fetches().empty(); }));
    struct stat st;
    ASSERT_EQ(lstat(TARV_WIN_DOMAIN_USER_PID, &st), 0);
    EXPECT_EQ(st.st_uid, 0U);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
    EXPECT_EQ(ReadFile(TARV_WIN_DOMAIN_USER_PID), std::to_string(build) + "\n");
    // Another build of the type refuses while this one runs.
    EXPECT_EQ(Build(0, {"DOM"}), 1);
    EXPECT_TRUE(tarvtest::SyslogContains("Other process are updating the domain user/group."));
    // Releases the held fetch. The file stays, so the build further down gets its answer at once.
    WriteFile("/tmp/go", "");
    int status = -1;
    waitpid(build, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(Exists(TARV_WIN_DOMAIN_USER_PID));
    // Still one fetch: the refused build gave up before it asked net anything.
    EXPECT_EQ(Fetches().size(), 1U);

    // A failed database build removes it too.
    WriteFile(kPrivate + "domain_list", "DOM\nGONE\n");
    // Build() makes the list for DOM alone, so GONE has no list file and the database step fails
    // after a fetch that went well.
    EXPECT_EQ(Build(0, {"DOM"}), 1);
    EXPECT_FALSE(Exists(TARV_WIN_DOMAIN_USER_PID));
    EXPECT_TRUE(tarvtest::SyslogContains("Build domain db fail[0x0900"));
}

TEST_F(WinsDomainListPidNs, StopOfTheBuildsGroupEndsItsNet)
{
    net_.Script(kHeldFetch);
    pid_t build = -1;
    Build(0, {"DOM"}, &build);
    ASSERT_TRUE(WaitUntil([&] { return !Fetches().empty(); }));
    // A negative pid addresses a process group. The call can succeed only if the build leads a
    // group with its own pid as the number, and then the signal reaches the net run started by it
    // too.
    ASSERT_EQ(kill(-build, SIGTERM), 0);
    int status = 0;
    waitpid(build, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    auto netRuns = [] {
        int n = 0;
        DIR *proc = opendir("/proc");
        while (dirent *e = proc != nullptr ? readdir(proc) : nullptr) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            // A process may end between the listing and the read: it runs nothing then.
            const std::string cmd = winstest::ProcText(std::string("/proc/") + e->d_name + "/cmdline");
            if (cmd.find(TARV_WIN_NET) != std::string::npos || cmd.find("sleep") != std::string::npos)
                ++n;
        }
        if (proc != nullptr)
            closedir(proc);
        return n;
    };
    // The processes of the group do not vanish at the same moment as the build, hence a wait and
    // not a single look.
    EXPECT_TRUE(WaitUntil([&] { return netRuns() == 0; }));
}

TEST_F(WinsDomainListPidNs, RefreshStartsABuildUnlessOneRuns)
{
    net_.Script("case \"$1\" in getauthuser) exit 1 ;; esac\nprintf 'DOM\\\\admins\\n'");
    WriteFile(kGroupList + ".DOM", "DOM\\old\n");
    // Only the per-domain list exists, so every unforced call builds.
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(TARVGroupDomainListRefresh(0), 0);
        // The pid file is missing before the build starts as well as after it ends, so its absence
        // counts only together with the recorded fetch of this round.
        ASSERT_TRUE(WaitUntil([&] { return Fetches().size() == round && !Exists(TARV_WIN_DOMAIN_GROUP_PID); }));
        ASSERT_TRUE(WaitUntil([&] { return Rows(TARV_WIN_DOMAIN_GROUP_DB, "DOM").size() == 1; }));
        EXPECT_EQ(ReadFile(kGroupList + ".DOM"), "DOM\\admins\n");
    }
    EXPECT_TRUE(tarvtest::SyslogContains("domain group starts building."));

    // A running build: nothing is removed and nothing starts.
    winstest::GroupLeader running;
    // Written by the test as root and naming a live group leader, this file passes for that of a
    // running build, unlike the user's file in the test above.
    WriteFile(TARV_WIN_DOMAIN_GROUP_PID, std::to_string(running.pid()) + "\n");
    WriteFile(kGroupList + ".DOM.bak", "kept\n");
    EXPECT_EQ(TARVGroupDomainListRefresh(1), 0);
    // The two types have pid files of their own, so a running group build does not hold up the
    // user list.
    EXPECT_EQ(TARVUserDomainListRefresh(1), 0);  // the user side runs on
    EXPECT_EQ(ReadFile(kGroupList + ".DOM"), "DOM\\admins\n");
    EXPECT_EQ(ReadFile(kGroupList + ".DOM.bak"), "kept\n");
    ASSERT_TRUE(WaitUntil([&] { return Exists(kUserList + ".DOM") && !Exists(TARV_WIN_DOMAIN_USER_PID); }));
    // Two group fetches come from the two rounds and one user fetch from the call above; the
    // refused group refresh added none.
    EXPECT_EQ(Fetches(), (std::vector<std::string>{"ads group -P", "ads group -P", "ads user -P"}));
}

TEST_F(WinsDomainListPidNs, TwoRefreshesTogetherMakeOneBuild)
{
    net_.Script(kHeldFetch);
    // Both calls return 0, because the build runs detached and the clash shows up later, in the
    // log of the process that loses.
    ASSERT_EQ(TARVUserDomainListRefresh(1), 0);
    ASSERT_EQ(TARVUserDomainListRefresh(1), 0);
    // The loser must have given up before the fetch is released. Otherwise the first build could
    // finish early and the second would then rightly run, giving two fetches.
    ASSERT_TRUE(WaitUntil([] { return tarvtest::SyslogContains("Other process are updating the domain user/group."); }));
    WriteFile("/tmp/go", "");
    ASSERT_TRUE(WaitUntil([&] { return Rows(TARV_WIN_DOMAIN_USER_DB, "DOM").size() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return !Exists(TARV_WIN_DOMAIN_USER_PID); }));
    EXPECT_EQ(Fetches(), (std::vector<std::string>{"ads user -P"}));
    // The refused build logs its failure too. No single domain was asked for, and the text (null)
    // in its place is part of the comparison.
    EXPECT_TRUE(tarvtest::SyslogContains("query domain user/group fail using specify domain=(null)"));
}

}  // namespace
