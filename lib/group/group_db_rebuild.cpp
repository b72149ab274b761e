#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "bdb/cache.h"
#include "common/error_keep.h"
#include "common/log.h"
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"

using tarv::group::DbFile;
using tarv::group::Duplicates;
using tarv::group::File;
using tarv::group::FilePath;
using tarv::group::kFiles;
using tarv::group::kRenameOrder;

int TARVGroupDBRebuild(void)
{
    // A cache made under another uid would be refused by every later open: the build, the
    // marks and the renames run with root's rights.
    tarv::bdbcache::RootScope root;
    char tmpBase[4096];
    if (snprintf(tmpBase, sizeof tmpBase, "%s.%d", TARV_GROUP_DB_TMP_BASE, static_cast<int>(getpid())) >=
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
    tarv::bdbcache::RemoveStaleBuilds(TARV_GROUP_DB_TMP_BASE, suffixes);
    TARVGROUPDB *tmp = nullptr;
    if (TARVGroupDBOpenFile(&tmp, tmpBase) < 0) {
        removeTemps();
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARVGroupDBClose(tmp);  // everything on file before it moves into place

    // Handles on the generation being replaced, to mark it once the new one is in place.
    std::array<TLIBBDB *, TARV_GROUP_DB_FILE_MAX> old{};
    for (const DbFile &f : kFiles) {
        const std::string path = FilePath(TARV_GROUP_DB_BASE, f);
        if (tarv::bdbcache::IsTrustedCacheFile(path))
            old[f.index] = TLIBCBdbOpen(path.c_str(), O_RDWR, Duplicates(f));
    }

    int rc = 0;
    size_t renamed = 0;
    for (; renamed < TARV_GROUP_DB_FILE_MAX; ++renamed) {
        const DbFile &f = File(kRenameOrder[renamed]);
        const std::string from = FilePath(tmpBase, f);
        const std::string to = FilePath(TARV_GROUP_DB_BASE, f);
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
        for (size_t i = renamed; i < TARV_GROUP_DB_FILE_MAX; ++i)
            unlink(FilePath(TARV_GROUP_DB_BASE, File(kRenameOrder[i])).c_str());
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
