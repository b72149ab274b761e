#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ha/ha_internal.h"
#include "tarv/ha.h"
#include "tarv_test.h"

namespace {

// Must be the path that ha_standin.c writes to.
const char *kLog = "/tmp/ha_standin.log";

// The variant picks which built library is copied, so a test can swap in one that lacks a
// function.
void InstallLibrary(const char *variant = "ha_standin")
{
    tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
    const std::string built = std::string(TARV_SHIM_DIR) + "/libshim_" + variant + ".so";
    tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(built), 0755);
}

// Both markers are removed before one is written, so exactly one exists and the settings files do
// not come into play.
void Markers(bool running)
{
    tarvtest::RemoveAll(TARV_HA_RUNNING_MARK);
    tarvtest::RemoveAll(TARV_HA_NOT_RUNNING_MARK);
    tarvtest::WriteFile(running ? TARV_HA_RUNNING_MARK : TARV_HA_NOT_RUNNING_MARK, "");
}

// A log that does not exist means that the library was not called, and gives no lines.
std::vector<std::string> Calls()
{
    std::vector<std::string> lines;
    std::istringstream in(tarvtest::Exists(kLog) ? tarvtest::ReadFile(kLog) : "");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts lines, not occurrences, and matches anywhere in them, since the priorities stand before
// the function name.
int CountOf(const std::string &what)
{
    int n = 0;
    for (const std::string &l : Calls())
        n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Runs body in a child that names itself name; its exit status.
int InChild(const char *name, const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel keeps 15 characters of a name, which "storagehandler." and "volumehandler.c"
        // fill exactly.
        prctl(PR_SET_NAME, name, 0, 0, 0);
        // _exit skips the exit handlers and buffered output inherited from the test program. Only
        // the low 8 bits of the result reach the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 200 stands for a child that did not exit by itself, apart from the 0 and 1 the bodies
    // return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Called by number because glibc has no wrapper for it. The 1 selects a single process.
int IoPriority() { return static_cast<int>(syscall(SYS_ioprio_get, 1, getpid())); }

TEST(HaRunning, MarkersAndSettings)
{
    // kSecondName: another name of a file of root's (made by root here: this kernel keeps
    // other users from linking files of root's they cannot write).
    enum Marker { kNone, kRoot, kOther, kLink, kSecondName };
    // A marker counts if it is a regular file of root's with no second name. Any other is treated
    // as absent, and then support_ha and runha must both be yes, in either case of letters. So a
    // running marker of another user with no settings gives 0, and a not-running one with both
    // settings gives 1.
    struct Case {
        Marker running, notRunning;
        const char *support, *runha;  // nullptr: key absent
        int expected;
    } cases[] = {
        {kRoot, kNone, nullptr, nullptr, 1},   {kOther, kNone, nullptr, nullptr, 0},
        {kLink, kNone, nullptr, nullptr, 0},   {kNone, kRoot, "yes", "yes", 0},
        {kNone, kOther, "yes", "yes", 1},      {kNone, kLink, "yes", "yes", 1},
        {kSecondName, kNone, nullptr, nullptr, 0}, {kNone, kSecondName, "yes", "yes", 1},
        {kNone, kNone, "yes", "yes", 1},       {kNone, kNone, "YES", "YES", 1},
        {kNone, kNone, "yes", "no", 0},        {kNone, kNone, nullptr, "yes", 0},
        {kNone, kNone, "yes", nullptr, 0},
    };
    tarvtest::WriteFile("/tmp/root-file", "");
    auto place = [](Marker m, const char *path) {
        // Also clears a not-running marker that the call of the case before may have written.
        tarvtest::RemoveAll(path);
        if (m == kRoot)
            tarvtest::WriteFile(path, "");
        else if (m == kOther)
            tarvtest::WriteFile(path, "", 0644, 1026, 100);
        else if (m == kLink) {
            ASSERT_EQ(symlink("/tmp/root-file", path), 0);
        } else if (m == kSecondName) {
            ASSERT_EQ(link("/tmp/root-file", path), 0);
        }
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        place(c.running, TARV_HA_RUNNING_MARK);
        place(c.notRunning, TARV_HA_NOT_RUNNING_MARK);
        // An absent key is tested with an empty file, not a missing one.
        tarvtest::WriteFile("/etc.defaults/tarvinfo.conf",
                            c.support ? std::string("support_ha=\"") + c.support + "\"\n" : "");
        tarvtest::WriteFile("/etc/tarvinfo.conf", c.runha ? std::string("runha=\"") + c.runha + "\"\n" : "");
        EXPECT_EQ(TARVHAIsRunning(), c.expected);
    }
}

TEST(HaRunning, NotRunningIsRememberedByARootMarker)
{
    tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", "support_ha=\"yes\"\n");
    tarvtest::WriteFile("/etc/tarvinfo.conf", "");
    // With runha unset the answer is 0, and the call leaves the marker behind.
    EXPECT_EQ(TARVHAIsRunning(), 0);
    struct stat st{};
    ASSERT_EQ(lstat(TARV_HA_NOT_RUNNING_MARK, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    // The marker is looked at before the settings, so turning runha on does not change the answer
    // while it exists.
    tarvtest::WriteFile("/etc/tarvinfo.conf", "runha=\"yes\"\n");
    EXPECT_EQ(TARVHAIsRunning(), 0);
}

TEST(HaRunning, StorageCgiByProcessName)
{
    // Shortened names count, even the empty one. While high availability is off, the same names
    // all give 0.
    struct Case {
        const char *name;
        int expected;
    } cases[] = {{"storagehandler.", 1}, {"poolhandl", 1}, {"", 1}, {"smbd", 0}, {"volumehandler.c", 1}};
    Markers(true);
    for (const Case &c : cases)
        EXPECT_EQ(InChild(c.name, [] { return TARVHAIsStorageCGI(); }), c.expected) << c.name;
    Markers(false);
    for (const Case &c : cases)
        EXPECT_EQ(InChild(c.name, [] { return TARVHAIsStorageCGI(); }), 0) << c.name;
}

TEST(HaLibrary, LoadedWhileItHasUsers)
{
    InstallLibrary();
    Markers(true);
    void *a = nullptr, *b = nullptr;
    ASSERT_EQ(TARVHADlGetFP("HANodeRoleGet", &a), 0);
    ASSERT_EQ(TARVHADlGetFP("HALogMessageSend", &b), 0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    // Two users share one load, so the library is initialised once. The first close takes the
    // count from 2 to 1 and must leave it loaded, the second takes it to 0 and unloads it.
    EXPECT_EQ(CountOf("HAEnvPathInit"), 1);
    TARVHADlClose();
    EXPECT_NE(gHADLHandle, nullptr);
    EXPECT_EQ(CountOf("unload"), 0);
    TARVHADlClose();
    EXPECT_EQ(gHADLHandle, nullptr);
    EXPECT_EQ(gHADLHandleRef, 0);
    EXPECT_EQ(CountOf("unload"), 1);
}

TEST(HaLibrary, FailedInitialisationLeavesNothingLoaded)
{
    InstallLibrary();
    Markers(true);
    setenv("HA_STANDIN_INIT", "-1", 1);
    EXPECT_EQ(TARVHADlInit(), -1);
    EXPECT_EQ(gHADLHandle, nullptr);
    EXPECT_EQ(gHADLHandleRef, 0);
    // The library was opened before its initialisation failed, so it has to be closed again.
    EXPECT_EQ(CountOf("unload"), 1);
    void *fn = nullptr;
    EXPECT_EQ(TARVHADlGetFP("HANodeRoleGet", &fn), -1);
    EXPECT_EQ(CountOf("HAEnvPathInit"), 2);  // tried again, never used
    EXPECT_EQ(CountOf("HANodeRoleGet"), 0);
    EXPECT_EQ(HANodeRoleGetForward(), 0);
    unsetenv("HA_STANDIN_INIT");
    EXPECT_EQ(HANodeRoleGetForward(), 1);
    EXPECT_EQ(gHADLHandle, nullptr);
}

TEST(HaLibrary, MissingFunctionGivesTheFailureValueAndReleasesTheUser)
{
    InstallLibrary("ha_standin_partial");
    Markers(true);
    char buf[16];
    // The library loads and initialises, but the lookup fails. The user taken for the lookup must
    // still be given back, or the library would stay loaded.
    EXPECT_EQ(HAGetHeartbeatIFForward(buf, sizeof buf), -1);
    EXPECT_EQ(gHADLHandle, nullptr);
    EXPECT_EQ(gHADLHandleRef, 0);
    EXPECT_EQ(CountOf("unload"), 1);
}

TEST(HaLibrary, ForwardersPassArgumentsAndResultsThrough)
{
    InstallLibrary();
    Markers(true);
    char heartbeat[16] = "";
    EXPECT_EQ(HAGetHeartbeatIFForward(heartbeat, sizeof heartbeat), 0);
    EXPECT_STREQ(heartbeat, "heartbeat-eth01");
    char drbd[128] = "";
    auto *space = reinterpret_cast<struct _tag_SPACE_INFO_ *>(drbd + 1);  // opaque to both sides
    EXPECT_EQ(TARVDrbdNameGetForward(space, drbd, sizeof drbd), 0);
    EXPECT_EQ(std::string(drbd), std::string(127, 'd'));
    // 1 << 33 does not fit in 32 bits, so a result narrowed on its way would come back as 0.
    EXPECT_EQ(TARVHAGetPartitionSizeForward("/dev/sda", 3), 1ULL << 33);
    setenv("HA_STANDIN_SPACE", "7", 1);
    EXPECT_EQ(TARVHASpaceCreateForward(space, "/dev/vg1/lv"), 7);
    EXPECT_EQ(TARVHASpaceExpandResizeForward(space, "/dev/md2"), 7);
    EXPECT_EQ(TARVHASpaceDeleteForward(space), 7);
    setenv("HA_STANDIN_SEND", "-3", 1);
    EXPECT_EQ(HALogMessageSendForward(1, 3, "text", "alice"), -3);
    EXPECT_EQ(HALogMessageWriteForward(2, 1, "other", "bob"), 0);
    const std::vector<std::string> calls = Calls();
    auto has = [&](const std::string &s) {
        for (const std::string &l : calls)
            if (l.find(s) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("HAGetHeartbeatIF 16"));
    EXPECT_TRUE(has("TARVDrbdNameGet"));
    EXPECT_TRUE(has("TARVHAGetPartitionSize /dev/sda 3"));
    EXPECT_TRUE(has("TARVHASpaceCreate"));
    // The address before the device name varies from run to run, so the two are matched apart.
    EXPECT_TRUE(has(" /dev/vg1/lv"));
    EXPECT_TRUE(has("TARVHASpaceExpandResize"));
    EXPECT_TRUE(has("HALogMessageSend 1 3 text|alice"));
    EXPECT_TRUE(has("HALogMessageWrite 2 1 other|bob"));
    EXPECT_EQ(CountOf("unload"), 8);  // every call loaded and released the library
    unsetenv("HA_STANDIN_SPACE");
    unsetenv("HA_STANDIN_SEND");
}

TEST(HaLibrary, NothingIsLoadedWhileHighAvailabilityIsOff)
{
    InstallLibrary();
    Markers(false);
    const int nice = getpriority(PRIO_PROCESS, 0);
    const int io = IoPriority();
    char buf[128];
    EXPECT_EQ(HAGetHeartbeatIFForward(buf, 16), -1);
    EXPECT_EQ(HALogMessageSendForward(1, 3, "t", "u"), -1);
    EXPECT_EQ(HALogMessageWriteForward(1, 3, "t", "u"), -1);
    EXPECT_EQ(HANodeRoleGetForward(), 0);
    EXPECT_EQ(TARVDrbdNameGetForward(nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(TARVHASpaceCreateForward(nullptr, "/dev/x"), -1);
    EXPECT_EQ(TARVHASpaceDeleteForward(nullptr), -1);
    EXPECT_EQ(TARVHASpaceExpandResizeForward(nullptr, "/dev/x"), -1);
    EXPECT_EQ(TARVHAGetPartitionSizeForward("/dev/sda", 1), 0ULL);
    // -2 tells "switched off" from the -1 of a failed load.
    EXPECT_EQ(TARVHADlInit(), -2);
    // Loading would leave at least an initialisation or unload line, so a missing log shows that
    // the library was not opened.
    EXPECT_FALSE(tarvtest::Exists(kLog));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
    EXPECT_EQ(IoPriority(), io);
}

TEST(HaLibrary, StorageCgiCallsAtRaisedPriorityAndGetsItsOwnBack)
{
    Markers(true);
    // The partial library takes the path where the function is missing, on which the priority must
    // be put back too.
    for (const char *variant : {"ha_standin", "ha_standin_partial"}) {
        SCOPED_TRACE(variant);
        InstallLibrary(variant);
        tarvtest::RemoveAll(kLog);
        const int rc = InChild("storagehandler.", [] {
            // Starting at 5 and not the default 0 shows that the caller's own value comes back,
            // not a fixed one.
            setpriority(PRIO_PROCESS, 0, 5);
            const int nice = getpriority(PRIO_PROCESS, 0);
            const int io = IoPriority();
            char buf[16];
            HAGetHeartbeatIFForward(buf, sizeof buf);
            return getpriority(PRIO_PROCESS, 0) == nice && IoPriority() == io ? 0 : 1;
        });
        EXPECT_EQ(rc, 0);
        // The library's own initialisation ran at the raised priority too.
        EXPECT_EQ(CountOf("nice=-15 ioprio=8192 HAEnvPathInit"), 1);
        EXPECT_EQ(CountOf("nice=-15 ioprio=8192 HAGetHeartbeatIF"), std::string(variant) == "ha_standin" ? 1 : 0);
    }
}

}  // namespace
