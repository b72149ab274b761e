#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/updater.h"

void UPDTExtraMessageSet(const char *text)
{
    // The key's own line is replaced; the file's other keys stay.
    if (TLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, "extramsg", text, "%s=\"%s\"\n") < 0)
        TARV_LOG(LOG_ERR, "failed to set extramsg in %s " TLIBC_ERR_FMT,
                 UPDT_MESSAGE_FILE, TLIBC_ERR_ARGS);
}
