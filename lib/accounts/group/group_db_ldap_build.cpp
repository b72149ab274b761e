/*
 * Hands the LDAP group file and its parsing settings to the shared LDAP builder, which works on
 * the given name file.
 */
#include "group/group_internal.h"
#include "tarv/group.h"

int GroupDBLDAPBuild(TLIBBDB *pNameDb)
{
    static constexpr tarv::bdbcache::LdapSource kLdap{tarv::group::kLdapGroup, 256, ":x:-1:", "errno=",
                                                      "ldap group build nothing"};
    return tarv::bdbcache::BuildLdap(kLdap, pNameDb);
}
