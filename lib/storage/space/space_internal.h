// Steps shared by the storage-space functions.
#ifndef TARV_LIB_SPACE_INTERNAL_H
#define TARV_LIB_SPACE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "tarv/space.h"

namespace tarv::space {

enum class DirState {
    kMissing,  // no "/tmp/space": nothing has been announced or written yet
    kTrusted,  // a root-owned directory that nobody else may write
    kRefused,  // anything else; logged, and the error record set
};

// "/tmp/space" lies in world-writable "/tmp": only a directory of root's that no one
// else can write (not a symbolic link to one) holds files the storage manager may
// believe. Every reader and writer of the directory asks here first.
DirState CheckSpaceDir();

// Links a record into a list: first when the list is empty, else right after the first
// record. NULL records are ignored.
void SpaceBuildingPush(SPACE_BUILDING **list, SPACE_BUILDING *record);

// Fixed-width fields of the on-disk metadata blocks: a text written as its whole width
// (the text, then NUL bytes; a text that leaves no NUL is refused) and read as exactly
// that many bytes, and 4-byte big-endian integers (read as 0 after a short read). Each
// gives 0 or -1.
int SpaceIntReadString(int fd, char *buf, int width);
int SpaceIntWriteString(int fd, const char *text, int width);
int SpaceIntReadInt(int fd, uint32_t *value);
int SpaceIntWriteInt(int fd, uint32_t value);
// The version field of the per-disk block and the integers of its first version: early
// writers stored them little-endian, so a first byte other than 0 means that order.
int SpaceIntReadIntEitherOrder(int fd, uint32_t *value);

// The fields of the per-disk block after its magic and version, in the order of a
// version's layout on the disk.
enum class BlockField {
    kSpaceType, kSpacePath, kReuseId, kDesc, kCross, kCacheMode, kCacheUUID,  // the space
    kHasLVM, kVGPath, kVGUUID, kDesignedPV,                                   // its volume group
    kRaids,                                                                    // count and UUIDs
};
struct BlockLayout {
    const BlockField *fields;
    size_t count;
};
// Versions 1 to 5 have layouts of their own; any other number gives version 4's, in
// which a record of zeros erases a block.
BlockLayout BlockLayoutOf(uint32_t version);
inline bool IsVGField(BlockField f)
{
    return f == BlockField::kHasLVM || f == BlockField::kVGPath || f == BlockField::kVGUUID ||
           f == BlockField::kDesignedPV;
}
// The record's member behind a field: a text with its width, or a number.
template <class Block>
auto BlockText(Block *b, BlockField f, int *width) -> decltype(&b->szSpacePath[0])
{
    switch (f) {
    case BlockField::kSpacePath: *width = sizeof(b->szSpacePath); return b->szSpacePath;
    case BlockField::kReuseId: *width = sizeof(b->szReuseSpaceId); return b->szReuseSpaceId;
    case BlockField::kDesc: *width = sizeof(b->szDesc); return b->szDesc;
    case BlockField::kCacheUUID: *width = sizeof(b->szCacheUUID); return b->szCacheUUID;
    case BlockField::kVGPath: *width = sizeof(b->szVGPath); return b->szVGPath;
    case BlockField::kVGUUID: *width = sizeof(b->szVGUUID); return b->szVGUUID;
    default: return nullptr;
    }
}
template <class Block>
auto BlockNumber(Block *b, BlockField f) -> decltype(&b->version)
{
    switch (f) {
    case BlockField::kSpaceType: return &b->spaceType;
    case BlockField::kCross: return &b->isCrossEBox;
    case BlockField::kCacheMode: return &b->cacheMode;
    case BlockField::kHasLVM: return &b->hasLVM;
    case BlockField::kDesignedPV: return &b->designedPVCount;
    default: return nullptr;
    }
}

// The pool metadata area's header, read from and written at the descriptor's position.
// Reached by the area's own functions only.
int ReadHeader(int fd, POOL_META_HEADER *header);
int SetHeader(POOL_META *meta);

// Notes a storage-manager lock this process now holds; TARVSpaceUnlock releases only
// those.
void SpaceLockHeldAdd(int semId);

// An attribute value of the space map as written: & < > and " as entities, which the
// reader's XML parser turns back, so a LUN reference or a disk serial holding them
// neither breaks the map nor adds attributes. Any other text stays byte for byte.
std::string MapAttrEscape(const char *value);

// The disks a slice or a new array needs for a redundant disk count: 2 for 1, 4 for 2;
// -1 (logged) for any other count.
int SpaceIntRedundantDiskCountGet(int redundantDiskCount);
// The array states a rebuild wait accepts for a redundant disk count: normal only for 1,
// normal or degraded for 2, any state (-1, logged) for any other count.
int SpaceIntRaidWaitMaskGet(int redundantDiskCount);

// The hybrid planner: cuts the room of the request's disks into equal slices, each on
// enough disks for the redundancy, numbered from the first number up to the last logical
// partition; appends them to the request's plan. 0 or -1.
int SpaceDiskDataPartitionPlanHybrid(SPACE_HYBRID_PLAN *request);
// room less its remainders modulo 16065 and 32, less the reserve; 0 when that is not
// larger than the reserve.
uint64_t SpaceDiskDataPartSizeAlign(uint64_t room, uint64_t reserve);
// The smallest non-zero room of the disks (kind 1, 2), or that disk's whole size (kind
// 3); 0 when no disk has room or for another kind.
uint64_t SpaceDiskDataSmallestUnallocGet(int kind, const SPACE_DISK_SIZE *disks, int count);
// Copies path and room of each source disk that has room to target[first...]; the number
// copied.
int SpaceDiskDataUnallocCopy(SPACE_DISK_SIZE *target, int first, const SPACE_DISK_SIZE *source, int count);

// Whether the data partitions of a plan's first disks may be deleted before creation: a
// plan starting above partition 5 adds slices after partitions the disks already hold.
inline bool PlanStartsDataPartitions(int firstPartNo)
{
    return firstPartNo == 3 || firstPartNo == 5 || firstPartNo == -1;
}

// Writes the disk-count limits of building an array of the level (the size is left
// alone); the maximum, or the level itself without a record.
int SpaceRaidLevelDiskLimitGet(RAID_LEVEL level, SPACE_DISK_LIMIT *limits);

// The space map as the writer prints it: into a rewrite's temporary file, mode 1 for the
// map itself, mode 2 for a history copy (which adds the disks of each array).
}  // namespace tarv::space
namespace tarv::file {
class RewriteOut;
}
namespace tarv::space {
inline constexpr int kMapModeMap = 1;
inline constexpr int kMapModeHistory = 2;
struct SpaceMapOutput {
    tarv::file::RewriteOut *out;
    int mode;
};
using SpaceMapLVPrinter = int (*)(SpaceMapOutput &output, int indent, const char *path, const char *devPath);
// Each printer gives 0, or -1 when the output could not be written.
int SpaceMapIndentWrite(SpaceMapOutput &output, int n);
int SpaceMapVolumeWrite(SpaceMapOutput &output, int indent, const char *path, const char *devPath);
int SpaceMapIscsiTrgWrite(SpaceMapOutput &output, int indent, const char *path, const char *devPath);
int SpaceMapVolumesBeginWrite(SpaceMapOutput &output, int indent);
int SpaceMapVolumesEndWrite(SpaceMapOutput &output, int indent);
int SpaceMapIscsiTrgsBeginWrite(SpaceMapOutput &output, int indent);
int SpaceMapIscsiTrgsEndWrite(SpaceMapOutput &output, int indent);
// The printer for every LV of the type, with the LV's reference path and its path.
int SpaceMapLVListWrite(SpaceMapOutput &output, int indent, int lvType, SpaceMapLVPrinter printer,
                        const LVM_LV_INFO *lvList);
int SpaceMapRaidWrite(SpaceMapOutput &output, int indent, const RAID_INFO *raid);
// The whole document of the list.
int SpaceMapSpaceWrite(SpaceMapOutput &output, const SPACE_INFO *list);

// What a test may shorten or fix: the seconds the writer tries for the space lock and
// the clock that names the history copies. NULL entries / a NULL table take the real ones.
struct SpaceMapDumpHooks {
    int lockSeconds;           // 0 or less: 50
    time_t (*now)(void);
};
void SpaceMapDumpHooksSet(const SpaceMapDumpHooks *hooks);

// The seconds TARVSpacePoolLVDelete and TARVSpaceMigrateRaid1To5 wait for the volume-group
// lock, for tests; 0 or less restores their own. SpaceVgLockSeconds gives the one set, or
// the caller's own when none is.
void SpaceVgLockSecondsSet(int seconds);
int SpaceVgLockSeconds(int own);

}  // namespace tarv::space

#endif
