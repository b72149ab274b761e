/*
 * Checks that TARVSpacePathUnusedGet gives the lowest free names of a kind and passes over those
 * in use. The tests mark names as used through the sources the call consults: the space map, md
 * arrays, entries under /dev, building files, the meta file and the cache configurations. They
 * then compare names_, which is reset between calls so that it holds one answer. When a source
 * cannot be read, the call must fail and leave the list alone, because a guess could offer a name
 * that is taken.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../ebox/ebox_fixture.h"
#include "space_fixture.h"
#include "tarv/flashcache.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using spacetest::AddArray;
using spacetest::MapLvm;
using spacetest::MapRaid;
using spacetest::MapSpace;
using spacetest::WriteMap;
using Strings = std::vector<std::string>;

// Looks through all messages since the last SyslogClear(), so the log has to be cleared first
// where an older message could match.
bool Logged(const std::string &text)
{
    for (const auto &m : tarvtest::SyslogMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// An FCACHE row whose configuration list is whatever the test sets.
FLASHCACHE_CONF *g_caches = nullptr;
// Counts only lists that are not null, so a call that was handed no configurations does not add to
// it.
int g_confFrees = 0;
// Hands out the test's own list, which lives on the stack, and not a copy. That is why
// CacheConfFree() only counts and releases nothing.
void *CacheConfGet() { return g_caches; }
int CacheConfFree(void *list)
{
    if (list != nullptr)
        ++g_confFrees;
    return 0;
}
const VIRTUAL_SPACE_IMPLEMENT kCacheTable[] = {
    {VSPACE_LAYER_FCACHE, "FCACHE", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, CacheConfGet, CacheConfFree, nullptr},
    {},
};

class PathUnused : public spacetest::SpaceAppliance {
protected:
    // Leaves Base() to the tests, since those for cache names and bad parameters run without it.
    void SetUp() override
    {
        names_ = TLIBCSzListAlloc(512);
        ASSERT_NE(names_, nullptr);
    }
    // Runs even when a failed ASSERT has ended the test early, so kCacheTable does not stay set
    // for the next one.
    void TearDown() override
    {
        TLIBCSzListFree(names_);
        TARVVirtualSpaceImplementTableSet(nullptr);
        SpaceAppliance::TearDown();
    }
    Strings Names() const
    {
        Strings out;
        for (int i = 0; i < names_->nItem; ++i)
            out.emplace_back(TLIBCSzListGet(names_, i));
        return out;
    }
    // The kind fails and the caller's list keeps the name it had.
    void ExpectFailsKeepingTheList(int kind, const std::string &message)
    {
        // Starting from one known name shows both mistakes: a list that was emptied and a list
        // that was partly filled before the failure.
        TLIBCSzListReset(names_);
        ASSERT_GE(TLIBCSzListPush(&names_, "kept"), 0);
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpacePathUnusedGet(kind, 2, &names_), -1) << message;
        EXPECT_EQ(Names(), Strings{"kept"}) << message;
        EXPECT_TRUE(Logged(message)) << message;
    }
    static std::string Volume(const std::string &disk, const std::string &ref)
    {
        return MapSpace("/dev/" + disk, ref, "");
    }

    TLIBSZLIST *names_ = nullptr;
};

// With /volume1 and /volume3 in the map, a request for two gives /volume2 and /volume4: gaps are
// filled before higher numbers are used.
TEST_F(PathUnused, VolumesSkipThoseOfTheMap)
{
    Base();
    WriteMap(Volume("sdc3", "/volume1") + Volume("sdd3", "/volume3"));
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VOLUME, 2, &names_), 0);
    EXPECT_EQ(Names(), (Strings{"/volume2", "/volume4"}));

    TLIBCSzListReset(names_);
    tarvtest::SyslogClear();
    // A count of 0 is logged as a bad parameter, yet the call returns 0 and adds nothing.
    EXPECT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VOLUME, 0, &names_), 0);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(Logged("Bad parameters, pathCount: 0"));

    // Cut off inside a tag, so the map cannot be parsed and the volumes in use are unknown.
    tarvtest::WriteFile(SPACE_MAP_FILE, "<spaces><space");
    ExpectFailsKeepingTheList(SPACE_PATH_UNUSED_VOLUME, "Failed to enum volume info");
}

// RAID support is asked once per process: this case has a test of its own.
TEST_F(PathUnused, AModelWithoutRaidThatTakesExpansionUnitsStartsAtTwo)
{
    Base();
    tarvtest::InstallStandIn("/bin/get_key_value", "no\n");
    eboxtest::InstallBoard(1);
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VOLUME, 1, &names_), 0);
    // /volume1 is passed over although this test gives it to no space.
    EXPECT_EQ(Names(), Strings{"/volume2"});
}

// md2 and md3 are running, and md4 and md6 are being built by others, "MD6" counting in spite of
// its capitals. The building file of this process names md5 but does not block it, so the two free
// names are md5 and md7.
TEST_F(PathUnused, MdArraysSkipRunningArraysAndOtherBuildersCaselessly)
{
    Base();
    AddArray("md2", 5, {"sda5", "sdb5", "sdc5"});
    AddArray("md3", 1, {"sda6", "sdb6"});
    Building("path=/dev/md4\nspace_type=1\n", 1);
    Building("path=/dev/MD6\nspace_type=1\n", 2);
    // The process id goes into both the file name and the "pid=" line, which marks the file as
    // this process's own.
    const std::string self = std::to_string(getpid());
    const std::string own = SPACE_TMP_DIR "/" SPACE_BUILDING_FILE_PREFIX + self + "_3";
    tarvtest::WriteFile(own, "pid=" + self + "\npath=/dev/md5\nspace_type=1\n");
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_MD, 2, &names_), 0);
    EXPECT_EQ(Names(), (Strings{"/dev/md5", "/dev/md7"}));

    // A live builder's file that cannot be read: what it builds is unknown.
    tarvtest::WriteFile(own, "");
    ExpectFailsKeepingTheList(SPACE_PATH_UNUSED_MD, "failed to parse building space file");
}

// vg1 is taken by its directory, vg2 by the mapper node vg2-volume_1 and vg3 by the pool in the
// map, so vg4 and vg5 are the first free names.
TEST_F(PathUnused, VolumeGroupsSkipDirectoriesMapperNodesAndMappedPools)
{
    Base();
    tarvtest::MakeDirs("/dev/vg1");
    tarvtest::MakeDirs("/dev/mapper");
    tarvtest::WriteFile("/dev/mapper/vg2-volume_1", "");
    AddArray("md13", 1, {"sda6", "sdb6"});
    const std::string pool =
        MapSpace("/dev/vg3", SPACE_MAP_REF_POOL, MapLvm("vg3", "vg3-uuid", MapRaid("/dev/md13", "u", "raid1", "\t\t\t\t\t")));
    WriteMap(pool);

    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VG, 2, &names_), 0);
    EXPECT_EQ(Names(), (Strings{"/dev/vg4", "/dev/vg5"}));

    TLIBCSzListReset(names_);
    // This kind counts from vg1000 upwards, whatever is free below. Once a directory of that name
    // exists, the answer moves on to vg1001.
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VG_HIGH, 1, &names_), 0);
    EXPECT_EQ(Names(), Strings{"/dev/vg1000"});
    tarvtest::MakeDirs("/dev/vg1000");
    TLIBCSzListReset(names_);
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_VG_HIGH, 1, &names_), 0);
    EXPECT_EQ(Names(), Strings{"/dev/vg1001"});

    // Without the map the mapped pool's path would be offered.
    tarvtest::WriteFile(SPACE_MAP_FILE, "<spaces><space");
    ExpectFailsKeepingTheList(SPACE_PATH_UNUSED_VG, "Failed to enum pool info");
    EXPECT_EQ(SpacePathUnusedPoolGet(1, 1, nullptr), -1);
}

TEST_F(PathUnused, ReuseIdsSkipThoseOfTheMetaFile)
{
    Base();
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_REUSE_ID, 1, &names_), 0);
    // No id has been recorded yet, so counting starts at 1.
    EXPECT_EQ(Names(), Strings{"reuse_1"});

    SPACE_META *list = nullptr;
    // Puts ids 1 and 3 in use, which leaves 2 and 4 for the request for two names below.
    for (const char *id : {"reuse_1", "reuse_3"}) {
        SPACE_META *m = TARVSpaceMetaAlloc();
        ASSERT_NE(m, nullptr);
        snprintf(m->szPath, sizeof(m->szPath), "/dev/md_%s", id);
        snprintf(m->szReuseSpaceId, sizeof(m->szReuseSpaceId), "%s", id);
        ASSERT_EQ(TARVSpaceMetaPush(&list, m), 0);
    }
    ASSERT_EQ(TARVSpaceMetaDump2File(list), 0);
    TARVSpaceMetaListFree(list);
    TLIBCSzListReset(names_);
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_REUSE_ID, 2, &names_), 0);
    EXPECT_EQ(Names(), (Strings{"reuse_2", "reuse_4"}));

    // A directory someone else owns could hold a forged meta file.
    ASSERT_EQ(chown(SPACE_TMP_DIR, 1000, 1000), 0);
    ExpectFailsKeepingTheList(SPACE_PATH_UNUSED_REUSE_ID, "Failed to enum space meta");
}

TEST_F(PathUnused, SsdCacheNamesSkipTheCacheConfigurations)
{
    TARVVirtualSpaceImplementTableSet(kCacheTable);
    g_caches = nullptr;
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_SSD, 1, &names_), 0);
    EXPECT_EQ(Names(), Strings{"ssd_1"});

    // Chained as ssd_1, then ssd_2, so the expected ssd_3 also proves that the search follows the
    // next pointer.
    char n1[] = "ssd_1", n2[] = "ssd_2";
    FLASHCACHE_CONF second{};
    second.szName = n2;
    FLASHCACHE_CONF first{};
    first.szName = n1;
    first.next = &second;
    g_caches = &first;
    g_confFrees = 0;
    TLIBCSzListReset(names_);
    ASSERT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_SSD, 1, &names_), 0);
    EXPECT_EQ(Names(), Strings{"ssd_3"});
    // The list that was handed out must be given back exactly once.
    EXPECT_EQ(g_confFrees, 1);
    // The list consists of locals of this test, so the global must not keep pointing to it.
    g_caches = nullptr;
}

TEST_F(PathUnused, BadKindsAndListsFail)
{
    tarvtest::SyslogClear();
    // Kinds 7 and 0 are both refused, and the list must still be empty afterwards.
    EXPECT_EQ(TARVSpacePathUnusedGet(7, 1, &names_), -1);
    EXPECT_TRUE(Logged("Bad parameters: type=7"));
    EXPECT_EQ(TARVSpacePathUnusedGet(0, 1, &names_), -1);
    EXPECT_EQ(names_->nItem, 0);

    // A null address and the address of a null list both fail: the caller has to allocate the list
    // before the call.
    EXPECT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_REUSE_ID, 1, nullptr), -1);
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_REUSE_ID, 1, &none), -1);
}

TEST(SpaceSSDCacheExtraSize, IsTheSameMarginForEverySpace)
{
    // The margin is 65536 without a space and also for one with a size of 1ull << 40, so it does
    // not grow with the space and a null pointer is accepted.
    EXPECT_EQ(SpaceSSDCacheExtraSizeGet(nullptr), 65536u);
    SPACE_INFO *space = TARVSpaceInfoAlloc();
    ASSERT_NE(space, nullptr);
    space->ullSize = 1ull << 40;
    EXPECT_EQ(SpaceSSDCacheExtraSizeGet(space), 65536u);
    TARVSpaceInfoListFree(space);
}

}  // namespace
