#include "tarv/user.h"
#include "user/user_internal.h"

namespace tarv::user {

namespace {

using tarv::bdbcache::CacheFile;

// In the order the files are opened and renamed; the hash files are root's alone.
constexpr CacheFile kFiles[] = {
    {TARV_USER_DB_NAME, ".name.3827", 0644, false},   {TARV_USER_DB_MISC, ".misc.3827", 0644, false},
    {TARV_USER_DB_SHADOW, ".shadow.3827", 0600, false}, {TARV_USER_DB_SMB, ".smb.3827", 0600, false},
    {TARV_USER_DB_UID, ".uid.3827", 0644, true},      {TARV_USER_DB_APPPRIVILEGE, ".appprivilege.3827", 0644, false},
};
static_assert(sizeof kFiles / sizeof kFiles[0] == TARV_USER_DB_FILE_MAX);

// A change of the Samba password file alone rebuilds nothing.
constexpr tarv::bdbcache::FreshSource kFresh[] = {
    {kPasswd, TARV_USER_DB_NAME},
    {kTarvUser, TARV_USER_DB_MISC},
    {kShadow, TARV_USER_DB_SHADOW},
    {kAppPriv, TARV_USER_DB_APPPRIVILEGE},
};

constexpr tarv::bdbcache::CacheSpec kSpec{
    .base = TARV_USER_DB_BASE, .tmpBase = TARV_USER_DB_TMP_BASE, .what = "user db",
    .files = kFiles, .count = TARV_USER_DB_FILE_MAX, .renameOrder = nullptr,
    .fresh = kFresh, .freshCount = sizeof kFresh / sizeof kFresh[0],
    // The 0600 files stay unopened in a process with a dropped effective uid.
    .unreadableStays = true, .logAllocFailure = true, .unopened = tarv::bdbcache::UnopenedFile::kPass,
    .rebuildName = "TARVUserDBRebuild", .openFileName = "TARVUserDBOpenFile",
};

TLIBBDB **Slots(TARVUSERDB *db) { return db->pDb; }

constexpr tarv::bdbcache::IndexedCache<TARVUSERDB> kCache(kSpec, TARVUserDBBuild, Slots);

}  // namespace

const tarv::bdbcache::IndexedCache<TARVUSERDB> &Cache() { return kCache; }

}  // namespace tarv::user
