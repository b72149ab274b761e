#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace {

// Only a folder strictly below a volume root may go: the removal runs as root, and the
// prefix "/volume" alone lets "/volume1/../etc", "/volume1" and "/volumeX" through.
bool BelowVolumeRoot(const char *path)
{
    VOLUME_PATH_INFO vol{};
    if (TARVVolumePathParse(path, &vol) != 0)
        return false;
    std::string_view text(path);
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::string_view root(vol.szRootPath);
    if (text.size() <= root.size() || text.substr(0, root.size()) != root || text[root.size()] != '/')
        return false;
    for (std::string_view rest = text.substr(root.size() + 1);;) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

int SHAREIRemoveDir(const char *szPath, int type)
{
    if (szPath == nullptr || type < 0) {
        syslog(LOG_ERR, "%s:%d Bad arguments; type = [%d], szPath = [%s]\n", __FILE_NAME__, __LINE__, type,
               szPath != nullptr ? szPath : "(null)");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if ((type & 0x1) != 0 || strncmp(szPath, "/volume", 7) != 0 || !BelowVolumeRoot(szPath) ||
        TARVShareCheckFolderState(szPath) <= 0)
        return 1;
    return tarv::OrOutOfMemory(1, [&] {
        // The folders on the way are share users' to swap: the tree goes from its parent's
        // descriptor, reached without a link, and a link on the way removes nothing.
        if (tarv::file::RemoveTreeNoFollow(szPath) != 0) {
            TARV_LOG(LOG_ERR, "Failed to remove %s", szPath);
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return 1;
        }
        // The metadata lies beside the folder; with a trailing "/" its file system would be
        // looked for on the folder just removed, and the metadata left behind.
        std::string_view folder(szPath);
        while (folder.size() > 1 && folder.back() == '/')
            folder.remove_suffix(1);
        TARVEARemove(std::string(folder).c_str(), -1, nullptr);
        return 1;
    });
}
