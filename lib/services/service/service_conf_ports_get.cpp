/*
 * Parses a port text into records that all carry the given direction and the same protocol bits.
 * The protocols are read before the ports because each node needs them. Nodes are pushed at the
 * front and neither sorted nor merged, so "80,443" gives 443, then 80. *pList must be null on
 * entry and is set only when every field is valid.
 */
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TLIBServiceConfPortsGet(const char *text, int direction, TARV_SERVICE_CONF_PORT **pList)
{
    if (!TLIBC_CHECK_ARG(nullptr != text) || !TLIBC_CHECK_ARG(0 == direction || 1 == direction) ||
        !TLIBC_CHECK_ARG(nullptr != pList) || !TLIBC_CHECK_ARG(nullptr == *pList))
        return -1;
    tarv::MallocPtr<char> copy(strdup(text));
    if (!copy) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Ports, then after the first "/" the protocols.
    char *cursor = copy.get();
    char *ports = TLIBCStrTokR(&cursor, "/");
    char *protocols = cursor;
    if (ports != nullptr && TLIBCStrTrimSpace(ports, nullptr) < 0)
        return -1;
    if (protocols != nullptr && TLIBCStrTrimSpace(protocols, nullptr) < 0)
        return -1;
    // protocols may be null here; the bits for that case are the called function's decision.
    const int bits = TLIBServiceConfProtocolGet(protocols);
    if (bits < 0)
        return -1;
    if (ports == nullptr || *ports == '\0' || (bits & (TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP)) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    tarv::ServicePortListOwner list;
    bool valid = true;
    cursor = ports;
    while (char *field = TLIBCStrTokR(&cursor, ",")) {
        auto *node = static_cast<TARV_SERVICE_CONF_PORT *>(calloc(1, sizeof(TARV_SERVICE_CONF_PORT)));
        if (node == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARV_LOG(LOG_ERR, "Failed to allocate for service, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // The new node takes the list behind it and is owned at once, so the returns below free it
        // too. release has to come before reset, which would otherwise free the earlier nodes.
        node->next = list.release();
        list.reset(node);
        TLIBCStrTrimSpace(field, nullptr);
        node->direction = direction;
        node->protocol = bits;
        // The colon is overwritten because TLIBServiceConfPortIsValid refuses any non-digit:
        // "8000:8010" is checked as "8000" and "8010", and "8000:" fails on its empty second half.
        if (char *colon = strchr(field, ':')) {
            *colon = '\0';
            node->kind = TARV_SERVICE_PORT_RANGE;
            valid = TLIBServiceConfPortIsValid(field) == 1 && TLIBServiceConfPortIsValid(colon + 1) == 1;
            if (valid) {
                node->first = atoi(field);
                node->last = atoi(colon + 1);
            }
        } else {
            // last stays at the 0 from calloc; TLIBPortRangeAdd sets it to first itself for a
            // single port.
            node->kind = TARV_SERVICE_PORT_SINGLE;
            valid = TLIBServiceConfPortIsValid(field) == 1;
            if (valid)
                node->first = atoi(field);
        }
        // One bad field refuses the whole text; the nodes made so far go with their owner.
        if (!valid)
            break;
    }
    // For a bad field the port check has already set the error, so only an empty list needs it set
    // here.
    if (!valid || list == nullptr) {
        if (list == nullptr)
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pList = list.release();
    return 0;
}
