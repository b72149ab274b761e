#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error_keep.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "user/user_internal.h"

using tarv::user::DbFile;
using tarv::user::FilePath;
using tarv::user::kFiles;

int TARVUserDBRebuild(void)
{
    // The build, the deprecated marks and the renames all need root's rights over the
    // cache, also in a process that runs with a dropped effective uid.
    tarv::user::RootScope root;
    char tmpBase[4096];
    if (snprintf(tmpBase, sizeof tmpBase, "%s.%d", TARV_USER_DB_TMP_BASE, static_cast<int>(getpid())) >=
        static_cast<int>(sizeof tmpBase)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto removeTemps = [&] {
        for (const DbFile &f : kFiles)
            unlink(FilePath(tmpBase, f).c_str());
    };
    // What builds killed part-way left in /tmp goes first.
    std::vector<std::string> suffixes;
    for (const DbFile &f : kFiles)
        suffixes.emplace_back(f.suffix);
    tarv::bdbcache::RemoveStaleBuilds(TARV_USER_DB_TMP_BASE, suffixes);
    TARVUSERDB *tmp = nullptr;
    if (TARVUserDBOpenFile(&tmp, tmpBase) < 0) {
        removeTemps();
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARVUserDBClose(tmp);  // everything on file before it moves into place

    // Handles on the generation being replaced, to mark it once the new one is in place:
    // every process still holding it then reopens.
    std::array<TLIBBDB *, TARV_USER_DB_FILE_MAX> old{};
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(TARV_USER_DB_BASE, f);
        if (tarv::user::IsTrustedCacheFile(path))
            old[f.index] = TLIBCBdbOpen(path.c_str(), O_RDWR, f.index == TARV_USER_DB_UID);
    }

    int rc = 0;
    size_t renamed = 0;
    for (; renamed < TARV_USER_DB_FILE_MAX; ++renamed) {
        const DbFile &f = kFiles[renamed];
        const std::string from = FilePath(tmpBase, f);
        const std::string to = FilePath(TARV_USER_DB_BASE, f);
        if (rename(from.c_str(), to.c_str()) != 0) {
            const int err = errno;
            TARV_LOG(LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), -1);
            TLIBC_ERR_SET(err == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_RENAME);
            rc = -1;
            break;
        }
    }
    if (rc != 0) {
        // Never leave a mix of two generations: the files not replaced go, so that the
        // next open rebuilds.
        tarv::ErrorKeep keep;
        for (size_t i = renamed; i < TARV_USER_DB_FILE_MAX; ++i)
            unlink(FilePath(TARV_USER_DB_BASE, kFiles[i]).c_str());
        removeTemps();
    }
    for (TLIBBDB *db : old) {
        if (db == nullptr)
            continue;
        tarv::ErrorKeep keep;
        TLIBCBdbDeprecatedSet(db, 1);
        TLIBCBdbClose(db);
    }
    return rc;
}
