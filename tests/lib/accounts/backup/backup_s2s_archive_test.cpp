// Share-to-share sync notices, over stand-ins of the sync programs, and the archive bit
// through a replaced platform layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/backup.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace {

constexpr char kLog[] = "/tmp/s2s.log";

// Builds a record that borrows the caller's strings; the casts only satisfy the field types, so
// such a record must not be passed to a function that frees its strings.
TARVSHARE Share(const char *name, const char *path, uint32_t status = 0)
{
    TARVSHARE s{};
    s.szName = const_cast<char *>(name);
    s.szPath = const_cast<char *>(path);
    s.status = status;
    return s;
}

// Replaces the three sync programs with scripts that append their own name and arguments to one
// log, which shows both what ran and in which order.
class S2S : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", "support_s2s=\"yes\"\n");
        for (const char *p : {TARV_S2S_RM_WATCHED_SHARE, TARV_S2S_ADD_WATCHED_SHARE, TARV_S2S_SYNC_REALTIME})
            tarvtest::InstallStandIn(p).Script(std::string("echo \"${0##*/} $*\" >> ") + kLog);
        tarvtest::RemoveAll(kLog);
    }
    // No log file means that no program ran, which reads as an empty string.
    static std::string Log() { return tarvtest::Exists(kLog) ? tarvtest::ReadFile(kLog) : ""; }
};

// An unchanged path with a changed automatic mount runs the sync task with the new name. A changed
// path runs the removal with the old name and path, then the addition with both names and the new
// path. For encrypted shares the path is that of the encryption folder, "/volume1/@a@" for
// "/volume1/a", and the flag after it is 1. A changed 0x100 bit alone runs nothing.
TEST_F(S2S, UpdateTellsThePathOrTheAutomaticMountThatChanged)
{
    constexpr uint32_t kEnc = TARV_SHARE_STATUS_ENCRYPTED;
    constexpr uint32_t kAuto = TARV_SHARE_STATUS_AUTODECRYPT;
    struct Case {
        const char *what;
        TARVSHARE before, after;
        const char *calls;
    } cases[] = {
        {"renamed in place, automatic mount changed", Share("a", "/volume1/a"), Share("b", "/volume1/a", kAuto),
         "s2s_syncShareRealtimeTask b\n"},
        {"moved", Share("a", "/volume1/a"), Share("a2", "/volume2/a"),
         "s2s_rmWatchedShare a /volume1/a 0 0\ns2s_addWatchedShare a a2 /volume2/a 0\n"},
        {"encrypted share renamed", Share("a", "/volume1/a", kEnc | kAuto), Share("b", "/volume1/b", kEnc),
         "s2s_rmWatchedShare a /volume1/@a@ 1 0\ns2s_addWatchedShare a b /volume1/@b@ 1\n"},
        {"encryption folder unknown counts as moved", Share("a", "nopath", kEnc), Share("a", "nopath", kEnc),
         "s2s_rmWatchedShare a  1 0\ns2s_addWatchedShare a a  1\n"},
        {"nothing changed", Share("a", "/volume1/a", kAuto), Share("a", "/volume1/a", kAuto | 0x100), ""},
        {"no old name", Share("", "/volume1/a"), Share("b", "/volume2/b"), ""},
    };
    for (Case &c : cases) {
        tarvtest::RemoveAll(kLog);
        EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&c.before, &c.after), 0) << c.what;
        EXPECT_EQ(Log(), c.calls) << c.what;
    }
}

TEST_F(S2S, NothingRunsWithoutSupportOrWithAProgramMissing)
{
    TARVSHARE before = Share("a", "/volume1/a"), after = Share("a", "/volume2/a");
    for (const char *p : {TARV_S2S_RM_WATCHED_SHARE, TARV_S2S_ADD_WATCHED_SHARE, TARV_S2S_SYNC_REALTIME}) {
        // Reinstalls all three programs, so that exactly one is missing in each round; even a
        // program this update would not call stops the others from running.
        SetUp();
        tarvtest::RemoveAll(p);
        EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&before, &after), 0) << p;
        EXPECT_EQ(Log(), "") << p;
    }
    // Brings back the program the last round removed, so that the support switch is the only
    // reason left for nothing to run.
    SetUp();
    tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", "support_s2s=\"no\"\n");
    EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&before, &after), 0);
    EXPECT_EQ(TARVBackupS2SWatchedShareDelete(&before), 0);
    EXPECT_EQ(Log(), "");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(nullptr, &after), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVBackupS2SWatchedShareDelete(nullptr), -1);
}

TEST_F(S2S, OnlyAProgramThatDidNotEndIsAFailure)
{
    TARVSHARE before = Share("a", "/volume1/a"), after = Share("a", "/volume2/a");
    // Any exit status is the program's own answer.
    tarvtest::InstallStandIn(TARV_S2S_RM_WATCHED_SHARE, "", 3);
    EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&before, &after), 0);
    // The replaced removal program exits with 3 and writes no log line, so only the addition
    // shows; it ran in spite of that status.
    EXPECT_EQ(Log(), "s2s_addWatchedShare a a /volume2/a 0\n");

    // The shell kills itself, so it ends by a signal and has no exit status to give.
    tarvtest::InstallStandIn(TARV_S2S_RM_WATCHED_SHARE).Script("kill -9 $$");
    tarvtest::RemoveAll(kLog);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&before, &after), -1);
    EXPECT_EQ(Log(), "") << "the watched share is not added after a failed removal";
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to remove S2S fake shares. shareName:[a]  ret:[-1]"));
    EXPECT_EQ(TARVBackupS2SWatchedShareDelete(&before), -1);

    tarvtest::InstallStandIn(TARV_S2S_SYNC_REALTIME).Script("kill -9 $$");
    // Same name and path as before, with only the automatic mount changed, so the update reaches
    // the sync program and not the removal program, which still kills itself.
    TARVSHARE automount = Share("a", "/volume1/a", TARV_SHARE_STATUS_AUTODECRYPT);
    EXPECT_EQ(TARVBackupS2SWatchedShareUpdate(&before, &automount), -1);
}

// The last argument is 1 for a deletion and 0 for the removal that is part of an update. An
// encrypted share is named here by its plain path, "/volume1/e", not by its encryption folder.
TEST_F(S2S, DeleteRemovesTheWatchedShare)
{
    TARVSHARE plain = Share("a", "/volume1/a"), encrypted = Share("e", "/volume1/e", TARV_SHARE_STATUS_ENCRYPTED);
    EXPECT_EQ(TARVBackupS2SWatchedShareDelete(&plain), 0);
    EXPECT_EQ(TARVBackupS2SWatchedShareDelete(&encrypted), 0);
    EXPECT_EQ(Log(), "s2s_rmWatchedShare a /volume1/a 0 1\ns2s_rmWatchedShare e /volume1/e 1 1\n");
}

// The platform calls the archive-bit functions made, by descriptor.
struct Seen {
    int command = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    int calls = 0;
};
Seen g_seen;

// Notes the file by device and inode, which still identify it after the caller has closed the
// descriptor, and then refuses the command with EINVAL as the stock kernel does.
int RecordingFcntl(int fd, int command, long)
{
    struct stat st;
    if (fstat(fd, &st) == 0) {
        g_seen.dev = st.st_dev;
        g_seen.ino = st.st_ino;
    }
    g_seen.command = command;
    ++g_seen.calls;
    errno = EINVAL;
    return -1;
}

class ArchiveBit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only this one entry is filled; the others stay null, so code under this fixture must not
        // need them.
        TARV_PLATFORM p{};
        p.fileDosAttrFcntl = RecordingFcntl;
        TARVPlatformSet(&p);
        g_seen = {};
        tarvtest::MakeDirs("/volume1/share/dir");
        tarvtest::WriteFile("/volume1/share/file", "x");
    }
    // The replaced table is global state, so it is reset for the tests that follow.
    void TearDown() override { TARVPlatformSet(nullptr); }
    // True when exactly one command was made, it was 0x201, and it reached the very file at this
    // path. Because the count must be 1, g_seen has to be cleared before each further call.
    static bool SeenOn(const char *path)
    {
        struct stat st;
        return stat(path, &st) == 0 && g_seen.calls == 1 && g_seen.command == 0x201 && g_seen.dev == st.st_dev &&
               g_seen.ino == st.st_ino;
    }
};

TEST_F(ArchiveBit, ClearedOnTheFolderOrFileItself)
{
    EXPECT_EQ(TARVBackupCleanDirArchiveBit("/volume1/share/dir"), 0) << "the platform's refusal is not looked at";
    EXPECT_TRUE(SeenOn("/volume1/share/dir"));
    g_seen = {};
    EXPECT_EQ(TARVBackupCleanFileArchiveBit("/volume1/share/file"), 0);
    EXPECT_TRUE(SeenOn("/volume1/share/file"));

    // A FIFO without a writer does not hold the call.
    ASSERT_EQ(mkfifo("/volume1/share/fifo", 0644), 0);
    g_seen = {};
    // Opening a FIFO for reading normally waits for a writer, so a blocking open would hang the
    // test here.
    EXPECT_EQ(TARVBackupCleanFileArchiveBit("/volume1/share/fifo"), 0);
    EXPECT_TRUE(SeenOn("/volume1/share/fifo"));
}

// The folder function also refuses a regular file, and a null path is reported as a bad parameter,
// not as a failed open.
TEST_F(ArchiveBit, WhatCannotBeOpenedFails)
{
    struct Case {
        int (*fn)(const char *);
        const char *path;
        int code;
    } cases[] = {
        {TARVBackupCleanDirArchiveBit, "/volume1/share/none", TLIB_ERR_OPEN},
        {TARVBackupCleanFileArchiveBit, "/volume1/share/none", TLIB_ERR_OPEN},
        {TARVBackupCleanDirArchiveBit, "/volume1/share/file", TLIB_ERR_OPEN},
        {TARVBackupCleanDirArchiveBit, nullptr, TLIB_ERR_BAD_PARAMETER},
        {TARVBackupCleanFileArchiveBit, nullptr, TLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(c.fn(c.path), -1) << (c.path ? c.path : "NULL");
        EXPECT_EQ(TLIBCErrGet(), c.code) << (c.path ? c.path : "NULL");
    }
    // Every case failed before a command was sent to the platform.
    EXPECT_EQ(g_seen.calls, 0);
}

// Uses the default platform table, without the fixture's replacement: the refusal is real, and the
// function still gives 0.
TEST(ArchiveBitDefault, StockKernelRefusesTheCommand)
{
    tarvtest::WriteFile("/tmp/f", "x");
    const int fd = open("/tmp/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Cleared so that the EINVAL checked below can only come from this call.
    errno = 0;
    EXPECT_EQ(TARVPlatformGet()->fileDosAttrFcntl(fd, 0x201, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
    EXPECT_EQ(TARVBackupCleanFileArchiveBit("/tmp/f"), 0);
}

}  // namespace
