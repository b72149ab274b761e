#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../partition/sfdisk_standin.h"
#include "../raid/md_fake.h"
#include "../raid/mdadm_standin.h"
#include "planted.h"
#include "space_fixture.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/flashcache.h"
#include "tarv/space.h"
#include "tarv/space_ssd_cache.h"
#include "tarv_test.h"

// The library is opened never to be unloaded, so its own code cannot tell a close: the
// opens and closes of this process are counted here, on their way to the real ones.
namespace {
// Only successful opens of the flashcache library are counted, but closes of any handle are. The
// two can be compared only if they are reset right before the tested call and nothing else is
// closed meanwhile.
int gOpens = 0;
int gCloses = 0;
}  // namespace

// A definition in the program is found before the C library's own. RTLD_NEXT then looks up the
// next one in search order, which is the real function, and the static keeps it for later calls.
extern "C" void *dlopen(const char *file, int mode)
{
    using Fn = void *(*)(const char *, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlopen"));
    void *h = real(file, mode);
    // A null name asks for the program itself, so it must be ruled out before the comparison.
    if (h != nullptr && file != nullptr && strcmp(file, FLASHCACHE_LIB_PATH) == 0)
        ++gOpens;
    return h;
}

extern "C" int dlclose(void *handle)
{
    using Fn = int (*)(void *);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlclose"));
    // Counted before the call, whatever the real function returns.
    ++gCloses;
    return real(handle);
}

namespace {

constexpr uint64_t kGiB = 1ULL << 30;
const char kLog[] = "/tmp/flashcache_standin.log";

void InstallLibrary(const char *variant = "flashcache_standin")
{
    tarvtest::WriteFile(FLASHCACHE_LIB_PATH,
                        tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_" + variant + ".so"), 0755);
}

// Binds a made-up file over /proc/meminfo, so that the code under test reads chosen amounts of
// memory, in KiB.
void MemInfo(uint64_t totalKiB, uint64_t freeKiB, uint64_t buffersKiB = 0, uint64_t cachedKiB = 0)
{
    tarvtest::WriteFile("/tmp/meminfo.fixture", "MemTotal:       " + std::to_string(totalKiB) +
                                                    " kB\nMemFree:        " + std::to_string(freeKiB) +
                                                    " kB\nBuffers:        " + std::to_string(buffersKiB) +
                                                    " kB\nCached:         " + std::to_string(cachedKiB) + " kB\n");
    // Takes the mount of an earlier call away, so that mounts do not pile up. On the first call
    // there is none, and that failure is ignored.
    umount2("/proc/meminfo", MNT_DETACH);
    ASSERT_EQ(mount("/tmp/meminfo.fixture", "/proc/meminfo", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
}

std::vector<std::string> LibCalls()
{
    std::vector<std::string> lines;
    if (!tarvtest::Exists(kLog))
        return lines;
    const std::string text = tarvtest::ReadFile(kLog);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

TEST(SsdCacheSize, EvaluatesWhatTheMemoryAllows)
{
    // 8388608 KiB are 8 GiB, which the library is told in bytes.
    constexpr uint64_t k8GiBKiB = 8ULL << 20;
    constexpr uint64_t kTens = 8388600;  // KiB: a tenth of it is a whole number of KiB
    // The memory passed to the library is the total divided by the factor: 8 GiB by the default of
    // 4 gives 2147483648 bytes, by 8 gives 1073741824. The size is what is supported less what is
    // in use, as in 12 - 1 = 11 GiB. Too little free memory, or a size below the minimum, is no
    // error: the result is still 0, with size and offer both 0. The last row guards the unsigned
    // subtraction, since 20 - 30 must not wrap round to a huge size.
    struct Case {
        const char *what;
        std::string conf;              // "/etc/tarvinfo.conf"
        uint64_t totalKiB, freeKiB;
        uint64_t supported, inUse;     // the library's answers, bytes
        const char *library;           // nullptr: no library
        int result;
        uint64_t size;
        int offer;
        const char *countCall;         // what the library received, when given
    } cases[] = {
        {"defaults", "", k8GiBKiB, k8GiBKiB, 20 * kGiB, 0, "flashcache_standin", 0, 20 * kGiB, 1,
         "CountByMemSize 2147483648 4096 0 0"},
        {"free memory exactly a tenth", "", kTens, kTens / 10, 20 * kGiB, 0, "flashcache_standin", 0, 20 * kGiB, 1, nullptr},
        {"one KiB less", "", kTens, kTens / 10 - 1, 20 * kGiB, 0, "flashcache_standin", 0, 0, 0, nullptr},
        {"minimum of 20 GiB", "min_cache_size_gb=\"20\"\n", k8GiBKiB, k8GiBKiB, 15 * kGiB, 0, "flashcache_standin", 0, 0, 0,
         nullptr},
        {"9 GiB below the default minimum", "", k8GiBKiB, k8GiBKiB, 9 * kGiB, 0, "flashcache_standin", 0, 0, 0, nullptr},
        {"11 GiB above it", "", k8GiBKiB, k8GiBKiB, 12 * kGiB, 1 * kGiB, "flashcache_standin", 0, 11 * kGiB, 1, nullptr},
        {"factor 0 takes the default", "mem_for_cache_factor=\"0\"\n", k8GiBKiB, k8GiBKiB, 20 * kGiB, 0, "flashcache_standin", 0,
         20 * kGiB, 1, "CountByMemSize 2147483648 4096 0 0"},
        {"factor -2 takes the default", "mem_for_cache_factor=\"-2\"\n", k8GiBKiB, k8GiBKiB, 20 * kGiB, 0,
         "flashcache_standin", 0, 20 * kGiB, 1, "CountByMemSize 2147483648 4096 0 0"},
        {"factor 8", "mem_for_cache_factor=\"8\"\n", k8GiBKiB, k8GiBKiB, 20 * kGiB, 0, "flashcache_standin", 0, 20 * kGiB, 1,
         "CountByMemSize 1073741824 4096 0 0"},
        {"in use above supported", "", k8GiBKiB, k8GiBKiB, 20 * kGiB, 30 * kGiB, "flashcache_standin", 0, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written for each row, empty ones included, so that no setting of the row before stays in
        // force.
        tarvtest::WriteFile(TLIB_INFO_CONF, c.conf);
        MemInfo(c.totalKiB, c.freeKiB);
        tarvtest::RemoveAll(kLog);
        tarvtest::RemoveAll(FLASHCACHE_LIB_PATH);
        if (c.library != nullptr)
            InstallLibrary(c.library);
        setenv("FC_STANDIN_SUPPORTED", std::to_string(c.supported).c_str(), 1);
        setenv("FC_STANDIN_IN_USE", std::to_string(c.inUse).c_str(), 1);
        tarvtest::SyslogClear();
        gOpens = gCloses = 0;
        // No row expects 77, so an output the call failed to write is noticed.
        uint64_t size = 77;
        int offer = 77;
        EXPECT_EQ(TARVSpaceSSDCacheSizeEvaluate(&size, &offer), c.result);
        if (c.result == 0) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(offer, c.offer);
        }
        // Only the first logged call is compared: the amount of memory handed over shows which
        // factor was used.
        if (c.countCall != nullptr) {
            ASSERT_FALSE(LibCalls().empty());
            EXPECT_EQ(LibCalls()[0], c.countCall);
        }
        // Every library opened was closed again.
        EXPECT_EQ(gCloses, gOpens);
    }
    EXPECT_EQ(TARVSpaceSSDCacheSizeEvaluate(nullptr, nullptr), -1);
}

// The library is never unloaded, so each of these runs in a process of its own.
void ExpectNoEvaluation(const char *variant, const char *logged)
{
    // With all of 8 GiB free and 20 GiB supported, only the library can be the reason for a
    // failure. A null variant installs none.
    MemInfo(8ULL << 20, 8ULL << 20);
    if (variant != nullptr)
        InstallLibrary(variant);
    setenv("FC_STANDIN_SUPPORTED", std::to_string(20 * kGiB).c_str(), 1);
    gOpens = gCloses = 0;
    uint64_t size = 0;
    int offer = 0;
    EXPECT_EQ(TARVSpaceSSDCacheSizeEvaluate(&size, &offer), -1);
    EXPECT_TRUE(tarvtest::SyslogContains(logged));
    // Holds for both uses: a library that opened but lacks a symbol is closed again, and one that
    // never opened is not closed.
    EXPECT_EQ(gCloses, gOpens);
}

TEST(SsdCacheSize, ALibraryWithoutTheSizeInUseFails)
{
    // The message names the second function, so the first was found in this variant. Without a
    // library the message names the first.
    ExpectNoEvaluation("flashcache_standin_partial",
                       "Failed to dlopen [TARVFlashCacheCacheSizeGet] of [/lib/libtarvflashcache.so]");
}

TEST(SsdCacheSize, NoLibraryFails)
{
    ExpectNoEvaluation(nullptr, "Failed to dlopen [TARVFlashCacheCountByMemSize] of [/lib/libtarvflashcache.so]");
}

TEST(SsdCacheLoader, StoresTheHandleOnlyForAFoundSymbol)
{
    InstallLibrary();
    void *h = nullptr;
    // The library opens, but the symbol is missing. The handle must stay null, or a caller would
    // keep one for a lookup that failed.
    EXPECT_EQ(SpaceLibSymbolGet(&h, FLASHCACHE_LIB_PATH, "NoSuchSymbol"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
    EXPECT_EQ(h, nullptr);
    // Reset here so that the failed lookup above does not count.
    gOpens = gCloses = 0;
    ASSERT_NE(SpaceLibSymbolGet(&h, FLASHCACHE_LIB_PATH, "TARVFlashCacheStatGet"), nullptr);
    ASSERT_NE(h, nullptr);
    // The stored handle serves the next lookup: no path needed, nothing opened.
    EXPECT_NE(SpaceLibSymbolGet(&h, nullptr, "TARVFlashCacheStatFree"), nullptr);
    EXPECT_EQ(gOpens, 1);
    // Two lookups shared one handle, so one close is enough.
    SpaceLibClose(h);
    EXPECT_EQ(gCloses, 1);

    void *none = nullptr;
    // Without a stored handle a path is needed, and its absence is a bad parameter. A path that
    // cannot be opened gives a different code.
    EXPECT_EQ(SpaceLibSymbolGet(&none, nullptr, "TARVFlashCacheStatGet"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(SpaceLibSymbolGet(&none, "/lib/nosuch.so", "TARVFlashCacheStatGet"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // There is nothing to compare here; the call only has to return when given null.
    SpaceLibClose(nullptr);
}

TEST(SpaceTmpFolder, MadeWithItsModeAndTheMaskLeftAlone)
{
    tarvtest::RemoveAll(SPACE_TMP_DIR);
    // Under this mask a plain mkdir with 0755 would give 0700, so the mode expected below shows
    // that the mask does not reach it.
    const mode_t before = umask(0077);
    ASSERT_EQ(TARVSpaceTmpFolderCreate(), 0);
    // umask returns the mask it replaces, so one call both checks that the function left it alone
    // and restores the test's own.
    EXPECT_EQ(umask(before), 0077u);
    struct stat st {};
    ASSERT_EQ(lstat(SPACE_TMP_DIR, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(TARVSpaceTmpFolderCreate(), 0);  // an existing one of root's

    // One that is not root's, or a link, is moved aside for a new one.
    ASSERT_EQ(chown(SPACE_TMP_DIR, 1000, 1000), 0);
    EXPECT_EQ(TARVSpaceTmpFolderCreate(), 0);
    // lstat does not follow links, so a link left in place could not pass for the directory behind
    // it.
    ASSERT_EQ(lstat(SPACE_TMP_DIR, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    tarvtest::RemoveAll(SPACE_TMP_DIR);
    tarvtest::MakeDirs("/tmp/elsewhere");
    ASSERT_EQ(symlink("/tmp/elsewhere", SPACE_TMP_DIR), 0);
    EXPECT_EQ(TARVSpaceTmpFolderCreate(), 0);
    ASSERT_EQ(lstat(SPACE_TMP_DIR, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Two were moved aside: the directory given to another user and the link. Removing the folder
    // in between did not touch the first of them.
    EXPECT_EQ(tarvtest::MovedAside(SPACE_TMP_DIR).size(), 2u);

    // One that cannot be moved (a mount open to everyone) fails.
    tarvtest::RemoveAll(SPACE_TMP_DIR);
    tarvtest::MakeDirs(SPACE_TMP_DIR);
    // A mount point cannot be renamed, so the folder cannot be moved aside, and with mode 0777 it
    // cannot be used either.
    ASSERT_EQ(mount("tmpfs", SPACE_TMP_DIR, "tmpfs", 0, "size=1m,mode=0777"), 0);
    EXPECT_EQ(TARVSpaceTmpFolderCreate(), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to mkdir : /tmp/space , errno="));
    // Unmounted so that later code does not find the open folder.
    umount(SPACE_TMP_DIR);
}

// md0 over sda1 and sdc1, md1 over sda2 and sdc2; sdc is an SSD on the swap-disk list.
class SsdCacheDiskInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults(std::string(disktest::kDefaults) + "support_config_swap=\"yes\"\n");
        eboxtest::MountScsiHostTree();
        tarvtest::WriteFile(TLIB_INFO_CONF, "swap_disks=\"1 3\"\n");
        // The fake arrays live outside the fixture, so those of an earlier test are dropped first.
        mdfake::Arrays().clear();
        sfdisk_ = sfdisktest::Install();
        mdadm_ = mdadmtest::Install();
        // A member turns faulty once mdadm was asked to fail it.
        mdadm_.Script("if [ \"$2\" = -f ]; then echo faulty > /sys/block/${1#/dev/}/md/dev-${3#/dev/}/state; fi; exit 0");
    }
    // Puts partition 1 of each disk into md0 and partition 2 into md1, as RAID 1 with slots
    // counted from 0. With sda and sdc, md0 gets sda1 in slot 0 and sdc1 in slot 1.
    void SystemArrays(const std::vector<std::string> &disks)
    {
        for (const char *md : {"md0", "md1"}) {
            int slot = 0;
            for (const std::string &d : disks)
                mdfake::Member(md, d + (md[2] == '0' ? "1" : "2"), "in_sync", std::to_string(slot++));
            mdfake::AddArray(std::string("/dev/") + md, mdfake::Info(1, static_cast<int>(disks.size())));
        }
    }
    static TLIBSZLIST *List(const std::vector<std::string> &items)
    {
        TLIBSZLIST *l = TLIBCSzListAlloc(1024);
        for (const std::string &i : items)
            TLIBCSzListPush(&l, i.c_str());
        return l;
    }
    tarvtest::StandIn sfdisk_{""};
    tarvtest::StandIn mdadm_{""};
};

TEST_F(SsdCacheDiskInit, TakesTheDiskOutOfTheSystemAndMakesOnePartition)
{
    tarvtest::LoopDevice ssd(64ULL << 20, "/dev/sdc");
    SystemArrays({"sda", "sdc"});
    TLIBSZLIST *disks = List({"/dev/sdc"});
    TLIBSZLIST *result = nullptr;
    ASSERT_EQ(TARVSpaceSSDCacheDiskInit(disks, &result), 0);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->nItem, 1);
    EXPECT_STREQ(TLIBCSzListGet(result, 0), "/dev/sdc1");
    // Each member is failed before it is removed, since md does not let an active member go. The
    // order runs array by array.
    EXPECT_EQ(mdadm_.CommandLines(), (std::vector<std::string>{"/dev/md0 -f /dev/sdc1", "/dev/md0 -r /dev/sdc1",
                                                               "/dev/md1 -f /dev/sdc2", "/dev/md1 -r /dev/sdc2"}));
    // The list "1 3" stands for sda and sdc; only the disk that was taken over leaves it.
    EXPECT_EQ(TARVDiskIsAssignedToSwap("/dev/sdc"), 0);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("/dev/sda"), 1);
    const std::vector<sfdisktest::Partition> parts = sfdisktest::Entries("sdc");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].number, 1);
    EXPECT_EQ(parts[0].start, 256u);
    // In sectors of 512 bytes the disk has 131072. The partition starts at 256 and takes the rest,
    // 130816. Its type, 0xfd, is Linux RAID autodetect.
    EXPECT_EQ(parts[0].size, (64ULL << 20) / 512 - 256);
    EXPECT_EQ(parts[0].type, 0xfdu);
    TLIBCSzListFree(result);
    TLIBCSzListFree(disks);
}

TEST_F(SsdCacheDiskInit, TheLastRootMemberIsRefusedUntouched)
{
    tarvtest::LoopDevice ssd(64ULL << 20, "/dev/sdc");
    // sdc is now the only member of both arrays, so taking it out would leave the system without a
    // root disk.
    SystemArrays({"sdc"});
    sfdisktest::Table("sdc", {{1, 256, 4980480, 0xfd}});
    TLIBSZLIST *disks = List({"/dev/sdc"});
    TLIBSZLIST *result = nullptr;
    EXPECT_EQ(TARVSpaceSSDCacheDiskInit(disks, &result), -1);
    EXPECT_EQ(result, nullptr);
    // No command ran at all: the refusal comes before the first change to an array or a partition
    // table.
    EXPECT_TRUE(mdadm_.Calls().empty());
    EXPECT_TRUE(sfdisk_.Calls().empty());
    EXPECT_TRUE(tarvtest::SyslogContains("Not enough root device. Can't remove [/dev/sdc] from md0"));
    TLIBCSzListFree(disks);
}

TEST_F(SsdCacheDiskInit, ADiskThatFailsLeavesTheOnesBeforeItPrepared)
{
    tarvtest::LoopDevice first(64ULL << 20, "/dev/sdc");
    tarvtest::LoopDevice second(64ULL << 20, "/dev/sdd");
    // Neither cache disk is a member here, so only the partitioning can fail.
    SystemArrays({"sda", "sdb"});
    // Makes sfdisk fail just for command lines that start with -N1 and end in /dev/sdd, so the
    // first disk succeeds and the second does not.
    sfdisk_ = sfdisktest::Install("case \"$*\" in -N1*/dev/sdd) exit 1;; esac");
    TLIBSZLIST *disks = List({"/dev/sdc", "/dev/sdd"});
    TLIBSZLIST *result = nullptr;
    EXPECT_EQ(TARVSpaceSSDCacheDiskInit(disks, &result), -1);
    // Nothing is undone: after a failure the caller has to expect that disks earlier in the list
    // have already been repartitioned.
    EXPECT_EQ(sfdisktest::Entries("sdc").size(), 1u);
    EXPECT_TRUE(sfdisktest::Entries("sdd").empty());
    EXPECT_TRUE(tarvtest::SyslogContains("failed to create ssd cache on disk [/dev/sdd]"));
    TLIBCSzListFree(disks);
}

// An SSD cache on md3 behind the FCACHE layer "/dev/mapper/cachedev1" of "/volume1".
class SsdCacheInfo : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md3", 0, {"sdf3"});
        // The reference names volume 1 by its UUID, which marks the space on md3 as a cache and
        // not as a volume.
        spacetest::WriteMap(spacetest::MapSpace("/dev/md3", std::string(SPACE_MAP_REF_SSDCACHE ":") + spacetest::kVolume1Uuid,
                                                spacetest::MapRaid("/dev/md3", "md3-uuid", "raid0")));
        // One line ties the three names together: from the space's device or from the reference
        // the lookup reaches the FCACHE device.
        tarvtest::WriteFile(VSPACE_LAYER_FILE,
                            "u-1=\"SPACE:/dev/vg1/volume_1,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n");
        InstallLibrary();
        setenv("FC_STANDIN_SSD", "/dev/md3", 1);
        // The environment outlives a test, so a failure asked for earlier must be taken back.
        unsetenv("FC_STANDIN_FAIL");
        tarvtest::RemoveAll(kLog);
        tarvtest::SyslogClear();
        gOpens = gCloses = 0;
    }
};

TEST_F(SsdCacheInfo, TheSpaceBehindACache)
{
    // A request holds the reference and the cached device, then the SSD device. One name is
    // enough.
    const struct {
        const char *what;
        SSD_CACHE_INFO_REQ req;
    } cases[] = {
        {"by reference", {{"/volume1", nullptr}, nullptr}},
        {"by the cached device", {{nullptr, "/dev/vg1/volume_1"}, nullptr}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kLog);
        gOpens = gCloses = 0;
        SPACE_INFO *list = nullptr;
        ASSERT_EQ(TARVSpaceSSDCacheInfoGet(&c.req, &list), 0);
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->szDevPath, "/dev/md3");
        EXPECT_EQ(list->spaceType, SPACE_TYPE_SSD_CACHE);
        EXPECT_EQ(list->next, nullptr);
        // Whichever name was given, the library is asked about the cache layer's device, and the
        // status it returned is freed once.
        EXPECT_EQ(LibCalls(), (std::vector<std::string>{"StatGet 6 0 0 /dev/mapper/cachedev1", "StatFree"}));
        // Getting and freeing the status are two lookups, but they share one open.
        EXPECT_EQ(gOpens, 1);
        EXPECT_EQ(gCloses, 1);
        TARVSpaceInfoListFree(list);
    }

    // With only the SSD device the library is not needed.
    tarvtest::RemoveAll(kLog);
    gOpens = gCloses = 0;
    const SSD_CACHE_INFO_REQ bySsd{{nullptr, nullptr}, "/dev/md3"};
    ASSERT_EQ(TARVSpaceSSDCacheInfoGet(&bySsd, &list_), 0);
    EXPECT_STREQ(list_->szDevPath, "/dev/md3");
    EXPECT_TRUE(LibCalls().empty());
    EXPECT_EQ(gOpens, 0);
}

TEST_F(SsdCacheInfo, FailuresFreeTheStatusAndCloseTheLibrary)
{
    // StatFree is expected only after a StatGet that succeeded, since a failed one leaves nothing
    // to free. In the rows with no calls the request fails before the status is asked for.
    struct Case {
        const char *what;
        SSD_CACHE_INFO_REQ req;
        const char *ssd, *fail;
        std::vector<std::string> calls;
        const char *logged;
    } cases[] = {
        {"no space on the device", {{"/volume1", nullptr}, nullptr}, "/dev/md9", nullptr,
         {"StatGet 6 0 0 /dev/mapper/cachedev1", "StatFree"}, "failed to get SSD space [/dev/md9] of flashcache, ret=0"},
        {"no space on the SSD given", {{nullptr, nullptr}, "/dev/md9"}, "/dev/md3", nullptr, {},
         "failed to get SSD space [/dev/md9] of flashcache"},
        {"a status that fails", {{"/volume1", nullptr}, nullptr}, "/dev/md3", "StatGet",
         {"StatGet 6 0 0 /dev/mapper/cachedev1"}, "failed to get status of flashcache [/dev/mapper/cachedev1]"},
        {"no cache layer", {{"/volume5", nullptr}, nullptr}, "/dev/md3", nullptr, {},
         "failed to get layer path of [] or [/volume5]"},
        {"nothing named", {{nullptr, nullptr}, nullptr}, "/dev/md3", nullptr, {}, "bad parameters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("FC_STANDIN_SSD", c.ssd, 1);
        if (c.fail != nullptr)
            setenv("FC_STANDIN_FAIL", c.fail, 1);
        else
            unsetenv("FC_STANDIN_FAIL");
        tarvtest::RemoveAll(kLog);
        tarvtest::SyslogClear();
        gOpens = gCloses = 0;
        SPACE_INFO *list = nullptr;
        EXPECT_EQ(TARVSpaceSSDCacheInfoGet(&c.req, &list), -1);
        // On failure the caller gets no list, so it has nothing to free.
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(LibCalls(), c.calls);
        // The counters are compared with each other because some rows may never open the library.
        EXPECT_EQ(gCloses, gOpens);
        EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
    }
}

TEST_F(SsdCacheInfo, ALibraryWithoutTheStatusFails)
{
    // Replaces the library SetUp installed, and must do so before anything has opened it.
    InstallLibrary("flashcache_standin_nostat");
    const SSD_CACHE_INFO_REQ req{{"/volume1", nullptr}, nullptr};
    EXPECT_EQ(TARVSpaceSSDCacheInfoGet(&req, &list_), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to dlopen [TARVFlashCacheStatGet] of [" FLASHCACHE_LIB_PATH "]"));
    EXPECT_EQ(gCloses, gOpens);
}

// Blocks of a volume on md2 (sdc3, sdd3) with an SSD cache attached.
class CacheInfoDelete : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        tarvtest::SyslogClear();
    }
    // The space is freed before the base class takes its appliance down. A test that made none
    // leaves the pointer null.
    void TearDown() override
    {
        TARVSpaceInfoListFree(space_);
        SpaceAppliance::TearDown();
    }
    // Builds a space record in memory only, with one array on sdc3 and sdd3; nothing is written to
    // a disk or read from the system.
    static SPACE_INFO *Space(const char *dev, const char *pool, int type)
    {
        SPACE_INFO *s = TARVSpaceInfoAlloc();
        strcpy(s->szDevPath, dev);
        strcpy(s->szPoolPath, pool);
        s->spaceType = type;
        s->deviceType = SPACE_DEVICE_PLAIN;
        RAID_INFO *r = TARVRaidInfoAlloc();
        strcpy(r->szPath, "/dev/md2");
        for (const char *m : {"/dev/sdc3", "/dev/sdd3"}) {
            RAID_DISK_LIST *d = TARVRaidDiskListAlloc();
            strcpy(d->szPath, m);
            TARVRaidDiskListPush(&r->pMembers, d);
        }
        TARVRaidListPush(&s->pRaidList, r);
        s->pRaidList->refCount = 1;
        return s;
    }
    SPACE_INFO *space_ = nullptr;
};

TEST_F(CacheInfoDelete, TheBlocksOfASpaceThatOwnsItsDevices)
{
    tarvtest::LoopDevice sdc(1 << 20, "/dev/sdc");
    tarvtest::LoopDevice sdd(1 << 20, "/dev/sdd");
    space_ = Space("/dev/md2", "/dev/md2", SPACE_TYPE_VOLUME);
    // No block on the disks yet.
    EXPECT_EQ(TARVSpaceCacheInfoDelete(space_), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to get tarvblock of space [/dev/md2]"));

    TARV_BLOCK *b = TARVSpaceBlockAlloc();
    TARVSpaceBlockReset(b);
    strcpy(b->szMagic, TARV_BLOCK_MAGIC);
    b->spaceType = SPACE_TYPE_VOLUME;
    strcpy(b->szSpacePath, "/volume1");
    strcpy(b->szDesc, "photos");
    b->cacheMode = 1;
    strcpy(b->szCacheUUID, "cache-uuid");
    TLIBCSzListPush(&b->pRaidUUIDs, "md2-uuid");
    // Gives both disks a block with cache details, so that the next call has something to clear.
    ASSERT_EQ(TARVSpaceBlockSet(space_, b), 0);
    ASSERT_EQ(TARVSpaceCacheInfoDelete(space_), 0);
    for (const char *d : {"/dev/sdc", "/dev/sdd"}) {
        SCOPED_TRACE(d);
        TARV_BLOCK *back = TARVSpaceBlockAlloc();
        ASSERT_EQ(TARVSpaceDiskBlockGet(d, back), 1);
        // The cache mode goes from 1 to 3 and the UUID is emptied. The path, description and array
        // UUIDs must come back unchanged, because the whole block is kept and only its cache part
        // is cleared.
        EXPECT_EQ(back->cacheMode, 3u);
        EXPECT_STREQ(back->szCacheUUID, "");
        EXPECT_STREQ(back->szSpacePath, "/volume1");
        EXPECT_STREQ(back->szDesc, "photos");
        ASSERT_EQ(back->pRaidUUIDs->nItem, 1);
        EXPECT_STREQ(TLIBCSzListGet(back->pRaidUUIDs, 0), "md2-uuid");
        TARVSpaceBlockFree(back);
    }
    TARVSpaceBlockFree(b);
}

TEST_F(CacheInfoDelete, TheEntriesOfAVolumeInAPool)
{
    // For a volume in a pool the cache details are entries named after the volume in the pool's
    // metadata, not fields of a disk's block.
    auto area = spacetest::PoolMetaArea("/dev/vg1", {{"volume_2", "desc"},
                                                     {"volume_2_cache_mode", "1"},
                                                     {"volume_2_cache_uuid", "cache-uuid"}});
    space_ = Space("/dev/vg1/volume_2", "/dev/vg1", SPACE_TYPE_VOLUME);
    space_->pVG = TARVLVMVGInfoAlloc();
    strcpy(space_->pVG->szPath, "/dev/vg1");
    ASSERT_EQ(TARVSpaceCacheInfoDelete(space_), 0);
    POOL_META meta{};
    POOL_META_OPERATOR ops{};
    ASSERT_EQ(TARVSpacePoolMetaOpen("/dev/vg1", O_RDONLY, &meta, &ops), 0);
    // Three entries less the two for the cache leave one: the volume's description.
    EXPECT_EQ(meta.header.count, 1u);
    TARVSpacePoolMetaClose(&meta);
    char value[64] = "";
    const POOL_META_PAIR kept{"volume_2", nullptr};
    EXPECT_EQ(TARVSpacePoolMetaGet("/dev/vg1", &kept, value, sizeof(value)), 1);
    EXPECT_STREQ(value, "desc");
    for (const char *gone : {"volume_2_cache_mode", "volume_2_cache_uuid"}) {
        const POOL_META_PAIR pair{gone, nullptr};
        // A lookup gives 0 for an entry that is gone and 1 for one that is there.
        EXPECT_EQ(TARVSpacePoolMetaGet("/dev/vg1", &pair, value, sizeof(value)), 0) << gone;
    }

    // An LV name that cannot be had from the device path, and a pool record without its VG.
    strcpy(space_->szDevPath, "/dev/vg1/");
    EXPECT_EQ(TARVSpaceCacheInfoDelete(space_), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to parse lv name from [/dev/vg1/]"));
    TARVLVMVGInfoFree(space_->pVG);
    // Set to null after freeing, because TearDown frees the whole space later and would free the
    // group a second time.
    space_->pVG = nullptr;
    // The path is made valid again, so that the missing group is the only reason left for the
    // failure.
    strcpy(space_->szDevPath, "/dev/vg1/volume_2");
    EXPECT_EQ(TARVSpaceCacheInfoDelete(space_), -1);
}

TEST_F(CacheInfoDelete, OtherSpacesAreLeftAlone)
{
    // A pool or unused space is not looked at: its disks carry no block and nothing fails.
    for (int type : {SPACE_TYPE_STORAGE_POOL, SPACE_TYPE_UNUSED}) {
        // Made and freed within the loop, since space_ could hold only one of the two.
        SPACE_INFO *s = Space("/dev/vg1", "/dev/vg1", type);
        EXPECT_EQ(TARVSpaceCacheInfoDelete(s), 0) << type;
        TARVSpaceInfoListFree(s);
    }
    EXPECT_EQ(TARVSpaceCacheInfoDelete(nullptr), -1);
}

}  // namespace
