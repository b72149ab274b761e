#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../space/space_fixture.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/flashcache.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv/virtual_space_implement.h"
#include "tarv_test.h"

// The library is opened never to be unloaded, so its own code cannot tell a close: the
// opens and closes of this process are counted here, on their way to the real ones.
namespace {
// Rises only for a successful open of the flash-cache library; other libraries are passed through
// uncounted.
int gOpens = 0;
// Rises for a close of any handle, because a handle does not tell its path. Comparing it with
// gOpens therefore works only over a stretch where both were zeroed first and nothing else is
// closed.
int gCloses = 0;
}  // namespace

// Defined with C linkage under the libc name, so that calls bound by the dynamic linker come here
// first. The caller gets the real handle back unchanged.
extern "C" void *dlopen(const char *file, int mode)
{
    using Fn = void *(*)(const char *, int);
    // RTLD_NEXT looks past this object for the following definition; an ordinary lookup could find
    // this very function and recurse without end. The static keeps the address after the first
    // call.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlopen"));
    void *h = real(file, mode);
    // A null file is a legal argument that asks for the main program, so it has to be ruled out
    // before strcmp. A failed open owes no close and is not counted.
    if (h != nullptr && file != nullptr && strcmp(file, FLASHCACHE_LIB_PATH) == 0)
        ++gOpens;
    return h;
}

// Counts before handing on, so a close that returns an error is counted as well.
extern "C" int dlclose(void *handle)
{
    using Fn = int (*)(void *);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlclose"));
    ++gCloses;
    return real(handle);
}

namespace {

using tarvtest::WriteFile;

// Unsigned 64-bit, so that products such as 100 * kGiB do not overflow an int.
constexpr uint64_t kGiB = 1ull << 30;
constexpr char kLog[] = "/tmp/flashcache_standin.log";
// One configuration a line, fields split by a bar: cache UUID, SSD device, RAID UUID of the cached
// space, cached device, reference path, state.
constexpr char kConfs[] = "/tmp/flashcache_standin.conf";

// Gives the recorded calls, oldest first and without their newlines. A log that does not exist
// reads as no calls, which is what lets tests unlink it to start afresh.
std::vector<std::string> LibCalls()
{
    std::vector<std::string> lines;
    const std::string text = tarvtest::Exists(kLog) ? tarvtest::ReadFile(kLog) : "";
    // For "a\nb\n" the starts are 0 and 2, then 4, which equals the size and ends the loop, so the
    // last newline adds no empty entry.
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// Puts a made-up memory size in front of the code under test by bind-mounting a file over
// /proc/meminfo, which needs the right to mount. A failed ASSERT here leaves only this helper; the
// calling test goes on with its failure recorded.
void MemInfo(uint64_t totalKiB)
{
    WriteFile("/tmp/meminfo.fixture", "MemTotal:       " + std::to_string(totalKiB) + " kB\nMemFree:        " +
                                          std::to_string(totalKiB) + " kB\nBuffers:        0 kB\nCached:         0 kB\n");
    // Takes off the mount of an earlier call so that mounts do not pile up. The result is ignored
    // because there is nothing to unmount the first time.
    umount2("/proc/meminfo", MNT_DETACH);
    ASSERT_EQ(mount("/tmp/meminfo.fixture", "/proc/meminfo", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
}

// Supplies a volume at /volume2 on /dev/md4. The tests' configurations are matched against that
// reference path, so a test changes szRefPath to get a space that has none.
class FcacheRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library is copied anew for each test, so a test may overwrite it without touching
        // the next one.
        WriteFile(FLASHCACHE_LIB_PATH,
                  tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_flashcache_standin.so"), 0755);
        space_ = TARVSpaceInfoAlloc();
        space_->spaceType = SPACE_TYPE_VOLUME;
        snprintf(space_->szRefPath, sizeof(space_->szRefPath), "/volume2");
        snprintf(space_->szDevPath, sizeof(space_->szDevPath), "/dev/md4");
        snprintf(space_->szPoolPath, sizeof(space_->szPoolPath), "/dev/md4");
        // Later searches of the syslog must match only what this test caused.
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVSpaceInfoListFree(space_); }

    // Owned by the fixture; the input structures in the tests merely point at it.
    SPACE_INFO *space_ = nullptr;
};

// The creating flag, not the action, lets a volume or LUN through without a configuration: the
// same create action gives 1 with the flag and 0 without. Delete needs no configuration, and a
// pool is refused even with both.
TEST_F(FcacheRow, WhichSpacesAndActionsTheCacheSupports)
{
    // Stays zeroed; the cases need a configuration that is present, not one with particular
    // contents.
    FLASHCACHE_CONF conf{};
    struct Case {
        const char *name;
        int spaceType;
        void *conf;
        int action;
        int creating;
        int expected;
    };
    for (const Case &c : {
             Case{"creating", SPACE_TYPE_VOLUME, nullptr, VSPACE_ACTION_CREATE, 1, 1},
             Case{"a LUN", SPACE_TYPE_ISCSI_LUN, nullptr, VSPACE_ACTION_CREATE, 1, 1},
             Case{"create without a configuration", SPACE_TYPE_VOLUME, nullptr, VSPACE_ACTION_CREATE, 0, 0},
             Case{"load without a configuration", SPACE_TYPE_VOLUME, nullptr, VSPACE_ACTION_LOAD, 0, 0},
             Case{"action 4 without a configuration", SPACE_TYPE_VOLUME, nullptr, 4, 0, 0},
             Case{"load with a configuration", SPACE_TYPE_VOLUME, &conf, VSPACE_ACTION_LOAD, 0, 1},
             Case{"delete", SPACE_TYPE_VOLUME, nullptr, VSPACE_ACTION_DELETE, 0, 1},
             Case{"a pool", SPACE_TYPE_STORAGE_POOL, &conf, VSPACE_ACTION_CREATE, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        VSPACE_SUPPORT_INPUT in{c.spaceType, c.conf, c.action, c.creating};
        EXPECT_EQ(FlashCache_IsSupportSpace(&in), c.expected);
    }
    EXPECT_EQ(FlashCache_IsSupportSpace(nullptr), 0);
}

// The largest size is the smallest of several limits, given in KB: the devices, the library's
// evaluation of the memory, and max_cache_gb. With devices of 100 and 50 GiB and an evaluation of
// 20 GiB the answer is 20971520; max_cache_gb of 10 lowers it to 10 * 1024 * 1024 = 10485760. If
// the evaluation fails, the 50 GiB device decides, giving 52428800.
TEST_F(FcacheRow, LargestCacheSize)
{
    tarvtest::LoopDevice cached(100 * kGiB, "/dev/md4");
    tarvtest::LoopDevice ssd(50 * kGiB, "/dev/md5");
    // The argument is in KiB: 8 << 20 is 8388608 kB, or 8 GiB.
    MemInfo(8ull << 20);
    struct Case {
        const char *name;
        const char *defaults;
        uint64_t supported;  // the library's answer for the memory, bytes
        const char *fail;    // the library call that fails
        uint64_t expected;   // KB
    };
    for (const Case &c : {
             Case{"the evaluation limits", "", 20 * kGiB, "", 20 * kGiB / 1024},
             Case{"max_cache_gb limits", "max_cache_gb=\"10\"\n", 20 * kGiB, "", 10485760},
             Case{"a failing evaluation leaves the device limit", "", 20 * kGiB, "CountByMemSize", 50 * kGiB / 1024},
             Case{"nothing usable", "", 0, "", 0},
         }) {
        SCOPED_TRACE(c.name);
        WriteFile(TLIB_INFO_DEFAULTS_CONF, c.defaults);
        setenv("FC_STANDIN_SUPPORTED", std::to_string(c.supported).c_str(), 1);
        setenv("FC_STANDIN_IN_USE", "0", 1);
        setenv("FC_STANDIN_FAIL", c.fail, 1);
        EXPECT_EQ(FlashCache_MaxSizeGet("/dev/md5", "/dev/md4"), c.expected);
    }
    unsetenv("FC_STANDIN_FAIL");
    EXPECT_EQ(FlashCache_MaxSizeGet("/dev/none", "/dev/md4"), 0u);
}

// A missing configuration is a success that does nothing: the library is not even opened and the
// output stays as it was. A missing input is an error with its own code.
TEST_F(FcacheRow, CreateWithoutAConfigurationMakesNothing)
{
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/md4", space_, nullptr};
    gOpens = 0;
    EXPECT_EQ(FlashCache_Create(&in, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(gOpens, 0);
    EXPECT_TRUE(LibCalls().empty());
    // Cleared so that the code checked below can only come from the call with the null input.
    TLIBCErrSetCode(0);
    EXPECT_EQ(FlashCache_Create(nullptr, out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// With two caches, a change of one volume edits that volume's configuration only.
TEST_F(FcacheRow, ChangeEditsTheSpacesOwnConfiguration)
{
    // Only the second line carries the fixture's /volume2; the first is there to show that another
    // volume's cache is left alone.
    WriteFile(kConfs, "ssd-a|/dev/md5|raid-1|/dev/md3|/volume1|1\nssd-b|/dev/md6|raid-2|/dev/md4|/volume2|1\n");
    VSPACE_CHANGE_INPUT in{VSPACE_CHANGE_REFERENCE, space_, nullptr, nullptr, "/volume9"};
    gOpens = gCloses = 0;
    ASSERT_EQ(FlashCache_Change(&in), 0);
    const auto calls = LibCalls();
    // Comparing the whole list also proves what did not happen: no call names ssd-a. In the
    // ConfigSet line just the reference path differs from the stored configuration, /volume9 in
    // place of /volume2.
    EXPECT_EQ(calls, (std::vector<std::string>{"ConfigGet NULL", "ConfSearch 5 /volume2",
                                               "ConfigSet ssd-b /dev/md6 raid-2 /dev/md4 /volume9 1 (null) 0",
                                               "ConfigFree"}));
    EXPECT_EQ(gCloses, gOpens);
    // Without this, a change that never opened the library would pass the comparison above as 0 ==
    // 0.
    EXPECT_GT(gOpens, 0);

    // Neither bit: nothing to follow, the library untouched.
    unlink(kLog);
    VSPACE_CHANGE_INPUT other{0x4, space_, nullptr, nullptr, nullptr};
    EXPECT_EQ(FlashCache_Change(&other), 0);
    EXPECT_TRUE(LibCalls().empty());

    // A space without a configuration has nothing to change.
    snprintf(space_->szRefPath, sizeof(space_->szRefPath), "/volume7");
    // The input still points at the same record, so it now searches for /volume7. The log needs no
    // unlink, as the change before it recorded nothing.
    EXPECT_EQ(FlashCache_Change(&in), 0);
    EXPECT_EQ(LibCalls(), (std::vector<std::string>{"ConfigGet NULL", "ConfSearch 5 /volume7", "ConfigFree"}));
}

// Follows a new RAID UUID: the configuration is stored with the new one first, and the entry under
// the old one is deleted after that.
TEST_F(FcacheRow, ChangeOfTheRaidUuidMovesTheConfiguration)
{
    WriteFile(kConfs, "ssd-b|/dev/md6|raid-old|/dev/md4|/volume2|1\n");
    VSPACE_CHANGE_INPUT in{VSPACE_CHANGE_RAID_UUID, space_, "raid-old", "raid-new", nullptr};
    ASSERT_EQ(FlashCache_Change(&in), 0);
    const auto calls = LibCalls();
    // Guards the indexing below. The first two calls are not compared here, and further calls
    // after the delete are allowed.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[2], "ConfigSet ssd-b /dev/md6 raid-new /dev/md4 /volume2 1 (null) 0");
    EXPECT_EQ(calls[3], "ConfigDelete 2 raid-old");

    unlink(kLog);
    // Without the old UUID the change cannot tell which entry to move, so it fails; the message
    // shows a null UUID as nothing at all.
    VSPACE_CHANGE_INPUT missing{VSPACE_CHANGE_RAID_UUID, space_, nullptr, "raid-new", nullptr};
    EXPECT_EQ(FlashCache_Change(&missing), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("please provide RAID UUID (old: , new: raid-new)"));
}

// A change that lacks what its flags ask for is refused before the space's configuration
// is looked for, whether the space has one or not.
TEST_F(FcacheRow, ChangeRefusesMissingArgumentsFirst)
{
    WriteFile(kConfs, "ssd-b|/dev/md6|raid-2|/dev/md4|/volume2|1\n");
    struct Case {
        const char *name;
        // /volume2 has a configuration in the file above and /volume7 has none; the refusal must
        // be the same for both.
        const char *refPath;
        int flags;
        const char *oldUuid, *newUuid, *newRef;
        const char *log;
    };
    for (const Case &c : {
             Case{"no new reference, with a configuration", "/volume2", VSPACE_CHANGE_REFERENCE, nullptr, nullptr,
                  nullptr, "bad parameters, please provide szNewReferencePath"},
             Case{"no new reference, without a configuration", "/volume7", VSPACE_CHANGE_REFERENCE, nullptr, nullptr,
                  nullptr, "bad parameters, please provide szNewReferencePath"},
             Case{"no old UUID, without a configuration", "/volume7", VSPACE_CHANGE_RAID_UUID, nullptr, "raid-new",
                  nullptr, "bad parameters, please provide RAID UUID (old: , new: raid-new)"},
             Case{"no new UUID, without a configuration", "/volume7", VSPACE_CHANGE_RAID_UUID, "raid-2", nullptr,
                  nullptr, "bad parameters, please provide RAID UUID (old: raid-2, new: )"},
         }) {
        SCOPED_TRACE(c.name);
        snprintf(space_->szRefPath, sizeof(space_->szRefPath), "%s", c.refPath);
        unlink(kLog);
        tarvtest::SyslogClear();
        VSPACE_CHANGE_INPUT in{c.flags, space_, c.oldUuid, c.newUuid, c.newRef};
        EXPECT_EQ(FlashCache_Change(&in), -1);
        EXPECT_TRUE(tarvtest::SyslogContains(c.log));
        // rfind with position 0 matches only at the start of the line, so this forbids a stored
        // configuration while letting other library calls pass.
        for (const std::string &call : LibCalls())
            EXPECT_NE(call.rfind("ConfigSet", 0), 0u) << call;
    }
}

// A search returns 1 and points the caller at the match, or returns 0 and leaves the pointer
// alone. The match is read before the list is freed. The second configuration has state 0 and is
// found all the same, so the search does not depend on the state.
TEST_F(FcacheRow, ConfigurationOfASpace)
{
    WriteFile(kConfs, "ssd-a|/dev/md5|raid-1|/dev/md3|/volume1|1\nssd-b|/dev/md6|raid-2|/dev/md4|/volume2|0\n");
    void *list = FlashCache_ConfGet();
    ASSERT_NE(list, nullptr);
    VSPACE_CONF_SEARCH_INPUT in{space_, list};
    void *conf = nullptr;
    ASSERT_EQ(FlashCache_ConfSearch(&in, &conf), 1);
    EXPECT_STREQ(static_cast<FLASHCACHE_CONF *>(conf)->szUUID, "ssd-b");
    snprintf(space_->szRefPath, sizeof(space_->szRefPath), "/volume3");
    // Reset so that the null check below shows that a failed search writes nothing.
    conf = nullptr;
    EXPECT_EQ(FlashCache_ConfSearch(&in, &conf), 0);
    EXPECT_EQ(conf, nullptr);
    EXPECT_EQ(FlashCache_ConfFree(list), 0);
    EXPECT_EQ(FlashCache_Spare(), 1);
}

// Loading over the SSD-cache space of the configuration: its disks' places and the state
// of its array are stored first; a crashed cache is then neither loaded nor created.
class FcacheLoad : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        WriteFile(FLASHCACHE_LIB_PATH,
                  tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_flashcache_standin.so"), 0755);
        Base();
        // Array, map and configuration have to agree: the map describes /dev/md5 with the UUID
        // md5-uuid and the reference /volume2, and conf_ below repeats these values so that the
        // load can find the SSD-cache space.
        spacetest::AddArray("md5", 0, {"sda3"});
        spacetest::WriteMap(spacetest::MapSpace("/dev/md5", SPACE_MAP_REF_SSDCACHE ":/volume2",
                                                spacetest::MapRaid("/dev/md5", "md5-uuid", "raid0")));
        space_ = TARVSpaceInfoAlloc();
        space_->spaceType = SPACE_TYPE_VOLUME;
        snprintf(space_->szRefPath, sizeof(space_->szRefPath), "/volume2");
        snprintf(space_->szDevPath, sizeof(space_->szDevPath), "/dev/md4");
        // The strings are allocated with strdup because TearDown releases them with free; a
        // literal here would break it.
        conf_.szUUID = strdup("md5-uuid");
        conf_.szSSDDev = strdup("/dev/md5");
        conf_.szCachedDev = strdup("/dev/md4");
        conf_.szRefPath = strdup("/volume2");
        // State 1 makes a load go to the library's Load; a test sets it to 0 to get Create
        // instead.
        conf_.state = 1;
        unlink(kLog);
    }
    // szDiskLocations is freed too, as a load fills it in. In tests where it stays null, free does
    // nothing. The base class is torn down last, after the fixture's own data is gone.
    void TearDown() override
    {
        for (char *p : {conf_.szUUID, conf_.szSSDDev, conf_.szCachedDev, conf_.szRefPath, conf_.szDiskLocations})
            free(p);
        TARVSpaceInfoListFree(space_);
        SpaceAppliance::TearDown();
    }

    // Joins the syslog into one text, to be printed when an expectation fails.
    static std::string Logged()
    {
        std::string all;
        for (const auto &m : tarvtest::SyslogMessages())
            all += m + "\n";
        return all;
    }

    SPACE_INFO *space_ = nullptr;
    FLASHCACHE_CONF conf_{};
};

TEST_F(FcacheLoad, CrashedCacheIsStoredButNotLoaded)
{
    // RAID 0 has no redundancy, so one missing member out of two means the array is lost, not
    // merely degraded.
    spacetest::AddArray("md5", 0, {"sda3"}, 2);  // a RAID 0 short of a member
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/md4", space_, &conf_};
    EXPECT_EQ(FlashCache_Load(&in, out), -1) << Logged();
    EXPECT_EQ(conf_.isRaidNotCrashed, 0);
    // Has to be an ASSERT, since the expected line below is built from this pointer and a null
    // would be undefined behaviour.
    ASSERT_NE(conf_.szDiskLocations, nullptr);
    const auto calls = LibCalls();
    // A single call means that the configuration was stored and neither Load nor Create followed.
    // The (null) in it is the RAID UUID, which the fixture leaves unset.
    ASSERT_EQ(calls.size(), 1u) << calls.size();
    EXPECT_EQ(calls[0], std::string("ConfigSet md5-uuid /dev/md5 (null) /dev/md4 /volume2 1 ") + conf_.szDiskLocations +
                            " 0");
    EXPECT_TRUE(tarvtest::SyslogContains("SSD cache crashed, skip loading"));
    EXPECT_STREQ(out, "");
}

TEST_F(FcacheLoad, LoadedCacheGivesItsDevice)
{
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/md4", space_, &conf_};
    ASSERT_EQ(FlashCache_Load(&in, out), 0) << Logged();
    EXPECT_EQ(conf_.isRaidNotCrashed, 1);
    const auto calls = LibCalls();
    // The first call is the store of the configuration, which the crashed case checks in full; the
    // load comes second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "Load /dev/md5 /dev/md4 128");
    EXPECT_STREQ(out, "/dev/mapper/cachedev1");

    // Turns the UUID into xd5-uuid, which no space in the map has, so the same input now fails
    // although the devices are unchanged.
    conf_.szUUID[0] = 'x';
    TLIBCErrSetCode(0);
    EXPECT_EQ(FlashCache_Load(&in, out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL);
}

// A library that lacks the setter fails the load before anything is loaded, and the line
// names the error record of the failed lookup.
TEST_F(FcacheLoad, ALibraryWithoutTheSetterFailsTheLoad)
{
    WriteFile(FLASHCACHE_LIB_PATH,
              tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_flashcache_standin_noset.so"), 0755);
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/md4", space_, &conf_};
    EXPECT_EQ(FlashCache_Load(&in, out), -1);
    char line[160];
    // Builds only the start of the message: it stops at the colon after the source file name, so
    // the line number there may change freely.
    snprintf(line, sizeof(line), "Failed to dlopen [TARVFlashCacheConfigSet] of [%s]. [0x%04X space_internal_lib.cpp:",
             FLASHCACHE_LIB_PATH, TLIB_ERR_SYSTEM);
    EXPECT_TRUE(tarvtest::SyslogContains(line)) << Logged();
    EXPECT_TRUE(LibCalls().empty());
    EXPECT_STREQ(out, "");
}

// Deleting a cache: the steps in order, each only once, and the statistics and the
// library given back on every path.
TEST_F(FcacheLoad, DeleteTakesTheCacheDownInOrder)
{
    setenv("FC_STANDIN_STAT", "1", 1);
    setenv("FC_STANDIN_SSD", "/dev/md55", 1);
    VSPACE_DELETE_INPUT in{"/dev/mapper/cachedev1", space_, "/dev/md4"};
    struct Case {
        const char *name;
        const char *destroy;
        const char *fail;
        int result;
        std::vector<std::string> calls;
    };
    // To destroy a cache, sysctls are set before the unload and the SSD is wiped after it; a cache
    // to keep skips both. When the unload fails, Destroy and ConfigDelete are not reached, so the
    // configuration survives, yet StatFree still runs.
    for (const Case &c : {
             Case{"a cache to destroy", "1", "", 0,
                  {"StatGet 6 0 0 /dev/mapper/cachedev1", "DoSysctls 4 0 /dev/md55 /dev/md4", "Unload /dev/mapper/cachedev1",
                   "Destroy /dev/md55", "ConfigDelete 5 /volume2", "StatFree"}},
             Case{"a cache to keep", "0", "", 0,
                  {"StatGet 6 0 0 /dev/mapper/cachedev1", "Unload /dev/mapper/cachedev1", "ConfigDelete 5 /volume2",
                   "StatFree"}},
             Case{"a failing unload", "1", "Unload", -1,
                  {"StatGet 6 0 0 /dev/mapper/cachedev1", "DoSysctls 4 0 /dev/md55 /dev/md4", "Unload /dev/mapper/cachedev1",
                   "StatFree"}},
         }) {
        SCOPED_TRACE(c.name);
        unlink(kLog);
        setenv("FC_STANDIN_DESTROY", c.destroy, 1);
        setenv("FC_STANDIN_FAIL", c.fail, 1);
        gOpens = gCloses = 0;
        EXPECT_EQ(FlashCache_Delete(&in), c.result) << Logged();
        EXPECT_EQ(LibCalls(), c.calls);
        EXPECT_EQ(gCloses, gOpens);
    }
    unsetenv("FC_STANDIN_FAIL");
    // With no statistics to be had the delete fails before it changes anything, but what StatGet
    // was asked for is still given back.
    setenv("FC_STANDIN_STAT", "0", 1);
    unlink(kLog);
    EXPECT_EQ(FlashCache_Delete(&in), -1);
    EXPECT_EQ(LibCalls(), (std::vector<std::string>{"StatGet 6 0 0 /dev/mapper/cachedev1", "StatFree"}));
    unsetenv("FC_STANDIN_STAT");
    unsetenv("FC_STANDIN_DESTROY");
    unsetenv("FC_STANDIN_SSD");
}

// A cache not loaded before is created on the SSD-cache space's device, as large as the
// smaller device allows.
TEST_F(FcacheLoad, UnloadedCacheIsCreatedOnTheSsdSpace)
{
    tarvtest::LoopDevice cached(100ull << 20, "/dev/md4");
    tarvtest::LoopDevice ssd(50ull << 20, "/dev/md5");
    MemInfo(8ull << 20);
    setenv("FC_STANDIN_SUPPORTED", std::to_string(20 * kGiB).c_str(), 1);
    setenv("FC_STANDIN_IN_USE", "0", 1);
    setenv("FC_STANDIN_DEV", "/dev/mapper/cachedev2", 1);
    conf_.state = 0;
    // An arbitrary mark that must turn up in the Create line, showing that the creation arguments
    // are passed through.
    conf_.createArgs[0] = 7;
    char out[VSPACE_DEV_LEN] = "";
    VSPACE_LOAD_INPUT in{"/dev/md4", space_, &conf_};
    ASSERT_EQ(FlashCache_Load(&in, out), 0) << Logged();
    std::vector<std::string> calls;
    // Drops the queries made while working out the size, whose number is not the point here, and
    // keeps the store of the configuration and the creation.
    for (const auto &c : LibCalls())
        if (c.rfind("CountByMemSize", 0) != 0 && c.rfind("CacheSizeGet", 0) != 0)
            calls.push_back(c);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "Create /dev/md5 /dev/md4 0 51200 0 7 0 0 128");
    EXPECT_STREQ(out, "/dev/mapper/cachedev2");
    unsetenv("FC_STANDIN_DEV");
}

// A new RAID UUID of the cached space is written into the SSD disks' block, which names
// the space it caches.
TEST_F(FcacheLoad, RaidUuidChangeRewritesTheSsdBlock)
{
    // The fixture's md5 has sda3 as its member, so /dev/sda is the disk whose block has to change;
    // a loop device lets the block be really written and read.
    tarvtest::LoopDevice disk(1ull << 20, "/dev/sda");
    TARV_BLOCK *b = TARVSpaceBlockAlloc();
    TARVSpaceBlockReset(b);
    strcpy(b->szMagic, TARV_BLOCK_MAGIC);
    b->spaceType = SPACE_TYPE_SSD_CACHE;
    // In an SSD-cache block this field holds the RAID UUID of the cached space, while pRaidUUIDs
    // holds that of the cache's own array. Only the former may change.
    snprintf(b->szSpacePath, sizeof(b->szSpacePath), "raid-old");
    TLIBCSzListPush(&b->pRaidUUIDs, "md5-uuid");
    TLIBSZLIST *disks = TLIBCSzListAlloc(512);
    TLIBCSzListPush(&disks, "/dev/sda");
    ASSERT_EQ(TARVSpaceDiskBlockSet(disks, b), 0);
    TLIBCSzListFree(disks);
    WriteFile(VSPACE_LAYER_FILE, "u-4=\"SPACE:/dev/md4,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume2\"\n");
    WriteFile(kConfs, "md5-uuid|/dev/md5|raid-old|/dev/md4|/volume2|1\n");
    setenv("FC_STANDIN_SSD", "/dev/md5", 1);

    VSPACE_CHANGE_INPUT in{VSPACE_CHANGE_RAID_UUID, space_, "raid-old", "raid-new", nullptr};
    ASSERT_EQ(FlashCache_Change(&in), 0) << Logged();
    // Reads the block back from the disk into the same structure, so the value checked is the
    // stored one and not what was filled in above.
    ASSERT_EQ(TARVSpaceDiskBlockGet("/dev/sda", b), 1);
    EXPECT_STREQ(b->szSpacePath, "raid-new") << Logged();
    TARVSpaceBlockFree(b);
    unsetenv("FC_STANDIN_SSD");
}

}  // namespace
