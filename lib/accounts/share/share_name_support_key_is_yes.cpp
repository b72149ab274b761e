/*
 * Looks a key up in the factory defaults; a failed or empty read, or a value other than "yes" in
 * either case, gives 0.
 */
#include <strings.h>

#include "tarv/file.h"
#include "tarv/share.h"

int ShareNameSupportKeyIsYes(const char *szKey)
{
    if (szKey == nullptr)
        return 0;
    char value[8] = "";
    if (TLIBCFileGetKeyValue("/etc.defaults/tarvinfo.conf", szKey, value, sizeof value, 0) <= 0)
        return 0;
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}
