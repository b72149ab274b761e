/*
 * Writes a space record to every disk of a list, in the form that the block reader expects: magic,
 * version, then the fields of that version's layout. TARVSpaceDiskBlockSet checks the record once,
 * skips gaps and members of old expansion-unit arrays, and calls WriteDisk for the rest. WriteDisk
 * writes through one descriptor in sequence, syncs and closes it, and reports a failure of any of
 * these steps. The first failing disk ends the run, and disks written before it keep the new
 * block.
 */
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/disk.h"
#include "tarv/space.h"

namespace {

using tarv::space::BlockField;

constexpr char kMdGlob[] = "/sys/block/md*";
// The length without the NUL is 13, so in /sys/block/md101 the number starts at index 13.
constexpr size_t kMdPrefix = sizeof("/sys/block/md") - 1;

// The disks of the old expansion-unit arrays (md101 and up) never carry a block.
// 1 such a member, 0 not (or sysfs cannot be listed), -1 a path too long to test.
int IsOldEunitMember(const char *disk)
{
    // glob also returns nonzero when nothing matches, so a system without md arrays ends here with
    // 0.
    glob_t g{};
    if (glob(kMdGlob, 0, nullptr, &g) != 0) {
        globfree(&g);
        return 0;
    }
    // The partition number is kept: for /dev/sda3 and md101 the path tested below is
    // /sys/block/md101/md/dev-sda3.
    const char *name = strncmp(disk, "/dev/", 5) == 0 ? disk + 5 : disk;
    int result = 0;
    for (size_t i = 0; result == 0 && i < g.gl_pathc; ++i) {
        const char *entry = g.gl_pathv[i];
        char *end = nullptr;
        const long number = strtol(entry + kMdPrefix, &end, 10);
        // Entries without a number, with text after it such as md101p1, or with a number up to 100
        // are passed over.
        if (end == entry + kMdPrefix || *end != '\0' || number <= 100)
            continue;
        char member[128];
        const int n = snprintf(member, sizeof(member), "%s/md/dev-%s", entry, name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(member)) {
            TARV_LOG(LOG_ERR, "bad paramters: disk path: %s", disk);
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            result = -1;
            break;
        }
        // Existence alone is the answer: the kernel keeps a dev- entry under md for each member of
        // an array.
        struct stat st {};
        if (lstat(member, &st) == 0)
            result = 1;
    }
    globfree(&g);
    return result;
}

// The layout written for a record: versions 1 and 2 have no writer of their own and go
// out as version 5, which carries every field they have.
uint32_t WrittenVersion(uint32_t version)
{
    // Version 0 passes through unchanged, which TARVSpaceDiskBlockRemove depends on to write a
    // block that readers take as absent.
    return version == 1 || version == 2 ? TARV_BLOCK_VERSION : version;
}

bool WriteRaids(int fd, const TARV_BLOCK *block)
{
    TLIBSZLIST *uuids = block->pRaidUUIDs;
    if (tarv::space::SpaceIntWriteInt(fd, static_cast<uint32_t>(uuids->nItem)) != 0)
        return false;
    for (int i = 0; i < uuids->nItem; ++i) {
        // A fresh zeroed buffer per UUID pads short texts with zeros and keeps the last byte as
        // NUL. A null item is still written as a slot, because the count is already on the disk
        // and the reader will consume that many.
        char uuid[TARV_BLOCK_UUID_SIZE] = {};
        const char *item = TLIBCSzListGet(uuids, i);
        strncpy(uuid, item != nullptr ? item : "", sizeof(uuid) - 1);
        if (tarv::space::SpaceIntWriteString(fd, uuid, sizeof(uuid)) != 0)
            return false;
    }
    return true;
}

bool WriteField(int fd, const TARV_BLOCK *block, BlockField f)
{
    int width = 0;
    // Text goes out in its full fixed width, whatever its length, so the next field starts where
    // the reader looks for it.
    if (const char *text = tarv::space::BlockText(block, f, &width); text != nullptr)
        return tarv::space::SpaceIntWriteString(fd, text, width) == 0;
    return tarv::space::SpaceIntWriteInt(fd, *tarv::space::BlockNumber(block, f)) == 0;
}

int WriteDisk(const char *item, const TARV_BLOCK *block)
{
    char disk[64];
    if (TARVDiskPartitionNumRemove(item, disk, sizeof(disk)) != 0) {
        TARV_LOG(LOG_ERR, "bad paramters: disk path: %s", item);
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    // The port check comes before the open for writing, so a boot disk or an unknown device is
    // never opened here.
    const DISK_PORT_TYPE port = TARVExternalDiskPortCheck(disk);
    if (port == DISK_PORT_ERROR || port == DISK_PORT_BOOT) {
        TARV_LOG(LOG_ERR, "bad paramters: disk path: %s", disk);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(disk, O_WRONLY | O_CLOEXEC));
    if (!fd) {
        TARV_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", disk);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (lseek(fd.get(), TARV_BLOCK_OFFSET, SEEK_SET) != TARV_BLOCK_OFFSET) {
        TARV_LOG(LOG_ERR, "lseek failed: %s,  msg:%m", disk);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    // The number stored on the disk and the layout used below must come from the same converted
    // version, or the reader would pick the wrong field list.
    const uint32_t version = WrittenVersion(block->version);
    bool ok = tarv::space::SpaceIntWriteString(fd.get(), block->szMagic, sizeof(block->szMagic)) == 0 &&
              tarv::space::SpaceIntWriteInt(fd.get(), version) == 0;
    if (!ok)
        TARV_LOG(LOG_ERR, "failed to write space info into disk tarvblock");
    const tarv::space::BlockLayout layout = tarv::space::BlockLayoutOf(version);
    // Once a write fails, ok ends the loop, since later fields would land at wrong positions.
    for (size_t i = 0; ok && i < layout.count; ++i) {
        const BlockField f = layout.fields[i];
        if (f == BlockField::kRaids)
            ok = WriteRaids(fd.get(), block);
        else
            ok = WriteField(fd.get(), block, f);
        if (!ok && (f == BlockField::kRaids || tarv::space::IsVGField(f)))
            TARV_LOG(LOG_ERR, "failed to write LVM info into disk tarvblock");
        else if (!ok)
            TARV_LOG(LOG_ERR, "failed to write space info into disk tarvblock");
    }
    // The map rebuild reads the blocks back from the disks: a power cut right after a
    // change must not lose them.
    if (ok && fsync(fd.get()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to sync %s, errno=%m", disk);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        ok = false;
    }
    // The descriptor is closed by hand, because the destructor could not report a failed close.
    // The error code is set only if nothing failed before, so the first cause is kept.
    if (!fd.close() && ok) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        ok = false;
    }
    if (!ok) {
        TARV_LOG(LOG_ERR, "failed to write tarvblock into %s", disk);
        return -1;
    }
    return 0;
}

}  // namespace

int TARVSpaceDiskBlockSet(TLIBSZLIST *diskList, const TARV_BLOCK *block)
{
    if (diskList == nullptr || block == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The reader refuses a block with more arrays than this, so such a record must not be written.
    if (block->pRaidUUIDs == nullptr || block->pRaidUUIDs->nItem > TARV_BLOCK_MAX_RAIDS) {
        TARV_LOG(LOG_ERR, "bad paramters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < diskList->nItem; ++i) {
        const char *item = TLIBCSzListGet(diskList, i);
        // A gap of the list reads as the empty string.
        if (item == nullptr || item[0] == '\0') {
            TARV_LOG(LOG_ERR, "BAD PARAMETERS");
            continue;
        }
        // The raw list item is tested, before WriteDisk cuts off the partition number, since
        // arrays list their members by partition.
        const int old = IsOldEunitMember(item);
        if (old < 0)
            return -1;
        if (old == 1)
            continue;
        if (WriteDisk(item, block) != 0)
            return -1;
    }
    return 0;
}
