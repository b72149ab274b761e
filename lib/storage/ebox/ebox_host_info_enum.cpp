/*
 * Scans the SCSI host directory, builds a record for each host entry that can be filled, and has
 * TARVEBoxHostInfoMerge group the records into units. The result is the unit count, with the list
 * handed to the caller, or -1 on failure.
 */
#include <dirent.h>
#include <fnmatch.h>

#include <cstdlib>

#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxHostInfoEnum(EBOX_HOST_INFO **ppList)
{
    if (ppList == nullptr)
        return -1;
    struct dirent **names = nullptr;
    int n = scandir(EBOX_SCSI_HOST_DIR, &names, nullptr, alphasort);
    if (n < 0)
        return -1;
    EBOX_HOST_INFO *hosts = nullptr, **tail = &hosts;
    bool outOfMemory = false;
    for (int i = 0; i < n; ++i) {
        const char *name = names[i]->d_name;
        if (!outOfMemory && fnmatch("host*", name, 0) == 0) {
            auto *info = static_cast<EBOX_HOST_INFO *>(calloc(1, sizeof(EBOX_HOST_INFO)));
            if (info == nullptr) {
                outOfMemory = true;
            } else if (TARVEBoxHostInfoFill(name, info)) {
                *tail = info;
                tail = &info->pNext;
            } else {
                TARVEBoxHostInfoFree(info);
            }
        }
        // Names are freed even after memory has run out, so the loop runs to its end.
        free(names[i]);
    }
    free(names);
    if (outOfMemory) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARVEBoxHostInfoFree(hosts);
        return -1;
    }

    EBOX_HOST_INFO *units = TARVEBoxHostInfoMerge(hosts);
    // Nothing was merged: the caller gets the plain host records, with a count of 0.
    if (units == nullptr) {
        *ppList = hosts;
        return 0;
    }
    // The units are built from copies, so the host records can go.
    TARVEBoxHostInfoFree(hosts);
    *ppList = units;
    int count = 0;
    for (EBOX_HOST_INFO *u = units; u != nullptr; u = u->pNext)
        ++count;
    return count;
}
