/*
 * Moves the data of a hidden or database service to a new volume. Folder and parent names follow
 * from the kind, the target is checked for space and parsed for its own kind, and then one of four
 * ways applies: create an empty folder when there is no old data, copy to an external disk, move
 * as a share, or move as a database. Share kinds return 0 at once with nothing moved.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/proc.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace {

constexpr int kServiceUid = 1024;
constexpr int kServiceGid = 100;
// Volume kinds whose data is copied as to an external disk: USB, eSATA and the kind above
// them.
constexpr int kExternalKinds = VOLUME_KIND_USB | VOLUME_KIND_SATA | 16;

// "<volume>/<parent>/<folder>", or "<volume>/<folder>" without a parent; false when it
// does not fit a path buffer.
bool DataPath(char (&out)[4096], const char *volume, const char *parent, const char *folder)
{
    const int n = parent != nullptr ? snprintf(out, sizeof out, "%s/%s/%s", volume, parent, folder)
                                    : snprintf(out, sizeof out, "%s/%s", volume, folder);
    // snprintf returns the length it wanted to write, so 4096 or more means the path was cut; 4095
    // characters still fit.
    return n >= 0 && static_cast<size_t>(n) < sizeof out;
}

// The database move on an internal volume. The copy is made in a folder of its own that
// mkdtemp creates in "<root>/@tmp": that folder is world-writable, and a name anyone can
// guess there would let a planted link redirect root's copy. The move is done once the
// copy is renamed into place; the old copy that stays behind after that is only logged.
int DatabaseMove(const char *src, const char *dst)
{
    bool moved = false;
    // Kept outside the lambda so that the cleanup after it runs whichever return ended the steps.
    std::string privateDir;
    [&] {
        VOLUME_PATH_INFO root{};
        if (TARVVolumePathParse(dst, &root) != 0) {
            TARV_LOG(LOG_ERR, "Get Volume number failed.");
            // Keeps a code that is already set and fills one in only when there is none.
            if (TLIBCErrGet() == 0)
                TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
            return;
        }
        const std::string tmpDir = std::string(root.szRootPath) + "/@tmp";
        if (mkdir(tmpDir.c_str(), 0777) == 0) {
            // The umask may have narrowed the mode given to mkdir, so it is set again; a folder
            // that already existed is left as it is.
            chmod(tmpDir.c_str(), 0777);
        } else if (errno != EEXIST) {
            TLIBC_ERR_SET(errno == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
            TARV_LOG(LOG_ERR, "mkdir tmp dir failed [%s], %m", tmpDir.c_str());
            return;
        }
        const char *slash = strrchr(dst, '/');
        // With dst "/volume2/@database/mysql" and root "/volume2", the name is "mysql" and the
        // pattern "/volume2/@tmp/mysql.XXXXXX".
        const std::string name = slash != nullptr ? slash + 1 : dst;
        std::string pattern = tmpDir + "/" + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            TLIBC_ERR_SET(errno == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
            TARV_LOG(LOG_ERR, "mkdir tmp dir failed [%s], %m", pattern.c_str());
            return;
        }
        // Taken only after mkdtemp has made the folder and put the real name into pattern, because
        // the cleanup deletes whatever this names.
        privateDir = pattern;
        const std::string copy = privateDir + "/" + name;
        // The copy path does not exist yet, so cp creates it under that name rather than inside
        // it; -a keeps modes, times and, for root, owners.
        if (TLIBCExec("/bin/cp", "-a", src, copy.c_str(), nullptr) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_COPY);
            TARV_LOG(LOG_ERR, "Execute [cp -a %s %s] failed, %m" TLIBC_ERR_FMT, src, copy.c_str(), TLIBC_ERR_ARGS);
            return;
        }
        // The copy already lies under the root parsed from dst, so the long copying is over before
        // dst appears.
        if (TLIBCFileRename(copy.c_str(), dst) != 0) {
            TARV_LOG(LOG_ERR, "Rename from %s to %s failed, %m", copy.c_str(), dst);
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            return;
        }
        // From here the data counts as moved, so a failed removal of src still ends in 0.
        moved = true;
        // A read-only old volume keeps its copy.
        if (TARVVolumeIsWritable(src) == 1 && TLIBCExec("/bin/rm", "-rf", src, nullptr, nullptr) != 0) {
            tarv::ErrorKeep keep;
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            TARV_LOG(LOG_ERR, "Execute [rm -rf %s] failed, %m" TLIBC_ERR_FMT, src, TLIBC_ERR_ARGS);
        }
    }();
    // Also runs after success, when the rename has left the private folder empty.
    if (!privateDir.empty()) {
        tarv::ErrorKeep keep;
        if (TLIBCExec("/bin/rm", "-rf", privateDir.c_str(), nullptr, nullptr) != 0)
            TARV_LOG(LOG_ERR, "Execute [rm -rf %s] failed, %m" TLIBC_ERR_FMT, privateDir.c_str(), TLIBC_ERR_ARGS);
    }
    if (!moved) {
        TARV_LOG(LOG_ERR, "change database volume from %s to %s failed.", src, dst);
        return -1;
    }
    return 0;
}

}  // namespace

int TARVServiceVolumeChange(const TARV_SERVICE_SETTING *pServ, const char *szNewVolume)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pServ) || !TLIBC_CHECK_ARG(((void *)0) != szNewVolume) ||
        !TLIBC_CHECK_ARG(0 != *szNewVolume))
        return -1;
    if (pServ->kind == TARV_SERVICE_KIND_SHARE)
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        char folder[52];
        const char *parent = nullptr;
        char prepared[4096];
        if (pServ->kind == TARV_SERVICE_KIND_HIDDEN) {
            const int n = snprintf(folder, sizeof folder, "@%s", pServ->szShareName);
            // The buffer takes "@" and up to 50 characters of the name.
            if (n < 0 || static_cast<size_t>(n) >= sizeof folder) {
                TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
                return -1;
            }
        } else if (pServ->kind == TARV_SERVICE_KIND_DATABASE) {
            snprintf(folder, sizeof folder, "%s", pServ->szShareName);
            parent = "@database";
            const int n = snprintf(prepared, sizeof prepared, "%s/%s", szNewVolume, parent);
            if (n < 0 || static_cast<size_t>(n) >= sizeof prepared) {
                TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
                return -1;
            }
            // The parent must exist before the database folder can be renamed into it.
            if (TARVFSMkdirP(prepared, nullptr, 1, kServiceUid, kServiceGid, 0755) != 0) {
                TARV_LOG(LOG_ERR, "Failed to prepare dir [%s] " TLIBC_ERR_FMT, prepared, TLIBC_ERR_ARGS);
                return -1;
            }
        } else {
            TARV_LOG(LOG_ERR, "Error share type for service = %d", pServ->id);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }

        const int fits = CheckTargetFolderSize(folder, parent, pServ->szVolumePath, szNewVolume);
        // Any result but 0 stops the move before data is touched, and the caller sees
        // TLIB_ERR_VOLUME_TOO_SMALL.
        if (fits != 0) {
            TARV_LOG(LOG_ERR, "Failed to get check free space. [Volume %s] ", szNewVolume);
            TLIBC_ERR_SET(TLIB_ERR_VOLUME_TOO_SMALL);
            return -1;
        }

        char src[4096], dst[4096];
        if (!DataPath(src, pServ->szVolumePath, parent, folder) || !DataPath(dst, szNewVolume, parent, folder)) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }

        VOLUME_NUM_INFO target{};
        if (TARVVolumeMountPathParse(szNewVolume, &target) != 1) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "Failed to check volume type: newpath = %s " TLIBC_ERR_FMT, szNewVolume,
                     TLIBC_ERR_ARGS);
            return -1;
        }

        // Without old data there is nothing to move, so an empty folder is enough.
        if (access(src, F_OK) != 0)
            return TARVFSMkdirP(dst, nullptr, 1, -1, -1, -1) == 0 ? 0 : -1;

        // Tested before the service kind, so hidden and database services alike take this way to
        // an external target.
        if ((target.kind & kExternalKinds) != 0)
            return TARVCopyDirToExternal(src, dst, 0, nullptr) == 0 ? 0 : -1;
        if (pServ->kind == TARV_SERVICE_KIND_HIDDEN)
            return TARVShareMove(src, dst, TARV_SHARE_MOVE_THROUGH_TMP, nullptr) == 0 ? 0 : -1;
        return DatabaseMove(src, dst);
    });
}
