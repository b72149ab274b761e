#include "service/service_internal.h"
#include "tarv/error.h"

int TLIBServiceConfEnum(TARV_SERVICE_CONF **pList, int flags)
{
    if (!TLIBC_CHECK_ARG(nullptr != pList) ||
        !TLIBC_CHECK_ARG(0 != (flags & (TARV_SERVICE_CONF_SYSTEM | TARV_SERVICE_CONF_LOCAL))))
        return -1;
    // System files first: pushed at the front, the local ones then lead the list.
    int read = 0;
    if (flags & TARV_SERVICE_CONF_SYSTEM) {
        const int n = ServiceConfDirEnum(pList, TARV_SERVICE_CONF_DIR_SYSTEM);
        read += n > 0 ? n : 0;
    }
    if (flags & TARV_SERVICE_CONF_LOCAL) {
        const int n = ServiceConfDirEnum(pList, TARV_SERVICE_CONF_DIR_LOCAL);
        read += n > 0 ? n : 0;
    }
    return read;
}
