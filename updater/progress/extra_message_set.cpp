#include <syslog.h>

#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/updater.h"

void UPDTExtraMessageSet(const char *text)
{
    // The key's own line is replaced; the file's other keys stay.
    if (TLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, "extramsg", text, "%s=\"%s\"\n") < 0)
        syslog(LOG_ERR, "%s:%d failed to set extramsg in %s " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               UPDT_MESSAGE_FILE, TLIBC_ERR_ARGS);
}
