/*
 * Exercises the event log from the text lookup to the bytes on the daemon's socket. An event id
 * picks a section and a line of the events file, the arguments fill the line's markers, and the
 * finished record goes to a Unix socket that Listener serves from its own thread. The tests read
 * the records back through Records, which waits for them to arrive. Environment variables and mark
 * files steer the user name and the cluster library, so the fixtures put these in a known state
 * before each test.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../user/account_fixture.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/log.h"
#include "tarv/user.h"
#include "tarv_test.h"

namespace {

const char *kEvents = "/usr/tarv/tarvsdk/texts/enu/events";

// The texts cover a marker used twice, a marker after a literal @, and @5, which has no argument
// to fill it and stays as text.
void WriteEvents()
{
    tarvtest::MakeDirs("/usr/tarv/tarvsdk/texts/enu");
    tarvtest::WriteFile(kEvents,
                        "[12300000]\n"
                        "1230ABCD=@1 word\n"
                        "12300001=@1-@1\n"
                        "12300002=@@1\n"
                        "12300003=@1@2@3@4 @5\n");
}

// The local log daemon's socket: keeps every record it reads, or misbehaves as asked.
class Listener {
public:
    // kKeep reads each connection to its end, kCloseAtOnce drops it unread, and kNeverAccept
    // starts no thread at all.
    enum Mode { kKeep, kCloseAtOnce, kNeverAccept };

    explicit Listener(Mode mode = kKeep) : mode_(mode)
    {
        tarvtest::MakeDirs("/var/run");
        // A socket file left by an earlier listener would make bind fail with EADDRINUSE.
        unlink(TARV_LOG_SOCKET);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, TARV_LOG_SOCKET);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        chmod(TARV_LOG_SOCKET, 0666);  // every process may log, as on the appliance
        EXPECT_EQ(listen(fd_, mode == kNeverAccept ? 0 : 16), 0);
        if (mode == kNeverAccept) {
            // Fill the backlog so that nobody else gets in.
            for (int i = 0; i < 8; ++i) {
                // Non-blocking, so that connect fails once the queue is full instead of waiting;
                // that failure ends the loop. Linux queues a connection even with a backlog of 0,
                // which is why the queue has to be filled.
                const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                    close(c);
                    break;
                }
                fillers_.push_back(c);
            }
            return;
        }
        // Started in the constructor's body, when all members are initialised, although thread_ is
        // declared before stop_ and mu_, which Serve uses.
        thread_ = std::thread([this] { Serve(); });
    }
    ~Listener()
    {
        // An idle Serve looks at stop_ about every 50 ms, so the join is short. It has to come
        // before the close, since the thread still polls fd_. In kNeverAccept mode there is no
        // thread to join.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int c : fillers_)
            close(c);
        close(fd_);
        unlink(TARV_LOG_SOCKET);
    }
    // The records read so far, waiting a moment for n of them.
    std::vector<std::string> Records(size_t n = 0)
    {
        // At most 200 rounds of 10 ms, about two seconds. After that it returns whatever has come,
        // so callers check the size themselves. With n = 0 the first round returns at once.
        for (int i = 0; i < 200; ++i) {
            {
                // The lock's scope ends before the sleep, or Serve could not add a record in the
                // meantime.
                std::lock_guard<std::mutex> g(mu_);
                if (records_.size() >= n)
                    return records_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> g(mu_);
        return records_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            struct pollfd p = {fd_, POLLIN, 0};
            // A timeout or an error goes back to the stop_ check; without the time limit the
            // destructor could wait forever.
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            if (mode_ == kCloseAtOnce) {
                close(c);
                continue;
            }
            std::string data;
            char buf[4096];
            ssize_t n;
            // Reads until the sender closes, so one connection makes one record, padding included.
            while ((n = read(c, buf, sizeof buf)) > 0)
                data.append(buf, static_cast<size_t>(n));
            close(c);
            std::lock_guard<std::mutex> g(mu_);
            records_.push_back(data);
        }
    }

    Mode mode_;
    int fd_ = -1;
    std::vector<int> fillers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> records_;
};

// The text part of a record: after "<pri>timestamp category ".
std::string MessageOf(const std::string &record)
{
    // Building from c_str() stops at the first NUL and so drops the record's padding.
    const std::string text(record.c_str());
    const auto sp1 = text.find(' ');
    const auto sp2 = sp1 == std::string::npos ? sp1 : text.find(' ', sp1 + 1);
    return sp2 == std::string::npos ? "" : text.substr(sp2 + 1);
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        accounts::Write();
        WriteEvents();
        // A USERNAME inherited from the shell would replace the name derived from the process.
        unsetenv("USERNAME");
        // Keeps the cluster library out of the plain tests; EventLogCluster takes the mark away
        // again.
        tarvtest::WriteFile(TARV_HA_NOT_RUNNING_MARK, "");
    }
};

TEST_F(EventLog, TextComesFromTheSectionOfTheIdAndIsCached)
{
    char *text = TARVLogEventTextGet(0x1230ABCD, "enu", "abcd", "", "", "");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abcd word");
    free(text);
    // The section is there but the id is not, which is logged. The same miss further down, with
    // the section cached, is silent.
    EXPECT_EQ(TARVLogEventTextGet(0x12300099, "enu", "", "", "", ""), nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("event 12300099 not found in 12300000"));
    tarvtest::RemoveAll(kEvents);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVLogEventTextGet(0x12300099, "enu", "", "", "", ""), nullptr);
    text = TARVLogEventTextGet(0x1230ABCD, "enu", "x", "", "", "");
    EXPECT_STREQ(text, "x word");
    free(text);
    EXPECT_FALSE(tarvtest::SyslogContains("not found"));
    // Another section is read from the file, which is gone now.
    EXPECT_EQ(TARVLogEventTextGet(0x11800D14, "enu", "", "", "", ""), nullptr);
    // The section is the id with its last four hex digits zeroed: 0x11800D14 gives 11800000.
    EXPECT_TRUE(tarvtest::SyslogContains("section 11800000 not found in /usr/tarv/tarvsdk/texts/enu/events"));
}

// The result can be far longer than its template: @1-@1 with 200 characters gives 401. An empty
// argument leaves its marker standing.
TEST_F(EventLog, MarkersAreReplacedWhole)
{
    const std::string longText(200, 'x');
    struct Case {
        unsigned id;
        const char *s1;
        std::string expected;
    } cases[] = {
        {0x1230ABCD, "abcd", "abcd word"},
        {0x12300002, "abcd", "@abcd"},
        {0x12300001, longText.c_str(), longText + "-" + longText},
        {0x12300001, "", "@1-@1"},
    };
    for (const Case &c : cases) {
        char *text = TARVLogEventTextGet(c.id, "enu", c.s1, "b", "c", "d");
        ASSERT_NE(text, nullptr) << c.expected;
        EXPECT_EQ(std::string(text), c.expected);
        free(text);
    }
    char *all = TARVLogEventTextGet(0x12300003, "enu", "a", "b", "c", "d");
    EXPECT_STREQ(all, "abcd @5");
    free(all);
}

// The priority is the syslog value 8 + severity: level 3 gives 8 + 3 = 11 and level 1 gives 8 + 6
// = 14. In the next test level 2 gives 8 + 4 = 12.
TEST_F(EventLog, RecordIsExactly1024BytesWithPriorityAndSystemUser)
{
    Listener listener;
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, nullptr, nullptr, nullptr, nullptr), 0);
    const auto records = listener.Records(1);
    ASSERT_EQ(records.size(), 1u);
    const std::string &r = records[0];
    ASSERT_EQ(r.size(), 1024u);
    EXPECT_EQ(r.substr(0, 4), "<11>");
    const size_t len = strlen(r.c_str());
    EXPECT_EQ(r.find_first_not_of('\0', len), std::string::npos);
    EXPECT_NE(r.find(" System "), std::string::npos);
    // A null argument fills its marker with one blank, hence the two blanks before "word".
    EXPECT_EQ(MessageOf(r), "SYSTEM:\t  word");

    setenv("USERNAME", "alice", 1);
    EXPECT_EQ(TARVLogSet1(3, 1, 0x1230ABCD, "x", nullptr, nullptr, nullptr), 0);
    // The listener still holds the first record, so the new one is at index 1.
    const auto two = listener.Records(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].substr(0, 4), "<14>");
    EXPECT_NE(two[1].find(" Connection alice:\tx word"), std::string::npos);
    unsetenv("USERNAME");
}

TEST_F(EventLog, LongTextIsCutAt1023Characters)
{
    Listener listener;
    const std::string longText(2000, 'y');
    EXPECT_EQ(TARVLogSet1(1, 2, 0x1230ABCD, longText.c_str(), nullptr, nullptr, nullptr), 0);
    const auto records = listener.Records(1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 1024u);
    EXPECT_EQ(strlen(records[0].c_str()), 1023u);
    EXPECT_EQ(records[0].substr(0, 4), "<12>");
}

TEST_F(EventLog, ProcessWithDroppedEuidIsNamedThroughTheSystemFiles)
{
    TARVUSERDB *warm = TARVUserDBOpen();  // the cache exists, its hash files are root's
    ASSERT_NE(warm, nullptr);
    TARVUserDBClose(warm);
    Listener listener;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leaving through _exit skips the destructors, so the child does not unlink the parent's
        // socket. Codes 20 and 21 tell a failed seteuid from a failed log call.
        if (seteuid(1026) != 0)
            _exit(20);
        _exit(TARVLogSet1(1, 1, 0x1230ABCD, "z", nullptr, nullptr, nullptr) == 0 ? 0 : 21);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto records = listener.Records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(MessageOf(records[0]), "u1:\tz word");
}

TEST_F(EventLog, LevelsOutsideOneToThreeAreRefused)
{
    Listener listener;
    for (int level : {0, 4}) {
        EXPECT_EQ(TARVLogSet1(1, level, 0x1230ABCD, "a", nullptr, nullptr, nullptr), -1) << level;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(TARVLogSyslogSend(1, level, "text"), -1);
    }
    EXPECT_TRUE(listener.Records().empty());
}

TEST_F(EventLog, PeersThatMisbehaveNeverHangOrKillTheCaller)
{
    // No daemon at all.
    unlink(TARV_LOG_SOCKET);
    EXPECT_EQ(TARVLogSyslogSend(1, 3, "text"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Error connecting to target server: No such file or directory"));
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to send syslog to remote server."));

    // A peer that is gone: no SIGPIPE, the write fails.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Writing to a stream whose other end is closed raises SIGPIPE by default, which would end the
    // whole test program.
    close(pair[1]);
    const TARVLOGRECORD rec = {1, 3, "2026-01-01T00:00:00", "host", "System", "SYSTEM:\tx"};
    EXPECT_EQ(TARVLogSyslogSocketWrite(pair[0], &rec), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to send syslog message to socket: Broken pipe"));
    close(pair[0]);

    {
        Listener closing(Listener::kCloseAtOnce);
        for (int i = 0; i < 20; ++i) {
            const int rc = TARVLogSyslogSend(1, 3, "text");
            // The peer may close before or after the write, so either result is right; what counts
            // is that each call returns.
            EXPECT_TRUE(rc == 0 || rc == -1);
        }
    }
    {
        Listener stuck(Listener::kNeverAccept);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TARVLogSyslogSend(1, 3, "text"), -1);
        // The queue is full, so a connect without a time limit would block. The 30 seconds are an
        // upper bound, not the expected time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

// High availability through the stand-in library.
class EventLogCluster : public EventLog {
protected:
    void SetUp() override
    {
        // Has to run first: it writes the not-running mark that is removed below.
        EventLog::SetUp();
        tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
        tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"),
                            0755);
        tarvtest::RemoveAll(TARV_HA_NOT_RUNNING_MARK);
        tarvtest::WriteFile(TARV_HA_RUNNING_MARK, "");
    }
    void TearDown() override
    {
        for (const char *v : {"HA_STANDIN_ROLE", "HA_STANDIN_WRITE", "HA_STANDIN_SEND"})
            unsetenv(v);
    }
    static std::vector<std::string> Steps()
    {
        std::vector<std::string> out;
        std::istringstream in(tarvtest::Exists("/tmp/ha_standin.log") ? tarvtest::ReadFile("/tmp/ha_standin.log") : "");
        for (std::string line; std::getline(in, line);) {
            for (const char *step : {"HALogMessageWrite", "HALogMessageSend"}) {
                if (const auto at = line.find(step); at != std::string::npos)
                    out.push_back(line.substr(at));
            }
        }
        return out;
    }
};

TEST_F(EventLogCluster, RoleSelectsWriteSendOrBoth)
{
    Listener listener;
    struct Case {
        const char *role;
        std::vector<std::string> steps;
    } cases[] = {
        {"1", {"HALogMessageWrite 1 3 a word|SYSTEM"}},
        {"2", {"HALogMessageSend 1 3 a word|SYSTEM"}},
        {"3", {"HALogMessageWrite 1 3 a word|SYSTEM", "HALogMessageSend 1 3 a word|SYSTEM"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        // Without this, Steps would also return the calls made for the earlier roles.
        tarvtest::RemoveAll("/tmp/ha_standin.log");
        setenv("HA_STANDIN_ROLE", c.role, 1);
        EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(Steps(), c.steps);
    }
    // Whatever the role, each call also sends one record to the local daemon.
    EXPECT_EQ(listener.Records(3).size(), 3u);
}

// With role 3 a failed local send still gives 0, while a failed cluster write gives -1. With role
// 2 the local send counts as well, so its failure is the result.
TEST_F(EventLogCluster, BothNodesRoleReportsOnlyItsClusterSteps)
{
    setenv("HA_STANDIN_ROLE", "3", 1);
    unlink(TARV_LOG_SOCKET);  // the local send fails
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), 0);
    setenv("HA_STANDIN_WRITE", "-1", 1);
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to write syslog to database."));
    setenv("HA_STANDIN_ROLE", "2", 1);
    unsetenv("HA_STANDIN_WRITE");
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), -1);  // local send failed
}

TEST_F(EventLogCluster, NotRunningMarkerKeepsTheLibraryUnloaded)
{
    Listener listener;
    tarvtest::WriteFile(TARV_HA_NOT_RUNNING_MARK, "");
    tarvtest::RemoveAll(TARV_HA_RUNNING_MARK);
    EXPECT_EQ(TARVLogSet1(1, 3, 0x1230ABCD, "a", nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(tarvtest::Exists("/tmp/ha_standin.log"));
}

}  // namespace
