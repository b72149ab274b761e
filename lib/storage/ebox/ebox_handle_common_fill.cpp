
/*
 * Fills in a handle's host number and the paths of its GPIO and info files, failing when a path
 * does not fit.
 */
#include <cstdio>

#include "ebox_internal.h"

namespace tarv {

int EBoxHandleCommonFill(const char *szHostDir, EBOX_HANDLE *h, int hostNo)
{
    h->hostNo = hostNo;
    // A negative id means no semaphore yet, which makes EBoxSemStep fetch one; 0 would pass for a
    // real id.
    h->semId = -1;
    int n = snprintf(h->szGPIOPath, sizeof(h->szGPIOPath), "%s%s", szHostDir, EBOX_GPIO_FILE);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(h->szGPIOPath))
        return 0;
    n = snprintf(h->szInfoPath, sizeof(h->szInfoPath), "%s%s", szHostDir, EBOX_INFO_FILE);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(h->szInfoPath))
        return 0;
    return 1;
}

}  // namespace tarv
