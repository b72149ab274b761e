// Reading the mounts of a USB or eSATA disk: shared by the eSATA volume reader and the
// external-disk volume records.
#ifndef TARV_LIB_VOLUME_EXT_MOUNT_H
#define TARV_LIB_VOLUME_EXT_MOUNT_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tarv/volume.h"

namespace tarv::volume {

// Whether the mounted device is the disk ("/dev/sdq") or one of its partitions ("/dev/sdq1";
// "/dev/sdqa1" is another disk). *partNo gets -1 for the disk itself, else the number.
bool MountOfDisk(const char *device, const char *diskPath, int *partNo);

// Whether the mount point is the prefix ("/volumeUSB") and a decimal number or none,
// followed by "/" or its end; *number gets the number, -1 when none follows the prefix.
bool MountPointNumber(const char *mountPoint, const char *prefix, int *number);

// The sizes in MiB of the file system at the mount path; on a failed statfs both are 0 and
// the status becomes unusable.
void VolumeSizesTake(const char *mountPath, DISK_VOL_INFO *info);

// The mount table's type as the records give it: "fuseblk" is "ntfs".
const char *MountFsName(const char *type);

// The share the share map gives the volume: the key is the disk's GUID (from the class's
// table, at most guidMax characters) and the text after the mount path's last "-" ("%s|%s"),
// or the GUID alone ("%s|"). True with the share's name and path in info.
bool ShareFromMap(const char *guidTable, const char *devName, int guidMax, const char *mountPath,
                  DISK_VOL_INFO *info);

// A bounded copy; false when the text was cut.
template <size_t N>
bool CopyText(char (&field)[N], const char *text)
{
    const int n = snprintf(field, N, "%s", text);
    return n >= 0 && static_cast<size_t>(n) < N;
}

// The pieces one after another into the field, cut to fit; false when cut.
template <size_t N>
bool Concat(char (&field)[N], std::initializer_list<std::string_view> pieces)
{
    size_t at = 0;
    bool whole = true;
    for (std::string_view p : pieces) {
        const size_t n = std::min(p.size(), N - 1 - at);
        whole = whole && n == p.size();
        memcpy(field + at, p.data(), n);
        at += n;
    }
    field[at] = '\0';
    return whole;
}

// "a/b" into the field; false when it was cut.
template <size_t N>
bool JoinPath(char (&field)[N], const char *a, const char *b)
{
    return Concat(field, {a, "/", b});
}

// The text and a number ("usbshare" 12: "usbshare12"); false when it was cut.
template <size_t N>
bool TextNumber(char (&field)[N], const char *text, int number)
{
    const std::string digits = std::to_string(number);
    return Concat(field, {text, digits});
}

}  // namespace tarv::volume

#endif
