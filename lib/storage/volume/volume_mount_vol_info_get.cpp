/*
 * Finds the volume that a path lies on and reports its mount state. The path is parsed for kind
 * and number and cut to its leading components. For USB and SATA paths the file system is asked
 * directly at that prefix, while other kinds are looked up in the enumerated volume list by exact
 * mount path.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "volume/volume_internal.h"

// Null text gives an empty field. Bytes after the NUL keep their old content.
void tarv::volume::CopyField(char (&field)[32], const char *text)
{
    // The record's layout is fixed; a longer text keeps its first 31 bytes.
    const size_t len = text != nullptr ? strnlen(text, sizeof(field) - 1) : 0;
    if (len > 0)
        memcpy(field, text, len);
    field[len] = '\0';
}

// Copies path into buf and cuts it after n components by counting the slashes after the first.
// "/volumeUSB1/usbshare/a" gives "/volumeUSB1/usbshare" for n = 2 and "/volumeUSB1" for n = 1.
int tarv::volume::VolumeMountPathPrefixGet(const char *path, int n, char *buf, int size)
{
    if (path == nullptr || path[0] != '/' || n <= 0 || buf == nullptr || size <= 0 ||
        strlen(path) + 1 > static_cast<size_t>(size)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(buf, 0, static_cast<size_t>(size));
    memcpy(buf, path, strlen(path));
    int seen = 0;
    for (char *p = buf + 1; *p != '\0'; ++p) {
        if (*p == '/' && ++seen == n) {
            *p = '\0';
            return 0;
        }
    }
    // A path of exactly n components has no slash to cut at and passes whole. "/volume1" with n =
    // 2 has seen 0 and fails.
    if (seen == n - 1)
        return 0;
    TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    return -1;
}

// Fills the record for an external mount, leaving out->next alone. The fields other than writable
// are set only once the file system has answered.
int tarv::volume::VolumeMountVolInfoFromFSInfo(const char *mountPath, const VOLUME_NUM_INFO *numInfo,
                                               TARVVOLINFOLIST *out)
{
    if (mountPath == nullptr || numInfo == nullptr || out == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    tarv::FsInfoOwner fs;
    if (FSInfoGet(mountPath, tarv::Addr(fs)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to FSInfoGet (%s)", mountPath);
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return -1;
    }
    // A lookup that succeeds without a result is treated as not mounted.
    if (fs == nullptr) {
        out->writable = 0;
        TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return -1;
    }
    out->number = numInfo->number;
    out->kind = numInfo->kind;
    out->container = VOLUME_CONTAINER_EXTERNAL;
    out->mounted = 1;
    out->ullFree = fs->ullAvail;
    out->ullTotal = fs->ullTotal;
    out->fsType = fs->fsType;
    out->writable = fs->access == FS_ACCESS_RW ? 1 : 0;
    CopyField(out->szMountPath, mountPath);
    CopyField(out->szDevPath, fs->szDevice);
    return 0;
}

int TARVMountVolInfoGet(const char *path, TARVVOLINFOLIST *out)
{
    using namespace tarv::volume;
    if (path == nullptr || path[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // Sized for the whole path and its NUL, so the size check in VolumeMountPathPrefixGet
        // can't fail here.
        std::string copy(strlen(path) + 1, '\0');
        const int size = static_cast<int>(copy.size());
        VOLUME_NUM_INFO num{};
        if (TARVVolumeMountPathParse(path, &num) != 1) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        // Because the error code of a failed first try is not cleared, it may remain set when the
        // second try succeeds.
        if (num.kind == VOLUME_KIND_USB || num.kind == VOLUME_KIND_SATA) {
            // The share's own mount first, then the port's.
            if (VolumeMountPathPrefixGet(path, 2, copy.data(), size) == 0 &&
                VolumeMountVolInfoFromFSInfo(copy.c_str(), &num, out) == 0)
                return 0;
            if (VolumeMountPathPrefixGet(path, 1, copy.data(), size) != 0)
                return -1;
            return VolumeMountVolInfoFromFSInfo(copy.c_str(), &num, out);
        }
        if (VolumeMountPathPrefixGet(path, 1, copy.data(), size) != 0)
            return -1;
        TARVVOLINFOLIST *list = TARVVolumeMountVolInfoEnum(0);
        int rc = -1;
        for (const TARVVOLINFOLIST *v = list; v != nullptr; v = v->next) {
            if (strcmp(v->szMountPath, copy.c_str()) != 0)
                continue;
            // A null out makes this branch a plain test for existence. The external branch above
            // fails on null instead.
            if (out != nullptr) {
                // The record's next points into the list freed below, so the caller's own link is
                // kept across the copy.
                TARVVOLINFOLIST *keep = out->next;
                *out = *v;
                out->next = keep;
            }
            rc = 0;
            break;
        }
        // A failed enumeration gives a null list, which ends as not running just like a volume
        // that isn't found.
        TARVVolInfoListFree(list);
        if (rc != 0)
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
        return rc;
    });
}
