/*
 * Resets the update log once it exceeds its size limit; a log exactly at the limit, or one stat
 * cannot read, is left alone.
 */
#include <sys/stat.h>

#include "tarv/error.h"
#include "updater/updater.h"

void UPDTLogTrim(void)
{
    struct stat st;
    if (stat(UPDT_LOG_FILE, &st) == 0 && static_cast<long long>(st.st_size) > UPDT_LOG_MAX_SIZE)
        TLIBCErrorLogReset(UPDT_LOG_FILE);
}
