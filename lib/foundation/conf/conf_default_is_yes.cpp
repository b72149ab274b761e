#include <strings.h>

#include "tarv/conf.h"
#include "tarv/file.h"

int TLIBCConfDefaultIsYes(const char *key)
{
    if (key == nullptr)
        return 0;
    // Five bytes hold "yes" in any case; a longer value is no yes.
    char value[5] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, key, value, sizeof(value), 0) <= 0)
        return 0;
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}
