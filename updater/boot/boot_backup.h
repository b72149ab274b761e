// The boot-image backup on the working volume, as its writer, its clean-up and their
// tests see it.
#ifndef UPDATER_BOOT_BOOT_BACKUP_H
#define UPDATER_BOOT_BOOT_BACKUP_H

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/boot_patch.h"
#include "updater/updater.h"

namespace updt {

// Written into the backup directory once every image in it is copied and synced: a backup
// without it may hold half-copied images, and is never restored from in a later run.
inline constexpr char kBootBackupMarker[] = ".complete";

// What a complete backup was made of, kept in its marker: the files of the items of the
// runs it serves (an item among them that the backup lacks was not on the partition), and
// the partition's manifest as it stood when the backup was made (none when it had none).
struct BootBackupRecord {
    std::vector<std::string> items;
    std::optional<std::string> manifest;
};

// The marker's text of a record, and the record of a marker's text (nothing for a marker
// that holds none, such as an empty one).
std::string BootBackupRecordText(const BootBackupRecord &record);
std::optional<BootBackupRecord> BootBackupRecordParse(std::string_view text);

// Reads a whole file; false when it cannot be read, with missing set when it does not exist.
bool ReadWholeFile(const std::string &path, std::string &text, bool &missing);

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
