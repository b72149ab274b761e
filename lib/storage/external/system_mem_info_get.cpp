#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/external.h"

namespace {

// Figures above 4 TiB do not fit the record's words; they are held at the largest value
// rather than wrapped round to a small one.
uint32_t Narrow(unsigned long long kib) { return kib > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kib); }

}  // namespace

int TARVSystemMemInfoGet(SYSTEM_MEM_INFO *pInfo)
{
    if (pInfo == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FILE *fp = fopen("/proc/meminfo", "re");
    if (fp == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to read meminfo");
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    struct Field {
        const char *format;
        uint32_t *out;
        bool seen;
    };
    // Matched by name: kernels differ in what stands between these lines.
    Field fields[] = {{"MemTotal: %llu", &pInfo->ulTotal, false},
                      {"MemFree: %llu", &pInfo->ulFree, false},
                      {"Buffers: %llu", &pInfo->ulBuffers, false},
                      {"Cached: %llu", &pInfo->ulCached, false}};
    char line[256];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        bool whole = strchr(line, '\n') != nullptr;
        for (Field &f : fields) {
            unsigned long long kib;
            if (!f.seen && sscanf(line, f.format, &kib) == 1) {
                *f.out = Narrow(kib);
                f.seen = true;
                break;
            }
        }
        // The rest of an overlong line is not a line of its own.
        while (!whole && fgets(line, sizeof(line), fp) != nullptr)
            whole = strchr(line, '\n') != nullptr;
    }
    bool readFailed = ferror(fp) != 0;
    if (fclose(fp) != 0 || readFailed) {
        TARV_LOG(LOG_ERR, "Fail to read meminfo");
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}
