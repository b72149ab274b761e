/*
 * Turns an event number into a finished message: the number becomes a hex key, the key finds a
 * text in a hash shared by the whole process, and the markers "@1" to "@4" in it are replaced by
 * the caller's strings. The language's events file is read a section at a time, when a key is not
 * in the hash yet. The result is a heap buffer that the caller frees.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/log.h"

namespace {

// The texts already read, per process; a key its section lacks is kept empty so that the
// file is read for it only once.
TLIBSZHASH *g_texts = nullptr;

}  // namespace

char *TARVLogEventTextGet(unsigned eventId, const char *lang, const char *s1, const char *s2, const char *s3,
                          const char *s4)
{
    if (lang == nullptr || s1 == nullptr || s2 == nullptr || s3 == nullptr || s4 == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    char path[128];
    // snprintf returns the length it wanted, so a path that would be cut is refused instead of
    // naming another file.
    if (snprintf(path, sizeof path, "%s%s/events", TARV_LOG_TEXTS_DIR, lang) >= static_cast<int>(sizeof path)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    char key[16], section[16];
    snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(eventId));
    // The section is the event number with its low 20 bits cleared: 0x11800005 has key "11800005"
    // in section "11800000".
    snprintf(section, sizeof section, "%lX", static_cast<unsigned long>(eventId & 0xFFF00000u));

    if (g_texts == nullptr && (g_texts = TLIBCSzHashAlloc(2048)) == nullptr) {
        TARV_LOG(LOG_ERR, "malloc event hash failed");
        return nullptr;
    }
    if (TLIBCSzHashGetValue(g_texts, key) == nullptr) {
        if (TLIBCFileGetSection(path, section, &g_texts) < 0) {
            TARV_LOG(LOG_ERR, "section %s not found in %s", section, path);
            return nullptr;
        }
        if (TLIBCSzHashGetValue(g_texts, key) == nullptr) {
            TARV_LOG(LOG_ERR, "event %s not found in %s", key, section);
            if (TLIBCSzHashSetValue(&g_texts, key, "") < 0)
                return nullptr;
        }
    }
    const char *text = TLIBCSzHashGetValue(g_texts, key);
    // An empty text is the mark left for a key its section lacks, so it ends like a missing one.
    if (text == nullptr || text[0] == '\0')
        return nullptr;

    const char *strings[4] = {s1, s2, s3, s4};
    // Room for every marker the text holds, however often one is used.
    size_t size = strlen(text) + 1;
    // The two characters of a marker stay counted, so this is an upper bound: "@1 in" with "bob"
    // reserves 9 bytes and needs 7.
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '@' && p[1] >= '1' && p[1] <= '4')
            size += strlen(strings[p[1] - '1']);
    }
    char *out = static_cast<char *>(calloc(1, size));
    if (out == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    size_t n = 0;
    for (const char *p = text; *p != '\0' && n + 1 < size;) {
        // A marker whose string is empty fails this test and is copied as it stands. Inserted
        // strings are not scanned again, so an "@2" inside s1 stays literal.
        if (p[0] == '@' && p[1] >= '1' && p[1] <= '4' && strings[p[1] - '1'][0] != '\0') {
            const char *s = strings[p[1] - '1'];
            const size_t len = strnlen(s, size - 1 - n);
            memcpy(out + n, s, len);
            n += len;
            p += 2;
            continue;
        }
        out[n++] = *p++;
    }
    out[n] = '\0';
    return out;
}
