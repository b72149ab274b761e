/*
 * Turns a comma-separated protocol text into a set of protocol bits. A null or empty text selects
 * both protocols, and an unknown word ends the call with -1. The work is done on the caller's own
 * buffer, so it must be writable.
 */
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TLIBServiceConfProtocolGet(char *text)
{
    if (text == nullptr || *text == '\0')
        return TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP;
    // Taken before the text is changed, so that the log shows the input as given, cut to 63
    // characters.
    char shown[64];
    snprintf(shown, sizeof(shown), "%s", text);
    TLIBCStrTrimSpace(text, nullptr);
    TLIBCStrCaseLower(text, 0, nullptr, 0);
    int bits = 0;
    char *cursor = text;
    while (char *word = TLIBCStrTokR(&cursor, ",")) {
        TLIBCStrTrimSpace(word, nullptr);
        // A bit set: naming a protocol twice still means that protocol.
        if (strcmp(word, "tcp") == 0) {
            bits |= TARV_SERVICE_PROTO_TCP;
        } else if (strcmp(word, "udp") == 0) {
            bits |= TARV_SERVICE_PROTO_UDP;
        } else {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR,
                     "protocol format error (%s)! It should be \"tcp\" or \"udp\" or \"tcp,udp\", tarverr=" TLIBC_ERR_FMT,
                     shown, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    return bits;
}
