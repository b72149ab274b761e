/*
 * Classes a name by its separators, the backslash first: "CORP\bob@x" is a domain name, "bob@x"
 * LDAP and "bob" local.
 */
#include <cstring>

#include "tarv/user.h"

int TARVUserNameClassGet(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0')
        return TARV_USER_NAME_CLASS_NONE;
    if (strchr(szName, '\\') != nullptr)
        return TARV_USER_NAME_CLASS_DOMAIN;
    if (strchr(szName, '@') != nullptr)
        return TARV_USER_NAME_CLASS_LDAP;
    return TARV_USER_NAME_CLASS_LOCAL;
}
