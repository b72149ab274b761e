/*
 * Reads the current sync action of array md<mdNo> from sysfs and returns it as a position in a
 * fixed list of names. Unreadable or unknown text gives -1 and leaves *pAction unwritten.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

int RaidSyncActionGet(int mdNo, int *pAction)
{
    if (pAction == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[64];
    snprintf(path, sizeof(path), "/sys/block/md%d/md/sync_action", mdNo);
    tarv::FilePtr fp(fopen(path, "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "Failed to open %s, errno=%m", path);
        return -1;
    }
    char line[64];
    if (fgets(line, sizeof(line), fp.get()) == nullptr || line[0] == '\0') {
        TARV_LOG(LOG_ERR, "Failed to read %s", path);
        return -1;
    }
    // The sysfs text ends in a newline, which would make each strcmp below fail.
    line[strcspn(line, "\n")] = '\0';
    // The position is the value callers receive, so "resync" gives 3. Inserting or reordering
    // names changes the meaning of the numbers.
    static const char *const kActions[] = {"idle", "frozen", "reshape", "resync", "check", "repair", "recover"};
    for (int i = 0; i < static_cast<int>(sizeof(kActions) / sizeof(kActions[0])); ++i) {
        if (strcmp(line, kActions[i]) == 0) {
            *pAction = i;
            return 0;
        }
    }
    return -1;
}
