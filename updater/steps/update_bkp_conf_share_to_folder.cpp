#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "updater/config_steps.h"

namespace {

constexpr char kLineFormat[] = "\t%s=\"%s\"\n";
constexpr size_t kMaxFolders = 4093;

// "a,b" as the folder list "/a:/b"; false when the list grows past its limit.
bool FolderList(const char *shares, std::string &folders)
{
    folders.clear();
    if (*shares == '\0')
        return true;
    folders = "/";
    for (const char *p = shares; *p != '\0'; ++p) {
        if (*p == ',')
            folders += ":/";
        else
            folders += *p;
        if (folders.size() > kMaxFolders)
            return false;
    }
    return true;
}

// One backup task: its share list becomes a folder list, and the share list goes.
bool ConvertSection(const char *path, const char *name, TLIBSZHASH **hash)
{
    TLIBCSzHashClear(*hash);
    if (TLIBCFileGetSection(path, name, hash) < 0)
        return false;
    if (TLIBCSzHashGetValue(*hash, "bkp_folders") == nullptr) {
        const char *shares = TLIBCSzHashGetValue(*hash, "bkp_shares");
        if (shares == nullptr)
            return false;
        std::string folders;
        if (!FolderList(shares, folders) || TLIBCSzHashSetValue(hash, "bkp_folders", folders.c_str()) < 0)
            return false;
    }
    TLIBCSzHashRemoveKey(*hash, "bkp_shares");
    return TLIBCFileSetSection(path, name, nullptr, *hash, kLineFormat) >= 0;
}

}  // namespace

// Backup tasks of older releases name whole shares; this release reads folder lists.
int UpdateBkpConfShareToFolder(const char *path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
        tarv::ListOwner names(TLIBCSzListAlloc(1024));
        if (hash.p == nullptr || names.p == nullptr) {
            TARV_LOG(LOG_ERR, "Out of memory");
            return -1;
        }
        const int count = TLIBCFileEnumSection(path, names.addr());
        if (count < 1)
            return 0;
        // A section that cannot be converted must not cost the later tasks their folders.
        int ret = 0;
        for (int i = 0; i < count; ++i) {
            const char *name = TLIBCSzListGet(names.p, i);
            if (name == nullptr || !ConvertSection(path, name, hash.addr())) {
                TARV_LOG(LOG_ERR, "Fail to convert bkp_share to bkp_folder in %s", path);
                ret = -1;
            }
        }
        return ret;
    });
}
