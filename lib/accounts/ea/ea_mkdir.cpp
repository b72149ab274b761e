/*
 * Creates a metadata folder, and on request the "@eaDir" above it, as root. The path is first
 * checked by its text alone in IsMetadataFolder, and only a path that qualifies reaches
 * EaRootSwitch. EAMkdirWithAcl then makes each folder, the parent before the child.
 */
#include <string>

#include "common/log.h"
#include "ea_internal.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

constexpr char kEaDir[] = "@eaDir";

// The last component of path (trailing slashes dropped), and the path without it.
std::string LastComponent(std::string path, std::string *parent)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (parent != nullptr)
        *parent = slash == std::string::npos ? "" : path.substr(0, slash);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Root makes world-writable folders here, so only metadata folders qualify: an "@eaDir"
// folder, or a per-file folder inside one (whose parent, "@eaDir", withParent creates).
bool IsMetadataFolder(const std::string &path, bool withParent)
{
    std::string parent;
    const std::string last = LastComponent(path, &parent);
    const bool inEaDir = LastComponent(parent, nullptr) == kEaDir;
    // With withParent, "/v/@eaDir/a.txt" passes because its parent is "@eaDir", while "/v/@eaDir"
    // is refused: its parent "/v" would be created as well.
    return withParent ? inEaDir : (last == kEaDir || inEaDir);
}

}  // namespace

int TARVEAMkdir(int withParent, const char *szEADirPath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szEADirPath))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path;
        try {
            // Caught here so that a failed copy of the path reports TLIB_ERR_BUF_TOO_SMALL.
            path = szEADirPath;
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        if (!IsMetadataFolder(path, withParent != 0)) {
            TARV_LOG(LOG_ERR, "Not a metadata folder: %s", szEADirPath);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        EaRootSwitch root;
        if (!root.ok()) {
            TLIBC_ERR_SET(TLIB_ERR_MKDIR);
            return -1;
        }
        if (withParent) {
            // Without this, "/v/@eaDir/a/" would split into "/v/@eaDir/a" and an empty name, and
            // "@eaDir" would not be made first.
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            if (EAMkdirWithAcl(path.substr(0, slash).c_str()) != 0)
                return -1;
        }
        // A folder that already exists counts as success in EAMkdirAt, so repeated calls are
        // harmless.
        return EAMkdirWithAcl(path.c_str());
    });
}
