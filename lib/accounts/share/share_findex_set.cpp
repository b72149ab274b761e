#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/fd.h"
#include "common/log.h"
#include "file/open_folder.h"
#include "file/walk.h"
#include "proc/tool.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/index.h"
#include "tarv/share.h"

namespace {

constexpr char kSqlite[] = "/usr/tarv/bin/sqlite3";
constexpr char kSchema[] = "/usr/tarv/etc.defaults/fileindex.sql";

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The whole of what fd reads.
bool ReadAll(int fd, std::string *out)
{
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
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

bool ReadSchema(std::string *out)
{
    tarv::UniqueFd fd(open(kSchema, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    return ReadAll(fd.get(), out);
}

// The database's folder <volume>/@eaDir/<share folder>, in a tree other users may write,
// reached one component at a time without a link. What stands at the folder's own name and
// is no folder (a link among them) goes, and the folder is made.
tarv::UniqueFd OpenIndexFolder(const std::string &folder)
{
    const size_t slash = folder.rfind('/');
    const std::string parent = folder.substr(0, slash), name = folder.substr(slash + 1);
    int err = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        tarv::UniqueFd up(tarv::file::OpenFolderNoFollow(AT_FDCWD, parent));
        if (!up) {
            // A link or file at "@eaDir" or above is left as it is: only the folder's own
            // name is cleared here.
            err = errno;
            if (err != ENOENT)
                break;
        } else {
            tarv::UniqueFd fd(openat(up.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (fd)
                return fd;
            err = errno;
            if (err == ELOOP || err == ENOTDIR) {
                if (unlinkat(up.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
                    err = errno;
                    break;
                }
            } else if (err != ENOENT) {
                break;
            }
        }
        if (attempt == 0 && TARVEAMkdir(1, folder.c_str()) != 0)
            return {};
    }
    errno = err;
    TARV_LOG(LOG_ERR, "Refused index folder %s: %m", folder.c_str());
    TLIBC_ERR_SET(TLIB_ERR_OPEN);
    return {};
}

// Removes a folder of root's own, whatever the shell left in it.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string path) : path_(std::move(path)) {}
    ~PrivateFolder() { (void)tarv::file::RemoveTreeNoFollow(path_); }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The SQLite shell makes the database in a folder of root's own, and the file is then
// written into the index folder through its descriptor. Given the path in the index
// folder, the shell would follow a link swapped in on the way meanwhile: SQLite turns a
// path into the text of its links before it opens it, "/proc/self/fd/..." included.
bool MakeDatabase(int folderFd, const std::string &dbPath, const std::string &schema, const char *szName)
{
    const std::string dbName = dbPath.substr(dbPath.rfind('/') + 1);
    char made[] = "/tmp/fileindex.XXXXXX";
    if (mkdtemp(made) == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to make a folder for the index database of %s. %m", szName);
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        return false;
    }
    const PrivateFolder work(made);
    const std::string built = work.path() + "/" + dbName;
    tarv::proc::ToolSpec spec;
    spec.argv = {kSqlite, built};
    spec.input = &schema;
    if (tarv::proc::RunTool(spec).status < 0)
        return false;
    // The script may fail without a word: the index exists only when its database does.
    tarv::UniqueFd in(open(built.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    std::string content;
    if (!in || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(in.get(), &content)) {
        TARV_LOG(LOG_ERR, "%s did not make the index database of %s", kSqlite, szName);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return false;
    }
    tarv::UniqueFd out(
        openat(folderFd, dbName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!out) {
        TARV_LOG(LOG_ERR, "Fail to create %s. %m", dbPath.c_str());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    if (!tarv::WriteAll(out.get(), content.data(), content.size()) || fsync(out.get()) != 0) {
        TARV_LOG(LOG_ERR, "Fail to write %s. %m", dbPath.c_str());
        // Only the file made here goes, not one put at its name since.
        struct stat mine{}, there{};
        if (fstat(out.get(), &mine) == 0 && fstatat(folderFd, dbName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
            unlinkat(folderFd, dbName.c_str(), 0);
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return false;
    }
    if (fchmod(out.get(), 0777) != 0)
        TARV_LOG(LOG_ERR, "Fail to chmod %s. %m", dbPath.c_str());
    return true;
}

int IndexOn(const char *szName, const char *sharePath)
{
    char db[4095];
    if (TARVShareFindexDBPathGet(szName, db, sizeof db) < 0)
        return -1;
    const std::string dbPath = db;
    tarv::UniqueFd folder = OpenIndexFolder(dbPath.substr(0, dbPath.rfind('/')));
    if (!folder)
        return -1;
    // An older database goes (a folder at its name, when empty, as remove(3) takes one).
    const std::string dbName = dbPath.substr(dbPath.rfind('/') + 1);
    if (unlinkat(folder.get(), dbName.c_str(), 0) != 0 && errno == EISDIR)
        unlinkat(folder.get(), dbName.c_str(), AT_REMOVEDIR);
    std::string schema;
    if (!ReadSchema(&schema))
        return -1;
    if (!MakeDatabase(folder.get(), dbPath, schema, szName))
        return -1;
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
    // "@eaDir" is anyone's to write: a link swapped in above a name removes nothing.
    for (const std::string &path : {std::string(db), std::string(db) + "-journal", std::string(queue),
                                     std::string(queue) + ".tmp"})
        (void)tarv::file::RemoveTreeNoFollow(path);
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
