// The file-index queue of a share, the media queue and the daemon request, on a real
// volume with the real share cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "as_user.h"

#include "index/findex_notify.h"
#include "index_fakes.h"
#include "index_fixture.h"
#include "lock_holder.h"
#include "planted.h"
#include "tarv/error.h"
#include "tarv/index.h"
#include "tarv_test.h"

using indextest::Queued;
using indextest::QueueOf;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Runs the index library's calls against a freshly mounted volume and checks the exact text of the
// queue files, the return values, the error code and the syslog lines. A change goes in as a path,
// an optional old path and an op number, and comes out as a line in the queue of the share it lies
// in, or in the one media queue. Appends add up within a test, so tests remove a queue before they
// compare its whole text. The error code and the syslog outlive a call too, and are cleared where
// a check needs to see what one call left. Other tests cover the daemon's socket, the lock, the
// wake-up marker, free space and the path rules.
class IndexQueue : public ::testing::Test {
protected:
    indextest::Volume volume_;
};

TEST_F(IndexQueue, FileQueueLines)
{
    // For op 4 "path" is the new name and "path2" the old one. Names in the lines are relative to
    // the share, and a move across a border is split into its halves: from photo to doc the photo
    // queue gets "D:x" and the doc queue "A:x". A recycle bin counts as outside the index, so a
    // move into it is queued as a delete and a move out of it as an add.
    const struct {
        const char *what;
        const char *path;
        const char *path2;
        int op;
        // The expected whole text of each share's queue; an empty string stands for a missing
        // queue as well, since Queued() gives "" for both.
        std::string photo, doc;
    } cases[] = {
        {"rename in the share", "/volume1/photo/b.jpg", "/volume1/photo/a.jpg", 4, "N:b.jpg:a.jpg\n", ""},
        {"into the recycle bin", "/volume1/photo/#recycle/a.jpg", "/volume1/photo/a.jpg", 4, "D:a.jpg\n", ""},
        {"out of the recycle bin", "/volume1/photo/a.jpg", "/volume1/photo/#recycle/a.jpg", 4, "A:a.jpg\n", ""},
        {"#recycle0 is no recycle bin", "/volume1/photo/#recycle0/x", nullptr, 1, "a:#recycle0/x\n", ""},
        {"add file", "/volume1/photo/x", nullptr, 1, "a:x\n", ""},
        {"delete file", "/volume1/photo/x", nullptr, 2, "d:x\n", ""},
        {"add folder", "/volume1/photo/d/x", nullptr, 3, "A:d/x\n", ""},
        {"update", "/volume1/photo/x", nullptr, 5, "U:x\n", ""},
        {"delete folder", "/volume1/photo/x", nullptr, 6, "D:x\n", ""},
        {"op 7 writes nothing", "/volume1/photo/x", nullptr, 7, "", ""},
        {"rebuild", "/volume1/photo/x", nullptr, 8, "R:\n", ""},
        {"to another indexed share", "/volume1/doc/x", "/volume1/photo/x", 4, "D:x\n", "A:x\n"},
        {"from another indexed share", "/volume1/photo/x", "/volume1/doc/x", 4, "A:x\n", "D:x\n"},
        {"to an unindexed share", "/volume1/plain/x", "/volume1/photo/x", 4, "D:x\n", ""},
        {"in a recycle bin", "/volume1/photo/#recycle/x", nullptr, 1, "", ""},
        {"metadata folder", "/volume1/photo/@eaDir/x", nullptr, 1, "", ""},
        {"the database", "/volume1/photo/TARV@.fileindexdb", nullptr, 1, "", ""},
        {"the queue", "/volume1/photo/d/TARV@file_index_queue", nullptr, 1, "", ""},
        {".DS_Store", "/volume1/photo/d/.DS_Store", nullptr, 1, "", ""},
        {"a line feed in the name", "/volume1/photo/a\nb", nullptr, 1, "", ""},
        {"a line feed in the old name", "/volume1/photo/b", "/volume1/photo/a\nN:x", 4, "", ""},
        {"unindexed share", "/volume1/plain/x", nullptr, 1, "", ""},
        {"outside every share", "/volume1/other/x", nullptr, 1, "", ""},
        {"too long for a line", nullptr, nullptr, 1, "", ""},
    };
    // 15 characters of prefix and 8,200 letters make a path of 8,215. The table cannot hold a
    // built string in a "const char *", so its last row has a null path and the loop puts this one
    // in.
    const std::string longPath = "/volume1/photo/" + std::string(8200, 'l');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Lines are appended, so what the last case left would show up in this one's comparison.
        unlink(QueueOf("photo").c_str());
        unlink(QueueOf("doc").c_str());
        TARVIndexFindexAdd(c.path != nullptr ? c.path : longPath.c_str(), c.path2, c.op);
        EXPECT_EQ(Queued("photo"), c.photo);
        EXPECT_EQ(Queued("doc"), c.doc);
        EXPECT_EQ(Queued("plain"), "");
    }
    // Several changes make several lines.
    unlink(QueueOf("photo").c_str());
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1);
    TARVIndexFindexAdd("/volume1/photo/y", nullptr, 2);
    EXPECT_EQ(Queued("photo"), "a:x\nd:y\n");

    // The code is cleared first, so that what is read below was set by the call and not left by
    // the table's cases. A share without the index and a rename without its old path queue nothing
    // but give different codes.
    TLIBCErrSetCode(0);
    TARVIndexFindexAdd("/volume1/plain/x", nullptr, 1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FINDEX_OFF);
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 4);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVIndexFindexIsShareIndexed("/volume1/doc/x"), 1);
    EXPECT_EQ(TARVIndexFindexIsShareIndexed("/volume1/plain/x"), 0);
}

// Op 8 adds its line only if no rebuild is waiting already, either in the queue or in the copy
// beside it with ".tmp" added to its name.
TEST_F(IndexQueue, RebuildIsQueuedOnce)
{
    const std::string q = QueueOf("photo");
    // Both "r:" and "R:" count as a waiting rebuild, but only at the start of a line. In "a:xR:\n"
    // the letters end a file's name, so the rebuild is still added and the queue becomes
    // "a:xR:\nR:\n".
    const struct {
        const char *what;
        std::string queue, working, after;
    } cases[] = {
        {"in the queue", "a:x\nr:\n", "", "a:x\nr:\n"},
        {"in the working copy", "a:x\n", "R:\n", "a:x\n"},
        {"a name ending in R: is no rebuild", "a:xR:\n", "", "a:xR:\nR:\n"},
        {"none yet", "", "", "R:\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(q.c_str());
        unlink((q + ".tmp").c_str());
        // An empty string in the table means that the file is absent, not that it is empty; in the
        // last case the call has to create the queue itself.
        if (!c.queue.empty())
            WriteFile(q, c.queue);
        if (!c.working.empty())
            WriteFile(q + ".tmp", c.working);
        // The path is the share's own folder: a rebuild concerns the whole share, and its line
        // carries no name.
        TARVIndexFindexAdd("/volume1/photo", nullptr, 8);
        EXPECT_EQ(ReadFile(q), c.after);
    }
}

TEST_F(IndexQueue, HostileQueuePathIsNeverFollowed)
{
    const std::string q = QueueOf("photo");
    // The link's target does not exist. An open that followed the link and created the file would
    // make it appear in the plain share, which is what the next check looks for.
    ASSERT_EQ(symlink("/volume1/plain/made-by-link", q.c_str()), 0);
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1);
    EXPECT_FALSE(Exists("/volume1/plain/made-by-link"));

    unlink(q.c_str());
    // Now the target exists and holds text, so an append through the link would show as a line
    // after "keep".
    WriteFile("/volume1/plain/secret", "keep\n", 0600);
    ASSERT_EQ(symlink("/volume1/plain/secret", q.c_str()), 0);
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1);
    EXPECT_EQ(ReadFile("/volume1/plain/secret"), "keep\n");

    unlink(q.c_str());
    // Opening a FIFO for writing blocks while nobody reads it, so an append that waited here would
    // hang the test instead of failing it.
    ASSERT_EQ(mkfifo(q.c_str(), 0666), 0);
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1);
    struct stat st{};
    // lstat looks at the name itself: the FIFO must still be there, neither removed nor replaced
    // by a regular file.
    ASSERT_EQ(lstat(q.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(IndexQueue, DaemonRequest)
{
    {
        // The daemon's number decides the result: with 7 the calls return 0, with -1 further down
        // the call returns -1.
        tarvtest::FindexDaemon daemon(7);
        EXPECT_EQ(TARVIndexFindexNotify("photo", 1), 0);
        EXPECT_EQ(TARVIndexFindexNotify(std::string(500, 'n').c_str(), 0), 0);
        EXPECT_EQ(TARVIndexFindexNotify(nullptr, 0), 0);
        const auto got = daemon.Requests();
        ASSERT_EQ(got.size(), 3u);
        // Each request has the same size whatever the length of the name, so a short one is filled
        // up and a long one is cut.
        for (const auto &r : got)
            EXPECT_EQ(r.size(), 500u);
        EXPECT_EQ(tarvtest::FindexDaemon::Op(got[0]), 1);
        EXPECT_EQ(tarvtest::FindexDaemon::Name(got[0]), "photo");
        // The op and the five letters of "photo" take the first 9 bytes. The other 491 of the 500
        // must be zero, so no stray memory of the sender goes out with them.
        EXPECT_EQ(got[0].substr(9), std::string(491, '\0'));
        EXPECT_EQ(tarvtest::FindexDaemon::Op(got[1]), 0);
        // Of the 500 letters passed in, 492 arrive.
        EXPECT_EQ(tarvtest::FindexDaemon::Name(got[1]), std::string(492, 'n'));
        // A null name is not refused: it is sent as an empty one.
        EXPECT_EQ(tarvtest::FindexDaemon::Name(got[2]), "");
    }
    {
        tarvtest::FindexDaemon daemon(-1);
        // A daemon that answers with a failure leaves the error code at 0. A caller can so tell it
        // from a daemon that could not be reached or did not answer, which both set a code.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
        EXPECT_EQ(TLIBCErrGet(), 0);
    }
    // The daemons above ended with their blocks, so nobody serves the socket now and the call
    // fails at opening it.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    {
        tarvtest::FindexDaemon daemon(0, true);
        // Shortened so that the wait for an answer ends soon. The setter returns the former value,
        // which is put back below for the calls that follow.
        const unsigned before = tarv::index::FindexNotifyTimeoutSet(1);
        EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ);
        tarv::index::FindexNotifyTimeoutSet(before);
    }
}

TEST_F(IndexQueue, ASocketAnotherUserBoundFirstHearsNothing)
{
    // Whoever binds the name in "/tmp" first would hear the share's name and choose the
    // answer: root sends only to a daemon of root's.
    int ready[2], heard[2];
    // "ready" carries one byte once the stranger listens or has failed to, "heard" the number of
    // bytes it received, written as text.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(heard), 0);
    const pid_t stranger = fork();
    if (stranger == 0) {
        close(ready[0]);
        close(heard[0]);
        tarvtest::AsUser(tarvtest::kOtherUid, [&] {
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            strcpy(addr.sun_path, TARV_FINDEX_SOCKET);
            const bool up = s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(s, 1) == 0;
            (void)!write(ready[1], up ? "y" : "n", 1);
            // The wait is bounded to ten seconds, so the child ends even if nobody ever connects.
            struct pollfd p = {s, POLLIN, 0};
            const int c = up && poll(&p, 1, 10000) == 1 ? accept(s, nullptr, nullptr) : -1;
            std::string got;
            char buf[512];
            // Reads until the other side closes; without a connection the loop is skipped and the
            // count stays 0.
            for (ssize_t n; c >= 0 && (n = read(c, buf, sizeof buf)) > 0;)
                got.append(buf, static_cast<size_t>(n));
            // This answer would make a call that trusted it return 0, so the -1 expected below
            // also shows that the answer was not taken.
            const int32_t reply = 0;  // "done", whatever was asked
            if (c >= 0)
                (void)!send(c, &reply, sizeof reply, MSG_NOSIGNAL);
            const std::string count = std::to_string(got.size());
            (void)!write(heard[1], count.data(), count.size());
            return true;
        });
        // The child must not return into the test: it would go on with the parent's checks and run
        // the fixture's destructors a second time.
        _exit(0);
    }
    // With the parent's copies of the write ends closed, a read ends with 0 instead of blocking
    // for ever if the child dies without writing.
    close(ready[1]);
    close(heard[1]);
    char up = 0;
    // Root's call must not start before the stranger listens, or it would fail for want of a
    // socket and prove nothing about the owner check.
    ASSERT_EQ(read(ready[0], &up, 1), 1);
    ASSERT_EQ(up, 'y');
    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_TRUE(tarvtest::SyslogContains("/tmp/fileindexd.sck is served by uid 4242, not by root; nothing sent"));
    {
        // Root's call never connected: a connection of the test's own ends the stranger's wait.
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, TARV_FINDEX_SOCKET);
        (void)!connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        close(s);
    }
    // One byte less than the buffer is read, so the zeroed array always ends in a terminator for
    // the string comparison.
    char count[16] = {};
    EXPECT_GT(read(heard[0], count, sizeof count - 1), 0);
    EXPECT_STREQ(count, "0");
    waitpid(stranger, nullptr, 0);
    close(ready[0]);
    close(heard[0]);
    // Closing a bound socket leaves its name in the file system, and a later bind to the same path
    // would fail.
    unlink(TARV_FINDEX_SOCKET);
}

TEST_F(IndexQueue, WhatAnotherUserPutAtTheSocketsNameReachesNoDaemon)
{
    // connect follows a link (where fs.protected_symlinks is 0): one of another user's at
    // the name to any daemon of root's would pass the peer check and hear the share's name.
    // Root's daemon here listens under another name.
    const char *kOtherDaemon = "/tmp/other.sck";
    tarvtest::FindexDaemon other(0);
    // Renaming a bound socket does not disturb its listener: the daemon can still be reached, now
    // through the other name, and the usual name is free for the plants.
    ASSERT_EQ(rename(TARV_FINDEX_SOCKET, kOtherDaemon), 0);
    const struct {
        const char *what;
        std::function<bool()> plant;
        // The start of the expected syslog line. A link always has the mode 0120777, while a
        // FIFO's permission bits may vary, so that row stops after the digits of the type.
        const char *line;
    } cases[] = {
        {"a link to another daemon's socket",
         [&] { return tarvtest::AsUser(tarvtest::kOtherUid, [&] { return symlink(kOtherDaemon, TARV_FINDEX_SOCKET) == 0; }); },
         "/tmp/fileindexd.sck is no socket (mode 0120777); nothing sent"},
        {"a FIFO", [] { return tarvtest::PlantAt(TARV_FINDEX_SOCKET, tarvtest::Plant::kFifo); },
         "/tmp/fileindexd.sck is no socket (mode 010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(TARV_FINDEX_SOCKET);
        ASSERT_TRUE(c.plant());
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        EXPECT_TRUE(tarvtest::SyslogContains(c.line));
        // The daemon behind the link would have recorded a request, so an empty list shows that
        // the link was not followed to it.
        EXPECT_TRUE(other.Requests().empty());
    }

    // Root's own socket at the name is reached through what was opened.
    unlink(TARV_FINDEX_SOCKET);
    ASSERT_EQ(rename(kOtherDaemon, TARV_FINDEX_SOCKET), 0);
    EXPECT_EQ(TARVIndexFindexNotify("photo", 1), 0);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(tarvtest::FindexDaemon::Name(other.Requests()[0]), "photo");
}

class IndexQueueUnsupported : public ::testing::Test {
protected:
    // This text replaces the fixture's defaults as a whole. "supportphoto" goes with it, which is
    // why the media index is off as well.
    indextest::Volume volume_{"supportfileindex=\"no\"\n"};
};

TEST_F(IndexQueueUnsupported, NothingIsQueued)
{
    TLIBCErrSetCode(0);
    TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1);
    // The photo share still has its index switched on, so the missing support is reported with its
    // own code and not as a share that is off.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FINDEX_UNSUPPORTED);
    EXPECT_FALSE(Exists(QueueOf("photo")));
    EXPECT_EQ(TARVIndexFindexNotify("photo", 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FINDEX_UNSUPPORTED);
    // No media index either: nothing, and no failure.
    EXPECT_EQ(TARVIndexMediaIndexIsSupported(), 0);
    // Unlike the daemon request above, a media add without support counts as success.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 1), 0);
    EXPECT_FALSE(Exists(TARV_MINDEX_QUEUE));
}

TEST_F(IndexQueue, MediaQueueLines)
{
    const std::string mq = TARV_MINDEX_QUEUE;
    WriteFile("/volume1/photo/x", "x");
    // The two extra arguments come out in front of the usual line, as "t:1:".
    EXPECT_EQ(TARVIndexIndexAddEx("/volume1/photo/x", nullptr, 1, "t", 1), 0);
    EXPECT_EQ(ReadFile(mq), "t:1:a:/volume1/photo/x\n");

    unlink(mq.c_str());
    // The media queue takes fewer ops than the file queue: op 5 writes a "U:" line there but is
    // refused here, with a syslog line and no queue file.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 5), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("unsupported mode: 5, path: /volume1/photo/x"));
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 12), -1);
    EXPECT_FALSE(Exists(mq));

    WriteFile("/volume1/plain/b", "b");
    // A share without the media index is no error: the call returns 0 and writes nothing.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/plain/b", "/volume1/plain/a", 4), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/plain/b", nullptr, 1), 0);
    EXPECT_FALSE(Exists(mq));

    tarvtest::MakeDirs("/volume1/photo/#recycle/dir");
    WriteFile("/volume1/photo/#recycle/a.jpg", "a");
    WriteFile("/volume1/photo/b.jpg", "b");
    // The recycle bin rule holds here too, with full paths. Op 4 into the bin becomes "d:" and op
    // 11 becomes "D:", both with the old path; op 4 out of the bin becomes "a:" with the new one.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/#recycle/a.jpg", "/volume1/photo/a.jpg", 4), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/#recycle/dir", "/volume1/photo/dir", 11), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/b.jpg", "/volume1/photo/#recycle/b.jpg", 4), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/b.jpg", "/volume1/photo/c.jpg", 4), 0);
    // The folder does not exist, and its delete is queued all the same.
    EXPECT_EQ(TARVIndexIndexDirAdd("/volume1/photo/gone", 2), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo", nullptr, 10), 0);
    // A rebuild of the same path is already waiting. The media queue answers the second one with
    // -1, and only one "R:" line is in the text below.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo", nullptr, 10), -1);
    EXPECT_EQ(ReadFile(mq),
              "d:/volume1/photo/a.jpg\n"
              "D:/volume1/photo/dir\n"
              "a:/volume1/photo/b.jpg\n"
              "n:/volume1/photo/b.jpg:/volume1/photo/c.jpg\n"
              "D:/volume1/photo/gone\n"
              "R:/volume1/photo\n");

    unlink(mq.c_str());
    // A line feed would split the name over two lines and the rest would read as a line of its
    // own, so the path is refused.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/a\nb", nullptr, 1), -1);
    EXPECT_FALSE(Exists(mq));
}

// Anyone who can open a queue can hold its lock for ever. Root's append waits for it only
// so long on the platform's clock, gives the line up, and appends again once it is free.
TEST_F(IndexQueue, AQueueLockHeldByAnotherUserOnlyDelaysTheAppend)
{
    const std::string fq = QueueOf("photo"), mq = TARV_MINDEX_QUEUE;
    // The share queue is made 0777, as its indexer expects; the media queue here is one
    // that an older release made 0777.
    TARVIndexFindexAdd("/volume1/photo/first", nullptr, 1);
    ASSERT_EQ(ReadFile(fq), "a:first\n");
    // The mode lets the other user open the file, which the lock holder must do before it can lock
    // it.
    WriteFile(mq, "", 0777);
    WriteFile("/volume1/photo/x", "x");
    struct Case {
        const char *what;
        std::string queue;
        std::function<int()> append;
        const char *lockLine;
        // What the append returns while the lock is held. The share queue's lambda returns 0 in
        // either case, so there only the syslog and the unchanged file show the failure.
        int given;
        const char *line;
    };
    const Case cases[] = {
        {"share queue", fq, [] { TARVIndexFindexAdd("/volume1/photo/x", nullptr, 1); return 0; },
         "Failed to lock file. (Resource temporarily unavailable)", 0, "a:x\n"},
        {"media queue", mq, [] { return TARVIndexIndexAdd("/volume1/photo/x", nullptr, 1); },
         "failed to lock: Resource temporarily unavailable", -1, "a:/volume1/photo/x\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadFile(c.queue);
        {
            tarvtest::LockHolder holder(c.queue, LOCK_EX, tarvtest::kOtherUid);
            ASSERT_TRUE(holder.held());
            tarvtest::SyslogClear();
            // Stands in for the platform's clock: the pauses are recorded and the test does not
            // wait them out.
            tarvtest::PausesPassAtOnce pauses;
            EXPECT_EQ(c.append(), c.given);
            // The wait adds up to exactly five seconds in steps of at most 50 ms, which takes at
            // least 100 tries, so a lock that comes free is noticed soon.
            EXPECT_EQ(pauses.Total(), std::chrono::seconds(5));
            for (const auto &p : pauses.Pauses())
                EXPECT_LE(p, std::chrono::milliseconds(50));
            EXPECT_TRUE(tarvtest::SyslogContains(c.lockLine));
            EXPECT_EQ(ReadFile(c.queue), before);
        }
        EXPECT_EQ(c.append(), 0);
        // Just one new line: the one given up while the lock was held is not kept and written
        // later.
        EXPECT_EQ(ReadFile(c.queue), before + c.line);
    }

    // A new media queue is root's alone: no other user can open it, let alone lock it.
    unlink(mq.c_str());
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 1), 0);
    struct stat st{};
    ASSERT_EQ(lstat(mq.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    tarvtest::LockHolder outsider(mq, LOCK_EX, tarvtest::kOtherUid);
    EXPECT_FALSE(outsider.held());
}

TEST_F(IndexQueue, WakeUpMarkerWithoutTheIndexer)
{
    // A process number that stands for an indexer that is not running.
    WriteFile(TARV_MINDEX_PID_FILE, "999999\n");
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 1), 0);
    struct stat st{};
    ASSERT_EQ(lstat(TARV_MINDEX_MARKER, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_TRUE(tarvtest::SyslogContains("Indexing daemon is not running"));
    tarvtest::SyslogClear();
    // The marker is still there from the first add, so the missing indexer is not reported again
    // for each change.
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/y", nullptr, 1), 0);
    EXPECT_TRUE(Exists(TARV_MINDEX_MARKER));
    EXPECT_FALSE(tarvtest::SyslogContains("Indexing daemon is not running"));

    unlink(TARV_MINDEX_MARKER);
    WriteFile("/etc/indexed-secret", "secret", 0600);
    // Making the marker sets its mode to 0777. Through this link that would open up the file it
    // points to, so the file's mode and text must stay as they were.
    ASSERT_EQ(symlink("/etc/indexed-secret", TARV_MINDEX_MARKER), 0);
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/z", nullptr, 1), 0);
    ASSERT_EQ(stat("/etc/indexed-secret", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile("/etc/indexed-secret"), "secret");
}

TEST(IndexSpace, FreeSpaceOfTheShareVolume)
{
    // 2,560 pages of 4 KiB: exactly 10,485,760 bytes free.
    fstest::Mount tmpfs("tmpfs", "/volume3", "tmpfs", 0, "size=10485760");
    EXPECT_EQ(TARVIndexFindexIsSpaceEnough("/volume3/photo"), 1);
    // The limit itself still counts as enough. One page less leaves 10,481,664 bytes, which does
    // not.
    WriteFile("/volume3/page", std::string(4096, 'p'));
    EXPECT_EQ(TARVIndexFindexIsSpaceEnough("/volume3/photo"), 0);
    TLIBCErrSetCode(0);
    // The path lies on no volume, which gives -1 and a code of its own and not the 0 of a full
    // volume.
    EXPECT_EQ(TARVIndexFindexIsSpaceEnough("/tmp/photo"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_VOLUME_ROOT);
    EXPECT_EQ(TARVIndexFindexIsSpaceEnough(nullptr), -1);
}

TEST_F(IndexQueue, PersonalLibraries)
{
    const std::string picture = "/var/packages/PictureDeck/etc/settings.conf";
    const std::string sound = "/var/packages/SoundDeck/etc/audio.conf";
    tarvtest::MakeDirs("/var/packages/PictureDeck/etc");
    tarvtest::MakeDirs("/var/packages/SoundDeck/etc");
    // The folder rule of the personal libraries.
    const struct {
        const char *path;
        const char *folder;
        int match;
    } folders[] = {
        {"/volume1/homes/alice/photo/x.jpg", "photo", 1},
        {"/volume1/homes/alice/Photo", "photo", 1},
        {"/volume1/homes/alice/photos/x", "photo", 0},
        {"/volume1/homes/alice", "photo", 0},
        {"/volume1/homes/alice/music/a.mp3", "music", 1},
        {"/volume1/homes/nobody/photo/x.jpg", "photo", 0},
        {"/volume1/photo/alice/photo/x", "photo", 0},
    };
    for (const auto &c : folders) {
        SCOPED_TRACE(c.path);
        char user[16] = {};
        EXPECT_EQ(IndexPersonalFolderMatch(c.path, c.folder, user, sizeof user), c.match);
        if (c.match == 1) {
            EXPECT_STREQ(user, "alice");
        }
    }
    // The whole check. The "homes" share has the media index by default, so a home path
    // that no personal library takes is indexed through the share; a plain share without
    // the bit shows the settings' part.
    const struct {
        const char *path;
        const char *pictureDeck, *soundDeck;
        int indexed, inRecycle;
    } cases[] = {
        {"/volume1/homes/alice/photo/x.jpg", "yes", "no", 1, 0},
        {"/volume1/homes/alice/music/a.mp3", "no", "yes", 1, 0},
        {"/volume1/homes/alice/#recycle/photo/x", "yes", "yes", 0, 1},
        {"/volume1/photo/#recycle/x", "yes", "yes", 0, 1},
        {"/volume1/photo/x", "no", "no", 1, 0},
        {"/volume1/doc/x", "yes", "yes", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.pictureDeck + " " + c.soundDeck);
        WriteFile(picture, std::string("runpersonalpicturedeck=\"") + c.pictureDeck + "\"\n");
        WriteFile(sound, std::string("enable_personal_library=\"") + c.soundDeck + "\"\n");
        // Neither answer is -1, so a call that left the value unset would fail the check even
        // where 0 is expected.
        int inRecycle = -1;
        EXPECT_EQ(IndexPersonalLibraryCheck(c.path, &inRecycle), c.indexed);
        EXPECT_EQ(inRecycle, c.inRecycle);
    }
}

TEST(IndexPaths, Checks)
{
    // A path needs digits after "/volume" and a name below it: "/volume12/x" passes, "/volume1/"
    // does not. The metadata folder is refused even as the last component.
    const struct {
        const char *path;
        int indexable;
    } cases[] = {
        {"/volume1/x", 1},  {"/volume12/x", 1}, {"/volume1/", 0},        {"/volume1", 0},
        {"/volumeX/x", 0},  {"/tmp/x", 0},      {"/volume1/a/@eaDir", 0}, {"/volume1/.TARVQDKDB/x", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FindexIsIndexablePath(c.path), c.indexable);
    }
    EXPECT_EQ(IndexFindexIsRecyclePath("/volume1/photo", "/volume1/photo/#recycle"), 1);
    EXPECT_EQ(IndexFindexIsRecyclePath("/volume1/photo", "/volume1/photo/#recycle/a"), 1);
    EXPECT_EQ(IndexFindexIsRecyclePath("/volume1/photo", "/volume1/photo/#recycle0/a"), 0);
    EXPECT_EQ(IndexFindexIsRecyclePath("/volume1/photo", "/volume1/photo"), 0);
    // The share's path is longer than the path compared with it, so the comparison must not run
    // past the shorter one's end.
    EXPECT_EQ(IndexFindexIsRecyclePath("/volume1/photo/long/share", "/volume1/x"), 0);

    // Relative names are resolved against the working directory, so it is fixed here.
    ASSERT_EQ(chdir("/tmp"), 0);
    // The file need not exist. The result is allocated and belongs to the caller, who frees it.
    char *abs = IndexFindexAbsPathGet("./missing");
    ASSERT_NE(abs, nullptr);
    EXPECT_STREQ(abs, "/tmp/missing");
    free(abs);
    char out[64];
    EXPECT_STREQ(IndexIndexPathNormalize("a", out, sizeof out), "/tmp/a");
    // The std::string makes this a comparison of text; two plain pointers would be compared by
    // address.
    EXPECT_EQ(IndexIndexPathNormalize("/x", out, sizeof out), std::string("/x"));
    EXPECT_EQ(IndexIndexPathNormalize(nullptr, out, sizeof out), nullptr);
}

}  // namespace
