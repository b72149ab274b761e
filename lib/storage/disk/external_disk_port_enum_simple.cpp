/*
 * Writes the names of one port class into a buffer, each followed by a blank, as in "sda sdb ".
 * When no entry has the class's prefix the buffer is left untouched; when entries exist but none
 * is of the class it becomes empty. Both give 0.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/error.h"

int TARVExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf)
{
    if (type == DISK_PORT_ERROR || szBuf == nullptr || cbBuf <= 0) {
        TARV_LOG(LOG_ERR, "return buf can not be NULL");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> names;
        bool matched = false;
        if (tarv::disk::PortClassNames(type, names, &matched) != 0)
            return -1;
        if (!matched)
            return 0;
        memset(szBuf, 0, static_cast<size_t>(cbBuf));
        for (const std::string &name : names) {
            // The string ends inside the buffer, so at least one byte remains for the NUL.
            const size_t len = strlen(szBuf);
            snprintf(szBuf + len, static_cast<size_t>(cbBuf) - len, "%s ", name.c_str());
        }
        return 0;
    });
}
