/*
 * Writes the stage and value as one padded record: stage 'a' with value 7 gives "a:7:" and six
 * spaces.
 */
#include <cstdio>

#include "updater/updater.h"

int UPDTProgressSet(char stage, int value)
{
    char record[32];
    snprintf(record, sizeof(record), "%c:%d:      ", stage, value);
    return UPDTFileWriteLocked(UPDT_PROGRESS_FILE, record, 1);
}
