// Fixture trees of the backup-setting and file and path steps: the shares of a small
// appliance over the real share cache (an internal volume and a USB one), real SQLite
// archive databases, and snapshots of trees to compare runs with.
#ifndef TARV_TESTS_UPDATER_FILE_STEPS_FIXTURE_H
#define TARV_TESTS_UPDATER_FILE_STEPS_FIXTURE_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "../../lib/accounts/share/share_fixture.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv_test.h"

namespace filesteps {

inline const char *kShareConf =
    "[global]\n"
    "\tworkgroup=WG\n"
    "[backup]\n"
    "\tpath=/volume1/backup\n"
    "[docs]\n"
    "\tpath=/volume1/docs\n"
    "[usb]\n"
    "\tpath=/volumeUSB1/usbshare1-1\n";

// The shares above with their folders, and the lock folder their readers need.
inline void Shares()
{
    shares::Write(kShareConf, "maxdisks=\"4\"\n");
    for (const char *d : {"/volume1/backup", "/volume1/docs", "/volumeUSB1/usbshare1-1"})
        tarvtest::MakeDirs(d);
    tarvtest::MakeDirs("/tmp/lock");
    TLIBCFileLockCheckDir();
}

// An archive database with one source path per row (nullptr: a NULL column).
inline void ArchiveDb(const std::string &path, const std::vector<const char *> &rows)
{
    tarvtest::RemoveAll(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "create table share_archive_tb (src_path text, dst_name text);", nullptr, nullptr, nullptr);
    for (const char *row : rows) {
        char *sql = sqlite3_mprintf("insert into share_archive_tb values (%Q, 'x');", row);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_free(sql);
    }
    sqlite3_close(db);
}

// Every name below the roots with its type, mode and (for files) content, or the target of
// a link: equal snapshots mean equal trees.
inline std::string Snapshot(const std::vector<std::string> &roots)
{
    std::string script = "for r in";
    for (const std::string &r : roots)
        script += " '" + r + "'";
    script +=
        "; do [ -e \"$r\" ] || [ -L \"$r\" ] || { echo \"$r absent\"; continue; }; "
        "find \"$r\" -printf '%p %y %m %U:%G %l\\n' | sort; "
        "find \"$r\" -type f | sort | while read -r f; do echo \"== $f\"; cat \"$f\"; done; done";
    return tarvtest::Run({"/bin/sh", "-c", script}).out;
}

}  // namespace filesteps

#endif
