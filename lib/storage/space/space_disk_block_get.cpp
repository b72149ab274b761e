/*
 * Reads the space record that is stored at a fixed offset on a disk and returns 1 if there is one,
 * 0 if there is none and -1 on an error. TARVSpaceDiskBlockGet checks the magic and the version,
 * and the version selects the list of fields to read. ReadField and ReadRaids then consume these
 * one after another from the same descriptor, so the file position carries the state and a field
 * read out of order would shift all that follow. After an error the record may be partly filled.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/disk.h"
#include "tarv/space.h"

namespace {

using tarv::space::BlockField;

// Reads one field into the record. A text without its NUL is cut at its last byte.
bool ReadField(int fd, TARV_BLOCK *block, BlockField f, bool eitherOrder)
{
    int width = 0;
    // A non-null result from BlockText marks a text field and sets its width; the other fields are
    // 32-bit numbers.
    if (char *text = tarv::space::BlockText(block, f, &width); text != nullptr) {
        if (tarv::space::SpaceIntReadString(fd, text, width) != 0)
            return false;
        text[width - 1] = '\0';
        return true;
    }
    uint32_t *number = tarv::space::BlockNumber(block, f);
    return eitherOrder ? tarv::space::SpaceIntReadIntEitherOrder(fd, number) == 0
                       : tarv::space::SpaceIntReadInt(fd, number) == 0;
}

// The stored form is a count followed by that many UUIDs of TARV_BLOCK_UUID_SIZE bytes each, so a
// count of 2 consumes two such slots. WriteRaids in the block writer produces the same form.
bool ReadRaids(int fd, TARV_BLOCK *block)
{
    uint32_t count = 0;
    // More arrays than any space has marks a damaged block; reading on would append
    // until memory or the disk ran out.
    if (tarv::space::SpaceIntReadInt(fd, &count) != 0)
        return false;
    if (count > TARV_BLOCK_MAX_RAIDS) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        char uuid[TARV_BLOCK_UUID_SIZE] = {};
        if (tarv::space::SpaceIntReadString(fd, uuid, sizeof(uuid)) != 0)
            return false;
        // The stored bytes may lack a NUL, and the list push needs a terminated string.
        uuid[sizeof(uuid) - 1] = '\0';
        if (TLIBCSzListPush(&block->pRaidUUIDs, uuid) < 0)
            return false;
    }
    return true;
}

}  // namespace

int TARVSpaceDiskBlockGet(const char *diskPath, TARV_BLOCK *block)
{
    if (diskPath == nullptr || block == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const DISK_PORT_TYPE port = TARVExternalDiskPortCheck(diskPath);
    if (port == DISK_PORT_ERROR || port == DISK_PORT_BOOT) {
        TARV_LOG(LOG_ERR, "bad paramters: disk path: %s", diskPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The record is cleared before reading, since ReadRaids appends to its UUID list and entries
    // of an earlier disk would otherwise remain.
    TARVSpaceBlockReset(block);
    char disk[64];
    // The block offset counts from the start of the whole disk, so a partition path is cut back to
    // its disk before the open.
    if (TARVDiskPartitionNumRemove(diskPath, disk, sizeof(disk)) != 0) {
        TARV_LOG(LOG_ERR, "bad paramters: disk path: %s", diskPath);
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    tarv::UniqueFd fd(open(disk, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        TARV_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", disk);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (lseek(fd.get(), TARV_BLOCK_OFFSET, SEEK_SET) != TARV_BLOCK_OFFSET) {
        TARV_LOG(LOG_ERR, "lseek failed: %s,  msg:%m", disk);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    if (tarv::space::SpaceIntReadString(fd.get(), block->szMagic, sizeof(block->szMagic)) != 0) {
        TARV_LOG(LOG_ERR, "failed to read tarvblock into %s", disk);
        return -1;
    }
    block->szMagic[sizeof(block->szMagic) - 1] = '\0';
    // Another magic means that the disk carries no block, which is a normal answer and not an
    // error; the reset drops the bytes just read.
    if (strcmp(block->szMagic, TARV_BLOCK_MAGIC) != 0) {
        TARVSpaceBlockReset(block);
        return 0;
    }
    uint32_t version = 0;
    // The layout is not known before the version is, so the version itself goes through the reader
    // that takes either order. Among the later fields only those of version 1 are read that way.
    if (tarv::space::SpaceIntReadIntEitherOrder(fd.get(), &version) != 0) {
        TARV_LOG(LOG_ERR, "failed to read tarvblock into %s", disk);
        return -1;
    }
    if (version == 0) {
        TARVSpaceBlockReset(block);
        return 0;
    }
    // A version above the known maximum has no layout to follow here, so it is an error and not a
    // missing block.
    if (version > TARV_BLOCK_MAX_VERSION) {
        TARV_LOG(LOG_ERR, "bad tarvblock version %d of %s", static_cast<int>(version), disk);
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    block->version = version;
    const tarv::space::BlockLayout layout = tarv::space::BlockLayoutOf(version);
    for (size_t i = 0; i < layout.count; ++i) {
        const BlockField f = layout.fields[i];
        bool ok;
        if (f == BlockField::kRaids) {
            ok = ReadRaids(fd.get(), block);
            if (!ok)
                TARV_LOG(LOG_ERR, "failed to read RAID Count from disk tarvblock");
        } else {
            ok = ReadField(fd.get(), block, f, version == 1);
            if (!ok && tarv::space::IsVGField(f))
                TARV_LOG(LOG_ERR, "failed to read LVM info into disk tarvblock");
            else if (!ok)
                TARV_LOG(LOG_ERR, "failed to read space info from disk tarvblock");
        }
        if (!ok) {
            TARV_LOG(LOG_ERR, "failed to read tarvblock from %s", disk);
            return -1;
        }
    }
    return 1;
}
