#define TARV_SOURCE_NAME "updater_lib"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/open_folder.h"
#include "platform/pause.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/share.h"
#include "updater/config_steps.h"

namespace {

constexpr int kShareFilter = 0x207;  // internal, USB, eSATA and mounted encrypted shares
constexpr char kBackupInfo[] = "tarvbkpinfo.db";
constexpr char kArchiveDb[] = "_Tarv_NetShareArchive.db";
constexpr char kMarker[] = ".MetaUpdate";
// The longest one archive database may take, its rows marked; the clock is read every
// this many steps of SQLite's machine.
constexpr std::chrono::seconds kDatabaseTime(60);
constexpr int kProgressSteps = 1000;

bool IsRegular(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The components of a relative folder path from a database on a share that users write:
// none may climb out of the backup set, and none may be empty ("a//b" counts once).
bool FolderComponents(std::string_view rel, std::vector<std::string> &out)
{
    if (rel.empty() || rel.front() == '/')
        return false;
    for (unsigned char c : rel) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    out.clear();
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos)
            end = rel.size();
        const std::string_view part = rel.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            out.emplace_back(part);
        start = end + 1;
    }
    return !out.empty();
}

// Mark's answer for a name that holds something else than root's own marker.
constexpr int kForeignMarker = -1;

bool OwnMarker(const struct stat &st) { return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == 0; }

// Makes (or touches) the marker of folder rel of the backup set, reaching it one component
// at a time without following a symbolic link, so that neither a ".." nor a planted link
// can lead root to make a file or change a mode outside the set. 0, the errno, or
// kForeignMarker.
int Mark(const std::string &setDir, const std::vector<std::string> &components, const char **step)
{
    *step = "TLIBCFileTouch()";
    tarv::UniqueFd set(open(setDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!set)
        return errno;
    std::string rel;
    for (const std::string &c : components)
        rel += c + "/";
    tarv::UniqueFd dir(tarv::file::OpenFolderNoFollow(set.get(), rel));
    if (!dir)
        return errno;
    tarv::UniqueFd marker(
        openat(dir.get(), kMarker, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0777));
    if (!marker) {
        if (errno != EEXIST)
            return errno;
        // Share users write here: what stands at the name is used only when it is a marker
        // root made, never a link (hard or symbolic) to another file, a FIFO or a device.
        struct stat before;
        if (fstatat(dir.get(), kMarker, &before, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!OwnMarker(before))
            return kForeignMarker;
        marker.reset(openat(dir.get(), kMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!marker)
            return errno;
        struct stat st;
        if (fstat(marker.get(), &st) != 0)
            return errno;
        if (st.st_dev != before.st_dev || st.st_ino != before.st_ino || !OwnMarker(st))
            return kForeignMarker;
    }
    *step = "chmod()";
    if (fchmod(marker.get(), 0777) != 0)
        return errno;
    return 0;
}

// One archive row: the source folder of an archived share folder.
void MarkRow(const std::string &setDir, const unsigned char *column)
{
    if (column == nullptr) {
        TARV_LOG(LOG_ERR, "Invalid parameter");
        TARV_LOG(LOG_ERR, "Fail to mark folder base backup");
        return;
    }
    const char *source = reinterpret_cast<const char *>(column);
    char volume[1024] = {0};
    if (TARVShareNamePathGet(source, volume, sizeof(volume)) != 0) {
        TARV_LOG(LOG_ERR, "Fail to invoke TARVShareNamePathGet()");
        TARV_LOG(LOG_ERR, "Fail to mark folder base backup");
        return;
    }
    const size_t volLen = strlen(volume);
    if (strncmp(source, volume, volLen) != 0 || source[volLen] != '/')
        return;
    const std::string_view rel(source + volLen + 1);
    // A whole share, not a folder of one.
    if (rel.find('/') == std::string_view::npos)
        return;
    std::vector<std::string> components;
    if (!FolderComponents(rel, components)) {
        TARV_LOG(LOG_ERR, "Refused folder path (%s)", source);
        TARV_LOG(LOG_ERR, "Fail to mark folder base backup");
        return;
    }
    const char *step = nullptr;
    const int err = Mark(setDir, components, &step);
    if (err != 0) {
        const std::string marker = setDir + "/" + std::string(rel) + "/" + kMarker;
        if (err == kForeignMarker)
            TARV_LOG(LOG_ERR, "Refused marker (%s): not a file of root's own, left alone", marker.c_str());
        else
            TARV_LOG(LOG_ERR, "Fail to invoke %s (%s) (%d)(%s)", step, marker.c_str(), err, strerror(err));
        TARV_LOG(LOG_ERR, "Fail to mark folder base backup");
    }
}

// Stops the statement once the time for one database has passed.
int PastDeadline(void *deadline)
{
    return tarv::MonotonicNow() >= *static_cast<const std::chrono::nanoseconds *>(deadline) ? 1 : 0;
}

// The archive database of one backup set, read only. Share users can replace it: it is
// never reached through a link, its schema is not trusted to run more than plain SQL,
// and a view that never ends cannot hold the boot phase beyond the limit.
void MarkSet(const std::string &setDir, const std::string &dbPath)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    bool failed = false;
    std::chrono::nanoseconds deadline = tarv::MonotonicNow() + kDatabaseTime;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
        TARV_LOG(LOG_ERR, "Fail to open backup database (%s)", dbPath.c_str());
        failed = true;
    } else if (sqlite3_prepare_v2(db, "select * from share_archive_tb;", -1, &stmt, nullptr) != SQLITE_OK) {
        TARV_LOG(LOG_ERR, "Fail to query archive database");
        failed = true;
    } else {
        sqlite3_progress_handler(db, kProgressSteps, PastDeadline, &deadline);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            MarkRow(setDir, sqlite3_column_text(stmt, 0));
        if (rc != SQLITE_DONE)
            TARV_LOG(LOG_ERR, "sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (failed)
        TARV_LOG(LOG_ERR, "Fail to check folder base backup");
}

void MarkShare(const char *name)
{
    char sharePath[1024] = {0};
    if (TARVSharePathGet(name, sharePath, sizeof(sharePath)) != 0) {
        TARV_LOG(LOG_ERR, "Fail to get share path (%s)", name);
        return;
    }
    tarv::DirPtr dir(opendir(sharePath));
    if (!dir) {
        TARV_LOG(LOG_ERR, "Fail to open folder (%s) (%m)", sharePath);
        return;
    }
    while (const struct dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        const std::string setDir = std::string(sharePath) + "/" + e->d_name;
        struct stat st;
        if (e->d_type != DT_DIR && (e->d_type != DT_UNKNOWN || lstat(setDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            continue;
        if (!IsRegular(setDir + "/" + kBackupInfo))
            continue;
        const std::string dbPath = setDir + "/@app/" + kArchiveDb;
        if (IsRegular(dbPath))
            MarkSet(setDir, dbPath);
    }
}

}  // namespace

// Folder-based network backups keep their folders' metadata beside them; a marker in each
// archived folder asks the backup service to rebuild it.
int UpdateFolderBaseMetaMark(void)
{
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::ListOwner names(TLIBCSzListAlloc(1024));
        if (names.p == nullptr) {
            TARV_LOG(LOG_ERR, "Out of memory");
            return -1;
        }
        if (TARVShareEnum(names.addr(), kShareFilter) < 0) {
            TARV_LOG(LOG_ERR, "Fail to enum share folder");
            return -1;
        }
        for (int i = 0; i < names.p->nItem; ++i) {
            if (const char *name = TLIBCSzListGet(names.p, i))
                MarkShare(name);
        }
        return 0;
    });
}
