// Paths of the group database and its cache on the one cache engine.
#ifndef TARV_LIB_GROUP_INTERNAL_H
#define TARV_LIB_GROUP_INTERNAL_H

#include "bdb/indexed_cache.h"
#include "tarv/group.h"

namespace tarv::group {

inline constexpr char kGroup[] = "/etc/group";
inline constexpr char kGroupDesc[] = "/etc/group_desc";
inline constexpr char kLdapGroup[] = "/usr/tarv/etc/private/ldap_group";

// TARVGroupDBOpen and its kin are thin calls of it.
const tarv::bdbcache::IndexedCache<TARVGROUPDB> &Cache();

}  // namespace tarv::group

#endif
