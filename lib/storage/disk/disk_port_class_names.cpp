/*
 * Lists the block devices of one port class. A glob over "/sys/block" finds candidates by name
 * prefix, and TARVExternalDiskPortCheck then decides which of them belong to the class. Names are
 * appended to the caller's vector, which is not cleared first.
 */
#include <glob.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "disk/disk_internal.h"

namespace tarv::disk {

int PortClassNames(DISK_PORT_TYPE type, std::vector<std::string> &names, bool *pMatched)
{
    if (pMatched != nullptr)
        *pMatched = false;
    const char *format, *prefix;
    switch (type) {
    // These classes share the "sd" prefix; only the port check below tells them apart.
    case DISK_PORT_INTERNAL:
    case DISK_PORT_ESATA:
    case DISK_PORT_EUNIT:
    case DISK_PORT_USB:
    case DISK_PORT_CACHE:
        format = "/sys/block/%s*";
        prefix = "sd";
        break;
    case DISK_PORT_BOOT:
        format = "/sys/block/%s";
        prefix = "tarvboot";
        break;
    case DISK_PORT_ISCSI:
        format = "/sys/block/%s*";
        prefix = "isd";
        break;
    default:
        TARV_LOG(LOG_ERR, "disk port type doesn't exist");
        return -1;
    }
    char pattern[64];
    snprintf(pattern, sizeof(pattern), format, prefix);

    glob_t g{};
    // Without GLOB_NOSORT the paths come back sorted, which gives the promised order.
    const int rc = glob(pattern, 0, nullptr, &g);
    int ret = 0;
    if (rc == GLOB_ABORTED) {
        TARV_LOG(LOG_ERR, "read error :%s", pattern);
        ret = -1;
    } else if (rc == GLOB_NOSPACE) {
        TARV_LOG(LOG_ERR, "out of memory to alloc glob function when looking for:%s",
                 pattern);
        ret = -1;
    } else if (rc == 0) {
        // Set before the class filter: if "sda" exists but belongs to another class, the flag is
        // true while no name is added.
        if (pMatched != nullptr)
            *pMatched = g.gl_pathc > 0;
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            const char *path = g.gl_pathv[i];
            const char *slash = strrchr(path, '/');
            const char *name = slash != nullptr ? slash + 1 : path;
            if (TARVExternalDiskPortCheck(name) == type)
                names.emplace_back(name);
        }
    } else if (rc != GLOB_NOMATCH) {
        ret = -1;
    }
    // Starting from a zeroed g keeps this call valid after a failed glob too.
    globfree(&g);
    return ret;
}

}  // namespace tarv::disk
