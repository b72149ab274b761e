// Paths and the file table of the group database.
#ifndef TARV_LIB_GROUP_INTERNAL_H
#define TARV_LIB_GROUP_INTERNAL_H

#include <string>

#include "bdb/cache.h"
#include "tarv/group.h"

namespace tarv::group {

inline constexpr const char *kGroup = "/etc/group";
inline constexpr const char *kGroupDesc = "/etc/group_desc";
inline constexpr const char *kLdapGroup = "/usr/tarv/etc/private/ldap_group";
inline constexpr const char *kTarvInfo = "/etc/tarvinfo.conf";

struct DbFile {
    TARV_GROUP_DB_FILE index;
    const char *suffix;
};
// In the order the files are opened.
inline constexpr DbFile kFiles[TARV_GROUP_DB_FILE_MAX] = {
    {TARV_GROUP_DB_NAME, ".name.3827"},
    {TARV_GROUP_DB_ID, ".id.3827"},
    {TARV_GROUP_DB_DESC, ".desc.3827"},
};
// The order in which a rebuild moves them into place.
inline constexpr TARV_GROUP_DB_FILE kRenameOrder[TARV_GROUP_DB_FILE_MAX] = {
    TARV_GROUP_DB_NAME, TARV_GROUP_DB_DESC, TARV_GROUP_DB_ID};

inline const DbFile &File(TARV_GROUP_DB_FILE index) { return kFiles[index]; }
inline std::string FilePath(const char *base, const DbFile &f) { return std::string(base) + f.suffix; }
inline bool Duplicates(const DbFile &f) { return f.index == TARV_GROUP_DB_ID; }

// Upper-cases name into buf; -1 when it fails or does not fit.
int UpperName(const char *name, char *buf, int cbBuf);

}  // namespace tarv::group

#endif
