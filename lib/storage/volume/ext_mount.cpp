/*
 * Interprets mount table entries of external disks and fills parts of a DISK_VOL_INFO from them.
 * The matchers compare a prefix and pass what follows to one strict number parser, so a similar
 * device or mount name is refused. The other functions turn a mount path into sizes or, through
 * the disk's GUID, into a share.
 */
#include "volume/ext_mount.h"

#include <sys/statfs.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "tarv/file.h"
#include "volume/share_hooks.h"

namespace tarv::volume {

namespace {

constexpr uint64_t kMiB = 1ULL << 20;

// Decimal digits only, at most nine of them.
bool ParseNumber(const char *text, size_t len, int *number)
{
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (len == 0 || len > 9)
        return false;
    int v = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *number = v;
    return true;
}

// Dividing before rounding up avoids an overflow near the top of the range: 1048576 bytes give 1,
// 1048577 give 2.
uint64_t CeilMiB(uint64_t bytes) { return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0); }

}  // namespace

bool MountOfDisk(const char *device, const char *diskPath, int *partNo)
{
    const size_t n = strlen(diskPath);
    // An empty disk path would otherwise be a prefix of every device.
    if (n == 0 || strncmp(device, diskPath, n) != 0)
        return false;
    const char *rest = device + n;
    if (*rest == '\0') {
        *partNo = -1;
        return true;
    }
    return ParseNumber(rest, strlen(rest), partNo);
}

bool MountPointNumber(const char *mountPoint, const char *prefix, int *number)
{
    const size_t n = strlen(prefix);
    if (strncmp(mountPoint, prefix, n) != 0)
        return false;
    const char *digits = mountPoint + n;
    // For "/volumeUSB12/usbshare" and the prefix "/volumeUSB" this is 2, and the number becomes
    // 12.
    const size_t len = strcspn(digits, "/");
    if (len == 0) {
        *number = -1;  // "/volumeSATA/satashare": a volume without a number
        return true;
    }
    return ParseNumber(digits, len, number);
}

void VolumeSizesTake(const char *mountPath, DISK_VOL_INFO *info)
{
    struct statfs st{};
    if (statfs(mountPath, &st) != 0) {
        info->ullTotal = 0;
        info->ullUsed = 0;
        info->status = DISK_VOL_STATUS_UNUSABLE;
        return;
    }
    const uint64_t bsize = static_cast<uint64_t>(st.f_bsize);
    info->ullTotal = CeilMiB(bsize * static_cast<uint64_t>(st.f_blocks));
    // Blocks reserved for root count as used, since f_bavail leaves them out. Both terms are
    // rounded up: 10.5 MiB in all with 4.2 available give 11 - 5 = 6.
    info->ullUsed = info->ullTotal - CeilMiB(bsize * static_cast<uint64_t>(st.f_bavail));
}

bool ShareFromMap(const char *guidTable, const char *devName, int guidMax, const char *mountPath,
                  DISK_VOL_INFO *info)
{
    return tarv::OrOutOfMemory(false, [&] {
        std::vector<char> guid(static_cast<size_t>(guidMax) + 1);
        if (TLIBCFileGetKeyValue(guidTable, devName, guid.data(), static_cast<int>(guid.size()), 0) <= 0)
            return false;
        std::string key = guid.data();
        key += '|';
        // With the GUID G, "/volumeUSB1/usbshare1-2" looks up "G|2", and a path without a dash
        // looks up "G|".
        if (const char *dash = strrchr(mountPath, '-'))
            key += dash + 1;
        std::string shareName, sharePath;
        const bool found = ShareMapNamePathGet(key.c_str(), &shareName, &sharePath) == 1;
        if (found) {
            CopyText(info->szShareName, shareName.c_str());
            CopyText(info->szSharePath, sharePath.c_str());
        }
        return found;
    });
}

const char *MountFsName(const char *type) { return strcmp(type, "fuseblk") == 0 ? "ntfs" : type; }

}  // namespace tarv::volume
