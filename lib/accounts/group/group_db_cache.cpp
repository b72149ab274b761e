#include "group/group_internal.h"
#include "tarv/group.h"

namespace tarv::group {

namespace {

using tarv::bdbcache::CacheFile;

// In the order the files are opened; several gids may name one group in the index.
constexpr CacheFile kFiles[] = {
    {TARV_GROUP_DB_NAME, ".name.3827", 0644, false},
    {TARV_GROUP_DB_ID, ".id.3827", 0644, true},
    {TARV_GROUP_DB_DESC, ".desc.3827", 0644, false},
};
// A rebuild moves the name file first and the index last.
constexpr int kRenameOrder[] = {0, 2, 1};
constexpr tarv::bdbcache::FreshSource kFresh[] = {{kGroup, TARV_GROUP_DB_NAME}, {kGroupDesc, TARV_GROUP_DB_DESC}};

constexpr tarv::bdbcache::CacheSpec kSpec{.base = TARV_GROUP_DB_BASE,
                                          .tmpBase = TARV_GROUP_DB_TMP_BASE,
                                          .what = "group db",
                                          .files = kFiles,
                                          .count = TARV_GROUP_DB_FILE_MAX,
                                          .renameOrder = kRenameOrder,
                                          .fresh = kFresh,
                                          .freshCount = 2,
                                          .rebuildName = "TARVGroupDBRebuild"};

TLIBBDB **Slots(TARVGROUPDB *db) { return db->pDb; }

constexpr tarv::bdbcache::IndexedCache<TARVGROUPDB> kCache(kSpec, TARVGroupDBBuild, Slots);

}  // namespace

const tarv::bdbcache::IndexedCache<TARVGROUPDB> &Cache() { return kCache; }

}  // namespace tarv::group
