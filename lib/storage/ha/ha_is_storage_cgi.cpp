/*
 * Tells whether the calling process is one of the storage CGIs on a system where high availability
 * is running. It looks up its own process name and compares it with a fixed list; a failed lookup
 * counts as no.
 */
#include <unistd.h>

#include <cstring>

#include "common/guard.h"
#include "tarv/ha.h"
#include "tarv/proc.h"

int TARVHAIsStorageCGI(void)
{
    static const char *const kCgis[] = {"iscsi.cgi",         "iscsihandler.cgi",   "poolhandler.cgi",
                                        "sparehandler.cgi",  "storagehandler.cgi", "volumehandler.cgi"};
    if (TARVHAIsRunning() != 1)
        return 0;
    tarv::ProcInfoOwner info;
    const int rc = TLIBCProcGetByPid(getpid(), tarv::Addr(info));
    if (rc != 0 || info == nullptr)
        return 0;
    // The process table cuts names to 15 characters: a prefix of a CGI's name counts.
    const size_t len = strnlen(info->name, sizeof info->name);
    int found = 0;
    for (const char *cgi : kCgis) {
        // The process name is compared over its own length: "storagehandler.", cut at 15
        // characters, matches "storagehandler.cgi".
        if (strncmp(cgi, info->name, len) == 0 && strlen(cgi) >= len) {
            found = 1;
            break;
        }
    }
    return found;
}
