/*
 * Decides whether a path or bare name is one of the hidden metadata folders, and hands out the
 * list of those names, both from the one table kHiddenDirs.
 */
#include <strings.h>

#include <string>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

constexpr const char *kHiddenDirs[] = {"@eaDir", "@tmp"};

}  // namespace

int TARVEAIsHiddenDir(const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string name(szPath);
        // Only an absolute path is reduced to its base name; a relative one is compared whole.
        if (name[0] == '/') {
            while (name.size() > 1 && name.back() == '/')
                name.pop_back();
            // "/vol/@eaDir/" becomes "@eaDir" and matches; "/" alone keeps its slash above,
            // becomes empty here and gives 0.
            name = name.substr(name.rfind('/') + 1);
        }
        if (name.empty() || (name[0] != '@' && name[0] != '.'))
            return 0;
        for (const char *hidden : kHiddenDirs)
            if (strcasecmp(name.c_str(), hidden) == 0)
                return 1;
        return 0;
    });
}

int TARVEAIsHiddenDirName(const char *szName)
{
    if (szName == nullptr)
        return -1;
    // Cheap way out before any string is built; an empty name ends here too. What passes cannot
    // start with "/", so it is compared whole.
    if (szName[0] != '@' && szName[0] != '.')
        return 0;
    return TARVEAIsHiddenDir(szName);
}

int TARVEAHiddenDirListGet(TLIBSZLIST **pList)
{
    if (pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A failed push ends the loop, and names pushed before it are not taken back.
    for (const char *hidden : kHiddenDirs)
        if (TLIBCSzListPush(pList, hidden) < 0)
            return -1;
    return 0;
}
