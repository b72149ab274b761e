#define TARV_SOURCE_NAME "updater_lib"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/share.h"
#include "tarv/volume.h"
#include "updater/config_steps.h"

namespace {

constexpr char kTaskConf[] = "/usr/tarv/etc/lunbkp/lunbkptask.conf";

// A working copy of the file beside it, whose content replaces the file through the
// library's rewrite (the file's owner, group and mode kept) once every task is changed. The
// copy is removed on every way out.
class WorkingCopy {
public:
    explicit WorkingCopy(const char *path) : path_(path)
    {
        // The writer's pid in the name lets a later run tell a copy left by a run that was
        // killed from one in use, and remove it.
        tarv::file::RemoveStaleTemporaries(path, [](std::string_view tail) {
            // ".XXXXXX", or a rewrite's temporary file of such a copy after it.
            return tail.size() >= 7 && tail[0] == '.' && tail.substr(1, 6).find('.') == std::string_view::npos &&
                   (tail.size() == 7 || tail[7] == '.');
        });
        std::string templ = std::string(path) + "." + std::to_string(getpid()) + ".XXXXXX";
        tarv::UniqueFd out(mkstemp(templ.data()));
        if (!out)
            return;
        copy_ = templ;
        tarv::UniqueFd in(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!in)
            return;
        char buf[8192];
        for (;;) {
            const ssize_t n = read(in.get(), buf, sizeof(buf));
            if (n < 0)
                return;
            if (n == 0)
                break;
            if (!tarv::WriteAll(out.get(), buf, static_cast<size_t>(n)))
                return;
        }
        if (!out.close())
            return;
        ok_ = true;
    }
    WorkingCopy(const WorkingCopy &) = delete;
    WorkingCopy &operator=(const WorkingCopy &) = delete;
    ~WorkingCopy()
    {
        if (!copy_.empty())
            unlink(copy_.c_str());
    }
    bool ok() const { return ok_; }
    const char *path() const { return copy_.c_str(); }
    bool Commit() { return tarv::file::CopyFileOver(copy_.c_str(), path_.c_str(), tarv::file::Rewrite{}) == 0; }

private:
    std::string path_;
    std::string copy_;
    bool ok_ = false;
};

// "internal" or "external" by the volume of the share the task backs up to; nullptr when
// the task keeps its value.
const char *ShareDestType(const char *conf, const char *section)
{
    char fullPath[4095] = {0};
    if (TLIBCFileGetSectionValue(conf, section, "full_path", fullPath, sizeof(fullPath)) < 0) {
        TARV_LOG(LOG_ERR, "failed to get path of section \"%s\"" TLIBC_ERR_FMT, section, TLIBC_ERR_ARGS);
        return nullptr;
    }
    const char *slash = strchr(fullPath, '/');
    if (slash == nullptr) {
        TARV_LOG(LOG_ERR, "unable to get share name");
        return nullptr;
    }
    const std::string name(fullPath, static_cast<size_t>(slash - fullPath));
    TARVSHARE *share = nullptr;
    if (TARVShareGet(name.c_str(), &share) != 0) {
        TARVShareFree(share);
        TARV_LOG(LOG_ERR, "failed to get share, assume share is external device" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return "external";
    }
    VOLUME_PATH_INFO volume{};
    const int parsed = TARVVolumePathParse(share->szPath, &volume);
    TARVShareFree(share);
    if (parsed != 0) {
        TARV_LOG(LOG_ERR, "fail to parse volume infomation" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return nullptr;
    }
    if ((volume.kind & (VOLUME_KIND_USB | VOLUME_KIND_SATA)) != 0)
        return "external";
    if ((volume.kind & (VOLUME_KIND_INTERNAL | VOLUME_KIND_INTERNAL_X)) != 0)
        return "internal";
    TARV_LOG(LOG_ERR, "no destination type for volume %s of section \"%s\", dest_type kept", volume.szRootPath,
             section);
    return nullptr;
}

// The textual "dest_type" of a task whose value is the old number; nullptr to keep it.
const char *NewDestType(const char *conf, const char *section)
{
    char destType[1024] = {0};
    if (TLIBCFileGetSectionValue(conf, section, "dest_type", destType, sizeof(destType)) < 0) {
        TARV_LOG(LOG_ERR, "failed to get the dest type of section \"%s\"" TLIBC_ERR_FMT, section, TLIBC_ERR_ARGS);
        return nullptr;
    }
    if (strcmp(destType, "1") == 0)
        return "network";
    if (strcmp(destType, "0") == 0)
        return ShareDestType(conf, section);
    // Converted by an earlier run.
    if (strcmp(destType, "network") != 0 && strcmp(destType, "internal") != 0 && strcmp(destType, "external") != 0)
        TARV_LOG(LOG_ERR, "illegal value for dest_type");
    return nullptr;
}

}  // namespace

// The LUN backup tasks' "dest_type" of older releases is a number: 1 for a backup over the
// network, 0 for one onto a share, whose volume tells internal from external.
int UpdateLunBkpDestType(void)
{
    struct stat st;
    if (stat(kTaskConf, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        // The tasks change on a copy beside the file, which replaces it whole.
        WorkingCopy copy(kTaskConf);
        if (!copy.ok()) {
            TLIBC_ERR_SET(TLIB_ERR_COPY);
            TARV_LOG(LOG_ERR, "failed to copy LUN backup config file" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        tarv::ListOwner names(TLIBCSzListAlloc(1024));
        if (names.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARV_LOG(LOG_ERR, "Failed to TLIBCSzListAlloc, errno=0X%X", TLIBCErrGet());
            return -1;
        }
        const int count = TLIBCFileEnumSection(copy.path(), names.addr());
        if (count < 1) {
            TARV_LOG(LOG_ERR, "failed to enum LUN backup task" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            const char *section = TLIBCSzListGet(names.p, i);
            const char *value = section != nullptr ? NewDestType(copy.path(), section) : nullptr;
            if (value == nullptr)
                continue;
            if (TLIBCFileSetSectionValue(copy.path(), section, "dest_type", value, "\t%s=%s\n") < 0)
                TARV_LOG(LOG_ERR, "failed to set dest loc type" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            else
                changed = true;
        }
        // Nothing to change: the file stays as it is, inode and times included.
        if (changed && !copy.Commit()) {
            TLIBC_ERR_SET(TLIB_ERR_RENAME);
            TARV_LOG(LOG_ERR, "failed to move LUN backup config file back" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    });
}
