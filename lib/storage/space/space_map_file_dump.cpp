// The space map rebuilt from the disks, with its history copies and the space meta file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "space/space_internal.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/lock.h"
#include "tarv/list.h"
#include "tarv/hash.h"

namespace {

using tarv::space::SpaceMapDumpHooks;
using tarv::space::SpaceMapOutput;

// Passed to the file lock unless g_hooks carries a positive lockSeconds.
constexpr int kLockSeconds = 50;
// The copy just written counts among these, since pruning runs after it.
constexpr size_t kHistoryKept = 20;
constexpr char kHistoryDir[] = "/etc/space";
constexpr char kHistoryPrefix[] = "space_history";

// Overrides for the clock and the lock time. Zeroed members mean the defaults, which is also what
// passing null to SpaceMapDumpHooksSet brings back.
SpaceMapDumpHooks g_hooks{};

// Only a search result of 1 is a hit, so a failed search counts as not found.
int SpaceMapListHasDevice(SPACE_INFO *list, const SPACE_INFO *space)
{
    SPACE_FILTER filter{};
    filter.szDevPath = space->szDevPath;
    return TARVSpaceInfoSearch(list, &filter, nullptr) == 1 ? 1 : 0;
}

// The node returned still belongs to the list; a caller that keeps it must split it off before the
// list is freed.
SPACE_INFO *FindByRaidPath(SPACE_INFO *list, const char *raidPath)
{
    SPACE_FILTER filter{};
    filter.szRaidPath = raidPath;
    SPACE_INFO *found = nullptr;
    return TARVSpaceInfoSearch(list, &filter, &found) == 1 ? found : nullptr;
}

// The space of an array as the current map has it, for an array whose blocks cannot be
// read now: 1 taken (split from the enumeration, its reference in the map's own form),
// 0 none, -1.
int SpaceMapSpaceListBuild(const RAID_INFO *raid, SPACE_INFO *built, SPACE_INFO **space)
{
    tarv::SpaceListOwner pools;
    tarv::SpaceListOwner volumes;
    const int poolTypes = SPACE_TYPE_STORAGE_POOL | SPACE_TYPE_SSD_CACHE | SPACE_TYPE_UNUSED;
    if (TARVSpaceInfoEnumAll(poolTypes, tarv::Addr(pools)) < 0) {
        TARV_LOG(LOG_ERR, "failed to enum pool. [0x%04X %s:%d]", TLIBCErrGet(), TLIBCErrGetFile(), TLIBCErrGetLine());
        return -1;
    }
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN, tarv::Addr(volumes)) < 0) {
        TARV_LOG(LOG_ERR, "failed to enum volume/Lun. [0x%04X %s:%d]", TLIBCErrGet(), TLIBCErrGetFile(),
                 TLIBCErrGetLine());
        return -1;
    }
    tarv::SpaceListOwner *from = nullptr;
    // Pools, caches and unused spaces are searched first; a volume or LUN is looked at only when
    // none of them holds the array.
    SPACE_INFO *found = FindByRaidPath(pools.get(), raid->szPath);
    if (found != nullptr) {
        // Several arrays can lie in one space. Once the first has brought it into the new list,
        // the later ones get 0 here instead of adding it twice.
        if (SpaceMapListHasDevice(built, found))
            return 0;
        from = &pools;
    } else {
        found = FindByRaidPath(volumes.get(), raid->szPath);
        // Only a volume that is its own pool is taken, that is, one whose device path equals its
        // pool path. NewSpace likewise gives both paths the same value.
        if (found == nullptr || strcmp(found->szDevPath, found->szPoolPath) != 0 ||
            SpaceMapListHasDevice(built, found))
            return 0;
        from = &volumes;
    }
    // The split has to come before the return: both lists are freed by their owners there, and the
    // node handed out would go with them.
    TARVSpaceSplitFromList(tarv::Addr(*from), found);
    std::string ref;
    switch (found->spaceType) {
    case SPACE_TYPE_STORAGE_POOL: ref = SPACE_MAP_REF_POOL; break;
    case SPACE_TYPE_UNUSED: ref = SPACE_MAP_REF_UNUSED; break;
    // The reference is put together in a separate string because szRefPath is both source and
    // target here, and snprintf must not read from the buffer it writes. For a cache of /volume1
    // the result is the prefix, a colon and /volume1.
    case SPACE_TYPE_SSD_CACHE: ref = std::string(SPACE_MAP_REF_SSDCACHE ":") + found->szRefPath; break;
    default: ref = found->szRefPath; break;
    }
    snprintf(found->szRefPath, sizeof(found->szRefPath), "%s", ref.c_str());
    *space = found;
    return 1;
}

// On success the record belongs to the list; when the push fails it is freed here. Strings longer
// than their fields are cut by snprintf.
int MetaAppend(SPACE_META **metas, const char *path, const char *desc, const char *reuseId)
{
    SPACE_META *meta = TARVSpaceMetaAlloc();
    if (meta == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc space meta, errno=%m");
        return -1;
    }
    snprintf(meta->szPath, sizeof(meta->szPath), "%s", path);
    snprintf(meta->szDesc, sizeof(meta->szDesc), "%s", desc);
    snprintf(meta->szReuseSpaceId, sizeof(meta->szReuseSpaceId), "%s", reuseId);
    if (TARVSpaceMetaPush(metas, meta) != 0) {
        TARVSpaceMetaListFree(meta);
        return -1;
    }
    return 0;
}

int SpaceMapMetaCollect(const SPACE_INFO *space, const TARV_BLOCK *block, SPACE_META **metas)
{
    if (space == nullptr || block == nullptr || metas == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return MetaAppend(metas, space->szDevPath, block->szDesc, block->szReuseSpaceId);
}

// One record per "volume_" key of the pool's metadata area; a failure costs only these.
void PoolMetaCollect(const SPACE_INFO *pool, SPACE_META **metas)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(64));
    if (hash.p == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc hash");
        return;
    }
    if (TARVSpacePoolMetaEnum(pool->szDevPath, hash.addr()) != 0) {
        TARV_LOG(LOG_ERR, "failed to enum pool meta of '%s'", pool->szDevPath);
        return;
    }
    tarv::ListOwner keys(TLIBCSzListAlloc(512));
    if (keys.p == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc list");
        return;
    }
    if (TLIBCSzHashEnumKey(hash.p, keys.addr()) < 0) {
        TARV_LOG(LOG_ERR, "failed to enum key of hash");
        return;
    }
    for (int i = 0; i < keys.p->nItem; ++i) {
        const char *key = TLIBCSzListGet(keys.p, i);
        if (key == nullptr || strncmp(key, "volume_", 7) != 0)
            continue;
        const char *value = TLIBCSzHashGetValue(hash.p, key);
        // Pool /dev/vg1 and key volume_1 give the record path /dev/vg1/volume_1. A key without a
        // value still gets a record, with an empty description.
        const std::string path = std::string(pool->szDevPath) + "/" + key;
        if (MetaAppend(metas, path.c_str(), value != nullptr ? value : "", "") != 0)
            return;
    }
}

// The list holds a copy of the array, so the space does not depend on how long the enumerated
// arrays live. Until the push succeeds the copy is still owned here and has to be freed on
// failure.
RAID_LIST *RaidListOf(const RAID_INFO *raid)
{
    RAID_INFO *dup = TARVRaidInfoDup(raid);
    if (dup == nullptr) {
        TARV_LOG(LOG_ERR, "failed to dup RAID");
        return nullptr;
    }
    RAID_LIST *list = nullptr;
    if (TARVRaidListPush(&list, dup) != 0) {
        TARV_LOG(LOG_ERR, "Failed to push RAID info [%s] into list, errno=%m", raid->szPath);
        TARVRaidInfoFree(dup);
        return nullptr;
    }
    list->refCount = 1;
    return list;
}

// Describes the volume group from the block alone, then adds sizes, devices and logical volumes
// when a super block is at hand. Without one, blNormal stays 0 and the sizes keep what the
// allocation gave them.
LVM_VG_INFO *VGOf(const TARV_BLOCK *block, const LVM_VG_SB *sb)
{
    LVM_VG_INFO *vg = TARVLVMVGInfoAlloc();
    if (vg == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc LVM VG info, errno=%m");
        return nullptr;
    }
    vg->refCount = 1;
    snprintf(vg->szPath, sizeof(vg->szPath), "%s", block->szVGPath);
    // /dev/vg1 gives the name vg1; a path that does not start with /dev/ leaves the name as
    // allocated.
    if (strncmp(vg->szPath, "/dev/", 5) == 0)
        snprintf(vg->szName, sizeof(vg->szName), "%s", vg->szPath + 5);
    snprintf(vg->szUUID, sizeof(vg->szUUID), "%s", block->szVGUUID);
    vg->designedPVs = static_cast<int>(block->designedPVCount);
    vg->blNormal = 0;
    if (sb == nullptr)
        return vg;
    vg->totalSize = sb->size;
    vg->freeSize = sb->freeSize;
    vg->extentSize = sb->extentSize;
    vg->blNormal = 1;
    for (int i = 0; sb->pvList != nullptr && i < sb->pvList->nItem; ++i)
        TLIBCSzListPush(&vg->pvList, TLIBCSzListGet(sb->pvList, i));
    vg->lvList = TARVLVMLVInfoListDup(sb->lvList);
    for (LVM_LV_INFO *lv = vg->lvList; lv != nullptr; lv = lv->next) {
        POOL_LV_NAME_CTX ctx{block, lv, vg->szPath};
        int type = 0;
        // Cleared before the parse so that a reference copied from the super block cannot stay
        // behind when the parse writes none. A name that does not parse keeps its place in the
        // list with type 0.
        lv->szRefPath[0] = '\0';
        if (TARVSpacePoolLVNameParse(&ctx, lv->szRefPath, sizeof(lv->szRefPath), &type) != 0)
            type = 0;
        lv->type = type;
    }
    return vg;
}

// The new space of an array and its block (the super block of its VG when found).
SPACE_INFO *NewSpace(const RAID_INFO *raid, const TARV_BLOCK *block, const LVM_VG_SB *sb)
{
    // The owner frees the half-built space on each early return below; only release() at the end
    // hands it to the caller.
    tarv::SpaceListOwner space(TARVSpaceInfoAlloc());
    if (space == nullptr)
        return nullptr;
    SPACE_INFO *s = space.get();
    s->spaceType = static_cast<int32_t>(block->spaceType);
    // These forms must match those of SpaceMapSpaceListBuild, because spaces from both routes end
    // up in one map.
    switch (s->spaceType) {
    case SPACE_TYPE_SSD_CACHE:
        snprintf(s->szRefPath, sizeof(s->szRefPath), "%s:%s", SPACE_MAP_REF_SSDCACHE, block->szSpacePath);
        break;
    case SPACE_TYPE_UNUSED: snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", SPACE_MAP_REF_UNUSED); break;
    case SPACE_TYPE_STORAGE_POOL: snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", SPACE_MAP_REF_POOL); break;
    default: snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", block->szSpacePath); break;
    }
    if ((s->pRaidList = RaidListOf(raid)) == nullptr)
        return nullptr;
    if (block->hasLVM != 0) {
        if ((s->pVG = VGOf(block, sb)) == nullptr)
            return nullptr;
        // A pool is the volume group itself, such as /dev/vg1, while the other known types are the
        // logical volume in it, /dev/vg1/lv.
        switch (s->spaceType) {
        case SPACE_TYPE_VOLUME:
        case SPACE_TYPE_ISCSI_LUN:
        case SPACE_TYPE_SSD_CACHE:
        case SPACE_TYPE_UNUSED: snprintf(s->szDevPath, sizeof(s->szDevPath), "%s/lv", block->szVGPath); break;
        case SPACE_TYPE_STORAGE_POOL: snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", block->szVGPath); break;
        default: TARV_LOG(LOG_ERR, "unknown space type: %d", s->spaceType); return nullptr;
        }
    } else {
        // Without LVM the array is the device. The type is not checked on this path, so an unknown
        // one gets through here but fails above.
        snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", raid->szPath);
    }
    snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", s->szDevPath);
    return space.release();
}

// The block of an array of an old expansion unit, which carries none on its disks; false
// (logged) when the array is to be skipped.
bool OldUnitBlock(const RAID_INFO *raid, int mdId, LVM_VG_SB_LIST *sbs, TARV_BLOCK *block)
{
    block->spaceType = SPACE_TYPE_VOLUME;
    TLIBCSzListPush(&block->pRaidUUIDs, raid->szUUID);
    LVM_VG_SB_FILTER filter{nullptr, raid->szPath};
    LVM_VG_SB *sb = nullptr;
    // A failed search skips the array, whereas a search that finds nothing means the array carries
    // no LVM and is used directly.
    const int rc = TARVLVMVGSBListSearch(sbs, &filter, &sb);
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "Failed to search LVM sb of '%s'", raid->szPath);
        return false;
    }
    if (rc == 0 || sb == nullptr) {
        block->hasLVM = 0;
        // /dev/md101 becomes /volumeX1. The caller sends only ids above 100 here, so the number is
        // at least 1.
        snprintf(block->szSpacePath, sizeof(block->szSpacePath), "/volumeX%d", mdId - 100);
        return true;
    }
    block->hasLVM = 1;
    snprintf(block->szVGPath, sizeof(block->szVGPath), "%s", sb->szPath);
    snprintf(block->szVGUUID, sizeof(block->szVGUUID), "%s", sb->szUUID);
    block->designedPVCount = sb->pvList != nullptr ? static_cast<uint32_t>(sb->pvList->nItem) : 0;
    int vgNo = 0;
    char rest = 0;
    // The trailing %c catches leftovers: /dev/vg3 converts one field and passes, giving /volume3,
    // while /dev/vg3a converts two and is refused.
    if (sscanf(sb->szPath, "/dev/vg%d%c", &vgNo, &rest) != 1) {
        TARV_LOG(LOG_ERR, "bad vg path: '%s'", sb->szPath);
        return false;
    }
    snprintf(block->szSpacePath, sizeof(block->szSpacePath), "/volume%d", vgNo);
    return true;
}

// A failed unlock is only logged and does not change the result of the dump.
void Unlock()
{
    if (TLIBCFileUnlock(TLIB_LOCK_SPACE) != 0)
        TARV_LOG(LOG_ERR, "Failed to unlock for volume/iSCSI description file. errno=[%X]", TLIBCErrGet());
}

// tempPath and step, when given, receive the temporary file's name and the step that failed.
int DocumentWrite(const char *path, const SPACE_INFO *list, int mode, bool fresh, std::string *tempPath = nullptr,
                  tarv::file::RewriteStep *step = nullptr)
{
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.fresh = fresh;
    rewrite.failedStep = step;
    rewrite.tempPath = tempPath;
    // The callback writes the whole document and picks the ending: any failed write ends in kFail,
    // so that a partly written document is not committed.
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        SpaceMapOutput output{&out, mode};
        return tarv::space::SpaceMapSpaceWrite(output, list) == 0 ? tarv::file::RewriteEnd::kCommit
                                                                  : tarv::file::RewriteEnd::kFail;
    };
    // Success is exactly 1 from RewriteFile; callers here get the usual 0 or -1.
    return tarv::file::RewriteFile(path, rewrite) == 1 ? 0 : -1;
}

// Keeps the newest copies; the names sort by their time.
void HistoryPrune()
{
    tarv::DirPtr dir(opendir(kHistoryDir));
    if (!dir) {
        TARV_LOG(LOG_ERR, "Failed to opendir '%s', errno=%m", kHistoryDir);
        return;
    }
    std::vector<std::string> names;
    const int dfd = dirfd(dir.get());
    while (const dirent *e = readdir(dir.get())) {
        const size_t len = strlen(e->d_name);
        // The prefix alone is 13 characters long, so a file named just space_history is passed
        // over along with unrelated names.
        if (len <= 13 || strncmp(e->d_name, kHistoryPrefix, strlen(kHistoryPrefix)) != 0)
            continue;
        struct stat st{};
        // The entry itself is tested, not what a link points to, so links and directories are
        // neither counted nor removed.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.emplace_back(e->d_name);
    }
    if (names.size() <= kHistoryKept)
        return;
    std::sort(names.begin(), names.end());
    // With 23 names and 20 kept, i takes 0, 1 and 2, the three oldest. Adding on the left keeps
    // the unsigned comparison from wrapping below zero.
    for (size_t i = 0; i + kHistoryKept < names.size(); ++i)
        if (unlinkat(dfd, names[i].c_str(), 0) != 0)
            TARV_LOG(LOG_ERR, "Failed to remove '%s/%s', errno=%m", kHistoryDir, names[i].c_str());
}

bool HistoryWrite(const SPACE_INFO *list)
{
    if (mkdir(kHistoryDir, 0700) == 0) {
        // The mode given to mkdir is reduced by the umask; chmod makes it exactly 0700. A
        // directory that was already there keeps its mode.
        chmod(kHistoryDir, 0700);
    } else if (errno != EEXIST) {
        TARV_LOG(LOG_ERR, "Failed to mkdir : %s , errno=%m", kHistoryDir);
        return false;
    }
    const time_t now = g_hooks.now != nullptr ? g_hooks.now() : time(nullptr);
    struct tm tm{};
    char stamp[32] = "";
    // Year first and fixed width down to the second: HistoryPrune relies on this to sort by name.
    // Two copies made within one second share a name.
    if (localtime_r(&now, &tm) == nullptr || strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm) == 0)
        return false;
    const std::string path = std::string(kHistoryDir) + "/space_history_" + stamp + ".xml";
    std::string temp;
    tarv::file::RewriteStep step = tarv::file::RewriteStep::kNone;
    if (DocumentWrite(path.c_str(), list, tarv::space::kMapModeHistory, true, &temp, &step) != 0) {
        // The step and temporary name come back from DocumentWrite so that the message can name
        // the file concerned; without a temporary name the final path is logged.
        if (step == tarv::file::RewriteStep::kRename)
            TARV_LOG(LOG_ERR, "Failed to rename '%s' to '%s', errno=%m", temp.c_str(), path.c_str());
        else
            TARV_LOG(LOG_ERR, "Failed to fopen %s, errno=%m", (temp.empty() ? path : temp).c_str());
        return false;
    }
    return true;
}

// Writes the map, its history copy and the meta file under one exclusive lock, which each exit
// after the locking gives back. A failed map ends the work. A failed history copy still lets the
// pruning and the meta file go ahead but turns the result into -1, while a failed meta dump is
// only logged.
int SpaceMapFileWrite(const SPACE_INFO *list, SPACE_META *metas)
{
    const int seconds = g_hooks.lockSeconds > 0 ? g_hooks.lockSeconds : kLockSeconds;
    if (TLIBCFileLock(TLIB_LOCK_SPACE | LOCK_EX | LOCK_NB, seconds) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        TARV_LOG(LOG_ERR, "Cannot lock for volume/iSCSI description file. errno=[%X]", TLIBCErrGet());
        return -1;
    }
    if (TARVSpaceTmpFolderCreate() != 0) {
        TARV_LOG(LOG_ERR, "Failed to create '%s'", SPACE_TMP_DIR);
        Unlock();
        return -1;
    }
    if (DocumentWrite(SPACE_MAP_FILE, list, tarv::space::kMapModeMap, false) != 0) {
        if (TLIBCErrGet() == TLIB_ERR_RENAME)
            TARV_LOG(LOG_ERR, "Failed to rename %s to %s, errno=%m", SPACE_MAP_TMP_FILE, SPACE_MAP_FILE);
        else
            TARV_LOG(LOG_ERR, "Failed to fopen '%s', errno=%m", SPACE_MAP_TMP_FILE);
        Unlock();
        return -1;
    }
    const bool historyWritten = HistoryWrite(list);
    HistoryPrune();
    // The meta file follows the map even when the copy failed: a reuse id read from an
    // older meta file could be handed out again.
    if (TARVSpaceMetaDump2File(metas) != 0)
        TARV_LOG(LOG_ERR, "Failed to dump space meta data");
    Unlock();
    return historyWritten ? 0 : -1;
}

}  // namespace

namespace tarv::space {

void SpaceMapDumpHooksSet(const SpaceMapDumpHooks *hooks) { g_hooks = hooks != nullptr ? *hooks : SpaceMapDumpHooks{}; }

}  // namespace tarv::space

// Builds the spaces and their meta records from the arrays, then hands both to SpaceMapFileWrite.
// Returns the number of spaces, which may be 0, or -1. A single array that cannot be worked out is
// left out and the rest go on, but a failed listing of arrays or volume groups ends the dump
// before a map is written.
int TARVSpaceMapFileDump(void)
{
    tarv::SpaceListOwner spaces;
    tarv::SpaceMetaListOwner metas;
    int count = 0;

    // Without RAID support the first data partition is entered as /volume1. The function does not
    // stop there: volume groups and arrays are still enumerated below.
    if (TLIBCConfSupportRaid() == 0) {
        char dev[64] = "";
        if (TARVDiskFirstDataDevicePathGet(dev, sizeof(dev)) != 0) {
            TARV_LOG(LOG_ERR, "unable to get data partition");
            return -1;
        }
        // A missing device, or one whose type check gives -1, adds no volume but does not fail the
        // dump.
        if (TARVDiskIsExist(dev) == 1 && TARVFSGetExtTypeByDev(dev) != -1) {
            SPACE_INFO *volume = TARVSpaceInfoAlloc();
            if (volume == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to alloc space file obj");
                return -1;
            }
            volume->spaceType = SPACE_TYPE_VOLUME;
            snprintf(volume->szRefPath, sizeof(volume->szRefPath), "/volume1");
            snprintf(volume->szDevPath, sizeof(volume->szDevPath), "%s", dev);
            snprintf(volume->szPoolPath, sizeof(volume->szPoolPath), "%s", dev);
            // The list takes the space over only when the push succeeds, so each failed push in
            // this function has to free it.
            if (TARVSpaceInfoPush(tarv::Addr(spaces), volume) != 0) {
                TARV_LOG(LOG_ERR, "Failed to push map object");
                TARVSpaceInfoListFree(volume);
                return -1;
            }
            ++count;
        } else {
            TARV_LOG(LOG_DEBUG, "%s not exist or tarv block not found", dev);
        }
    }

    // Read once ahead of the loop, then searched by array path in OldUnitBlock and by volume group
    // UUID further down.
    LVM_VG_SB_LIST *sbs = nullptr;
    if (TARVLVMVGSBEnum(&sbs) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum LVM VG list");
        return -1;
    }
    tarv::LvmVgSbListOwner sbOwner(sbs);
    RAID_LIST *raids = nullptr;
    // A failed listing is not "no arrays": writing a map without them would lose their
    // spaces and the meta records of the arrays without members.
    if (TARVRaidInfoEnum(&raids) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum RAID list");
        return -1;
    }
    tarv::RaidListOwner raidOwner(raids);
    TARV_BLOCK *block = TARVSpaceBlockAlloc();
    if (block == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc space block");
        return -1;
    }
    tarv::SpaceBlockOwner blockOwner(block);

    for (RAID_LIST *node = raids; node != nullptr; node = node->next) {
        RAID_INFO *raid = node->pInfo;
        // The whole path is compared, so /dev/md10 is not caught by these two exclusions.
        if (raid == nullptr || strcmp(raid->szPath, "/dev/md0") == 0 || strcmp(raid->szPath, "/dev/md1") == 0)
            continue;
        SPACE_INFO *space = nullptr;
        // With no members there is no block to read, so the space is carried over from the current
        // map and its description and reuse id from the current meta file.
        if (raid->pMembers == nullptr) {
            if (SpaceMapSpaceListBuild(raid, spaces.get(), &space) != 1 || space == nullptr)
                continue;
            SPACE_META *old = nullptr;
            if (TARVSpaceMetaGet(space->szDevPath, &old) == 0 && old != nullptr)
                MetaAppend(tarv::Addr(metas), space->szDevPath, old->szDesc, old->szReuseSpaceId);
            TARVSpaceMetaListFree(old);
            if (TARVSpaceInfoPush(tarv::Addr(spaces), space) != 0) {
                TARVSpaceInfoListFree(space);
                continue;
            }
            ++count;
            continue;
        }
        // The UUID is stored in the enumerated array itself, so the copies made from it later
        // carry it too.
        if (TARVRaidUUIDGet(raid->szPath, raid->szUUID, sizeof(raid->szUUID)) != 1)
            continue;
        // One block serves all arrays. Without the reset, values of the previous array would stay,
        // and OldUnitBlock would add its UUID to a list that still held older ones.
        TARVSpaceBlockReset(block);
        int mdId = 0;
        if (sscanf(raid->szPath, "/dev/md%d", &mdId) != 1) {
            TARV_LOG(LOG_ERR, "Failed to get mdId: %s", raid->szPath);
            continue;
        }
        // /dev/md100 still has its block read from the disks; from /dev/md101 on the block is made
        // up by OldUnitBlock.
        if (mdId <= 100) {
            const int rc = TARVSpaceRaidBlockGet(raid, block);
            if (rc < 1) {
                TARV_LOG(LOG_ERR, "Failed to get TARV-block of '%s', ret=%d", raid->szPath, rc);
                TARV_LOG(LOG_ERR, "Failed to get tarv block: %s", raid->szPath);
                continue;
            }
        } else if (!OldUnitBlock(raid, mdId, sbs, block)) {
            TARV_LOG(LOG_ERR, "Failed to get tarv block: %s", raid->szPath);
            continue;
        }

        LVM_VG_SB *sb = nullptr;
        if (block->hasLVM != 0) {
            SPACE_FILTER filter{};
            // Arrays of one volume group share its UUID. The first brings in the space and its
            // meta record; later ones only join its RAID list and are not counted again.
            filter.szVGUUID = block->szVGUUID;
            SPACE_INFO *joined = nullptr;
            if (TARVSpaceInfoSearch(spaces.get(), &filter, &joined) == 1 && joined != nullptr) {
                RAID_INFO *dup = TARVRaidInfoDup(raid);
                if (dup == nullptr || TARVRaidListPush(&joined->pRaidList, dup) != 0) {
                    TARV_LOG(LOG_ERR, "Failed to push RAID info [%s] into list, errno=%m", raid->szPath);
                    TARVRaidInfoFree(dup);
                } else if (joined->pVG != nullptr && TLIBCSzListFind(joined->pVG->pvList, raid->szPath) < 0) {
                    // The path is added only if absent, because VGOf may already have copied it
                    // from the super block's device list.
                    TLIBCSzListPush(&joined->pVG->pvList, raid->szPath);
                }
                continue;
            }
            LVM_VG_SB_FILTER byUuid{block->szVGUUID, nullptr};
            if (TARVLVMVGSBListSearch(sbs, &byUuid, &sb) != 1)
                sb = nullptr;
            // The block names a volume group for which no super block was found, so the space from
            // the current map is preferred. Failing that, NewSpace builds one from the block, with
            // blNormal left at 0.
            if (sb == nullptr && SpaceMapSpaceListBuild(raid, spaces.get(), &space) != 1)
                space = nullptr;
        }
        if (space == nullptr && (space = NewSpace(raid, block, sb)) == nullptr)
            continue;

        // A pool gets records for its volumes as well as its own. An SSD cache falls to the
        // default and gets none.
        switch (space->spaceType) {
        case SPACE_TYPE_VOLUME:
        case SPACE_TYPE_ISCSI_LUN:
        case SPACE_TYPE_UNUSED: SpaceMapMetaCollect(space, block, tarv::Addr(metas)); break;
        case SPACE_TYPE_STORAGE_POOL:
            PoolMetaCollect(space, tarv::Addr(metas));
            SpaceMapMetaCollect(space, block, tarv::Addr(metas));
            break;
        default: break;
        }
        if (TARVSpaceInfoPush(tarv::Addr(spaces), space) != 0) {
            TARVSpaceInfoListFree(space);
            continue;
        }
        ++count;
    }

    if (SpaceMapFileWrite(spaces.get(), metas.get()) != 0)
        return -1;
    // Reached only when both the map and its history copy were written; a failed meta file does
    // not show in the count.
    return count;
}
