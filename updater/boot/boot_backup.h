// The boot-image backup on the working volume, as its writer, its clean-up and their
// tests see it.
#ifndef UPDATER_BOOT_BOOT_BACKUP_H
#define UPDATER_BOOT_BOOT_BACKUP_H

#include <sys/stat.h>

#include <string>

#include "updater/boot_patch.h"
#include "updater/updater.h"

namespace updt {

// Written into the backup directory once every image in it is copied and synced: a backup
// without it may hold half-copied images, and is never restored from in a later run.
inline constexpr char kBootBackupMarker[] = ".complete";

inline std::string BootBackupDir(const UPDT_RUN &run) { return std::string(run.szVolume) + "/" + UPDT_BOOT_BACKUP_DIR; }

// Whether dir is a directory holding the marker.
inline bool BootBackupComplete(const std::string &dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           lstat((dir + "/" + kBootBackupMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace updt

#endif
