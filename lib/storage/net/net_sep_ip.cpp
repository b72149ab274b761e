#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tarv/error.h"
#include "tarv/net.h"

namespace {

// The longest text an address may be; a longer one is refused rather than cut, since a
// valid start followed by more text would pass and reach configuration files whole.
constexpr std::size_t kAddrMax = 31;

// One part in base 0, held at 4294967295 as the appliance's 32-bit conversion holds it. A
// part must begin with a digit: the conversion would skip blanks and newlines before it.
bool ParsePart(const char *&p, uint32_t &value)
{
    if (!isdigit(static_cast<unsigned char>(*p)))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = strtoull(p, &end, 0);
    value = (errno == ERANGE || v > UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
    p = end;
    return true;
}

}  // namespace

int TLIBNetSepIP(const char *szAddr, uint32_t *pValues)
{
    if (szAddr == nullptr || pValues == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (std::strlen(szAddr) > kAddrMax) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
        return 0;
    }
    const char *p = szAddr;
    for (int part = 0; part < 3; ++part) {
        if (!ParsePart(p, pValues[part]) || p[0] != '.' || p[1] == '.') {
            TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
            return part;
        }
        ++p;
    }
    if (*p == '\0')
        return 3;
    if (!ParsePart(p, pValues[3]) || *p != '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_ADDRESS);
        return 3;
    }
    return 4;
}
