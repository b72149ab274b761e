// Group files of a small appliance at their real paths inside the sandbox (never the
// host's own "/etc/group", whose nogroup 65534 would be the largest gid), over the user
// fixture's accounts.
#ifndef TARV_TESTS_GROUP_FIXTURE_H
#define TARV_TESTS_GROUP_FIXTURE_H

#include <ctime>
#include <string>

#include "../user/account_fixture.h"
#include "tarv_test.h"

namespace groups {

inline const char *kGroup =
    "root:x:0:\n"
    "users:x:100:u1,u2\n"
    "staff:x:1000:u1,missing,nobody\n"
    "#$_@GID__INDEX@_$70000$\n"
    "media:x:2000:\n";

inline void Write(const std::string &group = kGroup,
                  const std::string &desc = "users:Every user\nnocolon\nstaff:The staff")
{
    accounts::Write();
    tarvtest::WriteFile("/etc/group", group);
    tarvtest::WriteFile("/etc/group_desc", desc);
    tarvtest::WriteFile("/usr/tarv/etc/private/ldap_group", "g1@dir:x\n");
    const time_t base = time(nullptr) - 1000;
    for (const char *p : {"/etc/group", "/etc/group_desc", "/usr/tarv/etc/private/ldap_group"})
        accounts::SetMtime(p, base);
}

inline std::string CachePath(const char *suffix) { return std::string("/tmp/.db.group") + suffix; }
inline const char *kSuffixes[] = {".name.3827", ".id.3827", ".desc.3827"};

}  // namespace groups

#endif
