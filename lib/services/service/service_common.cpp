/*
 * Helpers shared by the service configuration code: reading a number at the start of a text,
 * checking the characters of a section name, and choosing the paths that a backup covers. Backup
 * and backup removal get their paths from the same selection, and the names of the copies carry
 * the process id, so both must run in the same process with the same parameter to meet the same
 * copies.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "service/service_internal.h"
#include "tarv/error.h"

namespace tarv::service {

// Reads decimal digits up to the first other character, so "443/x" gives 443 and a text without a
// leading digit gives 0.
int LeadingNumber(const char *text)
{
    int64_t value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
        // a larger number is held at INT32_MAX.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int>(value);
}

// An empty name passes, since the loop finds nothing to refuse; a caller that needs a name must
// check that itself, as TLIBServiceConfGet does.
bool IsServiceId(const char *name)
{
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool SelectedWorkingCopies(const TARV_SERVICE_CONF_SET_PARAM *param, std::vector<WorkingCopy> &out)
{
    constexpr int kAnyCopy = TARV_SERVICE_REG_FIREWALL | TARV_SERVICE_REG_ROUTER | TARV_SERVICE_REG_SERVICES_D | 0x8;
    constexpr int kAnyDir = TARV_SERVICE_DIR_SYSTEM | TARV_SERVICE_DIR_LOCAL;
    if (param == nullptr || (param->registryFlags & kAnyCopy) == 0 ||
        ((param->registryFlags & TARV_SERVICE_REG_SERVICES_D) != 0 && (param->directory & kAnyDir) == 0)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    // With process id 4321, "/etc/firewall" is paired with "/etc/firewall.tmp.4321".
    const int pid = static_cast<int>(getpid());
    auto add = [&](const char *path) {
        char copy[4096];
        // A rule-file path too long for its working copy would name some other file.
        if (snprintf(copy, sizeof(copy), "%s.tmp.%d", path, pid) >= static_cast<int>(sizeof(copy))) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return false;
        }
        out.push_back({path, copy});
        return true;
    };
    out.clear();
    if ((param->registryFlags & TARV_SERVICE_REG_SERVICES_D) != 0) {
        if (param->directory == TARV_SERVICE_DIR_SYSTEM && !add(TARV_SERVICE_CONF_DIR_SYSTEM))
            return false;
        if (param->directory == TARV_SERVICE_DIR_LOCAL && !add(TARV_SERVICE_CONF_DIR_LOCAL))
            return false;
    }
    if ((param->registryFlags & TARV_SERVICE_REG_FIREWALL) != 0 && !add("/etc/firewall"))
        return false;
    if ((param->registryFlags & TARV_SERVICE_REG_ROUTER) != 0 && !add(TLIBPortForwardRuleConfPathGet()))
        return false;
    return true;
}

}  // namespace tarv::service
