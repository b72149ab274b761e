#include "copy/complete_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "copy_internal.h"
#include "file/walk.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"

namespace {

// The names the tree copy leaves out.
bool NotCopied(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || TARVEAIsHiddenDir(name) == 1 ||
           strncmp(name, "._", 2) == 0;
}

int Missing(const std::string &what)
{
    TARV_LOG(LOG_ERR, "The copy is incomplete: %s", what.c_str());
    TLIBC_ERR_SET(TLIB_ERR_COPY);
    return -1;
}

// The name an entry gets in the copy: FAT takes no reserved characters.
bool TargetName(const std::string &path, bool fat, std::string *out)
{
    if (!fat) {
        *out = path;
        return true;
    }
    char buf[4096];
    if (TARVCopyStrReplaceFatReservedChar(path.c_str(), buf, sizeof buf) != 0)
        return false;
    *out = buf;
    return true;
}

// One level of the check: the source folder and its copy, held open, and what each was
// when examined.
struct Pair {
    tarv::UniqueFd src, dst;
    struct stat srcSt{}, dstSt{};
};

// The entries of the folder pair, each examined where it stands in its folder's
// descriptor (a link is never followed, so a link swapped in on the way leads the check
// nowhere outside the two trees).
int CheckFolder(Pair &self, const std::string &src, const std::string &dst, bool fat, Pair *parent, int depth)
{
    std::vector<std::string> names;
    {
        tarv::DirPtr dir(tarv::file::ScanFolder(self.src.get()));
        if (!dir)
            return Missing(src + " cannot be read");
        while (const struct dirent *e = readdir(dir.get())) {
            if (!NotCopied(e->d_name))
                names.emplace_back(e->d_name);
        }
    }
    const bool release = parent != nullptr && depth >= tarv::file::kWalkHeldLevels;
    if (release) {
        parent->src.reset();
        parent->dst.reset();
    }
    for (const std::string &name : names) {
        if (!self.src || !self.dst)
            return Missing(src + " cannot be read");  // moved away during the check
        const std::string from = src + "/" + name;
        std::string to;
        if (!TargetName(dst + "/" + name, fat, &to))
            return Missing(from);
        const std::string toName = to.substr(to.rfind('/') + 1);
        struct stat ss{}, ds{};
        if (fstatat(self.src.get(), name.c_str(), &ss, AT_SYMLINK_NOFOLLOW) != 0)
            return Missing(from + " cannot be read");
        if (S_ISDIR(ss.st_mode)) {
            if (fstatat(self.dst.get(), toName.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(ds.st_mode))
                return Missing(from + " has no folder " + to);
            Pair below;
            below.src.reset(tarv::file::OpenFolderAt(self.src.get(), name.c_str(), &ss));
            if (!below.src)
                return Missing(from + " cannot be read");
            below.dst.reset(tarv::file::OpenFolderAt(self.dst.get(), toName.c_str(), &ds));
            if (!below.dst)
                return Missing(from + " has no folder " + to);
            below.srcSt = ss;
            below.dstSt = ds;
            if (CheckFolder(below, from, to, fat, &self, depth + 1) != 0)
                return -1;
        } else if (S_ISREG(ss.st_mode)) {
            if (fstatat(self.dst.get(), toName.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(ds.st_mode) ||
                ds.st_size != ss.st_size)
                return Missing(from + " differs in " + to);
        }
        // Links, FIFOs and devices are not copied, so nothing is looked for.
    }
    if (release) {
        parent->src.reset(tarv::file::ReachParentAt(self.src.get(), parent->srcSt));
        parent->dst.reset(tarv::file::ReachParentAt(self.dst.get(), parent->dstSt));
    }
    return 0;
}

// The folder at path, reached without a link on the way or at its end, and its status.
int OpenTop(const std::string &path, struct stat *st)
{
    std::string name;
    const tarv::UniqueFd up(tarv::file::OpenParentNoFollow(path, &name));
    if (!up || fstatat(up.get(), name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st->st_mode))
        return -1;
    return tarv::file::OpenFolderAt(up.get(), name.c_str(), st);
}

}  // namespace

namespace tarv::copy {

int CopyTreeComplete(const char *src, const char *dst, const TARVCOPYOPT *opt)
{
    return tarv::OrOutOfMemory(-1, [&] {
        TARVCOPYOPT local{};
        if (opt != nullptr)
            local = *opt;
        local.blStopOnError = 1;
        if (TARVCopyFileCopyDirectory(src, dst, &local) != 0)
            return -1;
        // A cancelled walk returns 0 with entries never copied.
        if (local.pfnCancel != nullptr && local.pfnCancel() != 0) {
            TARV_LOG(LOG_ERR, "The copy of %s to %s was cancelled", src, dst);
            TLIBC_ERR_SET(TLIB_ERR_CANCELLED);
            return -1;
        }
        const int fs = CopyFolderFsType(dst);
        if (fs < 0)
            return -1;
        const bool fat = fs == FS_TYPE_VFAT;
        std::string top;
        if (!TargetName(dst, fat, &top))
            return Missing(dst);
        Pair pair;
        pair.dst.reset(OpenTop(top, &pair.dstSt));
        if (!pair.dst)
            return Missing(std::string(src) + " has no folder " + top);
        pair.src.reset(OpenTop(src, &pair.srcSt));
        if (!pair.src)
            return Missing(std::string(src) + " cannot be read");
        return CheckFolder(pair, src, top, fat, nullptr, 0);
    });
}

}  // namespace tarv::copy
