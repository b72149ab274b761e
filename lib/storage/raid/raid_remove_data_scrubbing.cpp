/*
 * Deletes the scrubbing file that belongs to an array, located through
 * TARVRaidGenDataScrubbingFilePath; a file that does not exist counts as success.
 */
#include "raid_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TARVRaidRemoveDataScrubbing(const char *szMdPath)
{
    if (szMdPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[4095];
    if (TARVRaidGenDataScrubbingFilePath(szMdPath, path, sizeof(path)) != 0)
        return -1;
    if (TLIBCFileExist(path) > 0)
        TLIBCFileRemove(path);
    return 0;
}
