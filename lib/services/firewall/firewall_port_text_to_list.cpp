/*
 * Splits comma-separated port numbers into a string list, one entry per number. It is all or
 * nothing: a bad field or a failed push returns -1 and leaves *pList unchanged.
 */
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/error.h"
#include "tarv/list.h"

int FirewallPortTextToList(const char *text, TLIBSZLIST **pList)
{
    if (text == nullptr || text[0] == '\0' || pList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    tarv::ListOwner list{TLIBCSzListAlloc(128)};
    if (list.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate for ports number, errno=0x%X", TLIBCErrGet());
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string copy(text);
        size_t start = 0;
        // For 22,80 the fields start at 0 and 3; the last one sets start to 6, past the size of 5,
        // which ends the loop. A trailing comma gives one more empty pass.
        while (start <= copy.size()) {
            size_t end = copy.find(',', start);
            if (end == std::string::npos)
                end = copy.size();
            const std::string field = copy.substr(start, end - start);
            start = end + 1;
            // Empty fields between commas are passed over, as a comma split does.
            if (field.empty())
                continue;
            // Digits are the sole accepted characters, so a space or a range like 3240-3259 fails
            // the whole text.
            if (field.find_first_not_of("0123456789") != std::string::npos) {
                TARV_LOG(LOG_ERR, "illegal ports number, port=%s", field.c_str());
                return -1;
            }
            if (TLIBCSzListPush(list.addr(), field.c_str()) < 0) {
                TARV_LOG(LOG_ERR, "Failed to allocate for ports number, errno=0x%X", TLIBCErrGet());
                return -1;
            }
        }
        *pList = list.release();
        return 0;
    });
}
