/*
 * Tells whether a device holds reiserfs by comparing the magic text at byte 52 of its superblock
 * sector. A null path or an unreadable device counts as no.
 */
#include <cstring>

#include "tarv/disk.h"
#include "tarv/fs.h"

namespace {

constexpr unsigned long long kSuperBlockSector = 128;  // byte 65536
constexpr size_t kMagicOffset = 52;

}  // namespace

int TARVFSReiserfsMagicCheck(const char *szDevPath)
{
    if (szDevPath == nullptr)
        return 0;
    char sector[DISK_SECTOR_SIZE];
    if (TARVReadOneSectorFromDev(szDevPath, kSuperBlockSector, sector) != 0)
        return 0;
    return strncmp(sector + kMagicOffset, FS_REISERFS_MAGIC, strlen(FS_REISERFS_MAGIC)) == 0 ? 1 : 0;
}
