/*
 * Adds directory users to the name file through the shared LDAP builder.
 */
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDBLDAPBuild(TLIBBDB *pNameDb)
{
    // A name followed by this tail splits into the seven fields that UserDBPasswdUnpack demands,
    // with -1 for both ids.
    static constexpr tarv::bdbcache::LdapSource kLdap{tarv::user::kLdapUser, 984, ":x:-1:-1:::", "",
                                                      "LDAP user build nothing"};
    return tarv::bdbcache::BuildLdap(kLdap, pNameDb);
}
