/*
 * Parses text such as "80,443,8000:8010" and adds each field through TLIBPortRangeAdd, which keeps
 * the list sorted and merged. Fields added before a failing one stay in the list.
 */
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/str.h"

using tarv::service::LeadingNumber;

int TLIBPortRangeImport(TLIB_PORT_RANGE *list, const char *text)
{
    if (list == nullptr || text == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    tarv::MallocPtr<char> copy(strdup(text));
    if (!copy) {
        TARV_LOG(LOG_ERR, "Out of memory.");
        return -1;
    }
    char *cursor = copy.get();
    while (char *field = TLIBCStrTokR(&cursor, ",")) {
        if (TLIBCStrTrimSpace(field, nullptr) < 0)
            return -1;
        TARV_SERVICE_CONF_PORT item{};
        if (char *colon = strchr(field, ':')) {
            item.kind = TARV_SERVICE_PORT_RANGE;
            // The colon need not be cut off: LeadingNumber stops at it, so "8000:8010" gives 8000
            // here and 8010 from behind the colon.
            item.first = LeadingNumber(field);
            item.last = LeadingNumber(colon + 1);
        } else {
            item.kind = TARV_SERVICE_PORT_SINGLE;
            item.first = item.last = LeadingNumber(field);
        }
        if (TLIBPortRangeAdd(list, &item) < 0) {
            TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
