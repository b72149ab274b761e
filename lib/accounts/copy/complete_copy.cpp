#include "copy/complete_copy.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "copy_internal.h"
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

int CheckFolder(const std::string &src, const std::string &dst, bool fat)
{
    tarv::DirPtr dir(opendir(src.c_str()));
    if (!dir)
        return Missing(src + " cannot be read");
    while (const struct dirent *e = readdir(dir.get())) {
        if (NotCopied(e->d_name))
            continue;
        const std::string from = src + "/" + e->d_name;
        std::string to;
        if (!TargetName(dst + "/" + e->d_name, fat, &to))
            return Missing(from);
        struct stat ss{}, ds{};
        if (lstat(from.c_str(), &ss) != 0)
            return Missing(from + " cannot be read");
        if (S_ISDIR(ss.st_mode)) {
            if (lstat(to.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode))
                return Missing(from + " has no folder " + to);
            if (CheckFolder(from, to, fat) != 0)
                return -1;
        } else if (S_ISREG(ss.st_mode)) {
            if (lstat(to.c_str(), &ds) != 0 || !S_ISREG(ds.st_mode) || ds.st_size != ss.st_size)
                return Missing(from + " differs in " + to);
        }
        // Links, FIFOs and devices are not copied, so nothing is looked for.
    }
    return 0;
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
        struct stat st{};
        if (lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Missing(std::string(src) + " has no folder " + top);
        return CheckFolder(src, top, fat);
    });
}

}  // namespace tarv::copy
