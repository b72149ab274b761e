#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "proc/tool.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/index.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

constexpr char kSqlite[] = "/usr/tarv/bin/sqlite3";
constexpr char kSchema[] = "/usr/tarv/etc.defaults/fileindex.sql";

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool ReadSchema(std::string *out)
{
    tarv::UniqueFd fd(open(kSchema, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return false;
        }
        if (n == 0)
            return true;
        out->append(buf, static_cast<size_t>(n));
    }
}

// The metadata folder anyone may write: what stands at the database's folder must be a
// real folder, or it goes and the folder is made.
bool PrepareFolder(const std::string &folder)
{
    struct stat st{};
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (TLIBCExec("/bin/rm", "-rf", folder.c_str(), nullptr, nullptr) < 0)
        return false;
    return TARVEAMkdir(1, folder.c_str()) == 0;
}

int IndexOn(const char *szName, const char *sharePath)
{
    char db[4095];
    if (TARVShareFindexDBPathGet(szName, db, sizeof db) < 0)
        return -1;
    remove(db);
    const std::string dbPath = db;
    if (!PrepareFolder(dbPath.substr(0, dbPath.rfind('/'))))
        return -1;
    std::string schema;
    if (!ReadSchema(&schema))
        return -1;
    tarv::proc::ToolSpec spec;
    spec.argv = {kSqlite, dbPath};
    spec.input = &schema;
    if (tarv::proc::RunTool(spec).status < 0)
        return -1;
    // The script may fail without a word: the index exists only when its database does.
    // The mode goes on that file itself, never through a link planted at its name.
    tarv::UniqueFd fd(open(db, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        TARV_LOG(LOG_ERR, "%s did not make the index database of %s", kSqlite, szName);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    if (fchmod(fd.get(), 0777) != 0)
        TARV_LOG(LOG_ERR, "Fail to chmod %s. %m", db);
    TARVIndexFindexAdd(sharePath, nullptr, TARV_FINDEX_REBUILD);
    TARVIndexFindexNotify(szName, 0);
    return 0;
}

int IndexOff(const char *szName)
{
    TARVIndexFindexNotify(szName, 1);
    char db[4095], queue[4095];
    if (TARVShareFindexDBPathGet(szName, db, sizeof db) < 0 || TARVShareFindexQueuePathGet(szName, queue, sizeof queue) < 0)
        return -1;
    for (const std::string &path : {std::string(db), std::string(db) + "-journal", std::string(queue),
                                     std::string(queue) + ".tmp"})
        TLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr);
    return 0;
}

}  // namespace

int TARVShareFindexSet(int action, const char *szName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName))
        return -1;
    TARVIndexSupportInit();
    if (IndexSupportFileIndexGet() != 1) {
        TLIBC_ERR_SET(TLIB_ERR_FINDEX_UNSUPPORTED);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        TARVSHARE *share = nullptr;
        if (TARVShareGet(szName, &share) != 0 || share == nullptr) {
            TARVShareFree(share);
            return -1;
        }
        const std::string path = share->szPath != nullptr ? share->szPath : "";
        TARVShareFree(share);
        // External shares are never indexed.
        if (StartsWith(path.c_str(), "/volumeUSB") || StartsWith(path.c_str(), "/volumeSATA")) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        return action == 1 ? IndexOn(szName, path.c_str()) : IndexOff(szName);
    });
}
