/*
 * Compares two dotted version strings component by component and returns 1, -1 or 0. Each is
 * copied into a 32-byte buffer, so characters past the 31st play no part. The first differing
 * weight decides; failing that, a string that ends without a dot while the other goes on is the
 * lesser.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "updater/updater.h"
#include "version/decimal.h"

namespace {

constexpr size_t kCompared = 32;

// One component's weight: its number, else the rank of a pre-release word.
int ComponentValue(const char *begin, const char *end)
{
    // The component is not terminated, so its length limits the copy. The whole word must match
    // below: "rc" gives -10, "rc1" gives 0.
    char text[kCompared];
    snprintf(text, sizeof(text), "%.*s", static_cast<int>(end - begin), begin);
    int value = updt::DecimalToInt32(text);
    if (value != 0)
        return value;
    if (strcasecmp(text, "alpha") == 0)
        return -30;
    if (strcasecmp(text, "beta") == 0)
        return -20;
    if (strcasecmp(text, "rc") == 0)
        return -10;
    return 0;
}

}  // namespace

int UPDTVersionStrCompare(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    if (*a == '\0' && *b != '\0')
        return -1;
    if (*a != '\0' && *b == '\0')
        return 1;

    char bufA[kCompared], bufB[kCompared];
    snprintf(bufA, sizeof(bufA), "%s", a);
    snprintf(bufB, sizeof(bufB), "%s", b);

    const char *pa = bufA, *pb = bufB;
    for (;;) {
        const char *endA = strchrnul(pa, '.');
        const char *endB = strchrnul(pb, '.');
        int va = ComponentValue(pa, endA);
        int vb = ComponentValue(pb, endB);
        if (va != vb)
            return va > vb ? 1 : -1;

        bool dotA = *endA == '.', dotB = *endB == '.';
        // "7.0" against "7.0.1" returns -1 here, but "7.0." goes one round more and loses as 0
        // against 1.
        bool moreA = dotA && endA[1] != '\0', moreB = dotB && endB[1] != '\0';
        if (moreA) {
            if (!dotB)
                return 1;
        } else if (!moreB) {
            return 0;
        } else if (!dotA) {
            return -1;
        }
        // A trailing "." stands for one more empty component.
        pa = dotA ? endA + 1 : endA;
        pb = dotB ? endB + 1 : endB;
    }
}
