#include <sys/stat.h>
#include <syslog.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "power_internal.h"
#include "tarv/file.h"

int tarv::sched::PowerListLoad(int kind, int cnt, TARV_POWER_SCHED *pSched, PowerListRead *how)
{
    struct stat st;
    int err = 0;
    bool statFailed = false;
    tarv::file::FilePtr fp = tarv::file::OpenText(TARV_POWER_SCHED_CONF, &st, &err, &statFailed);
    if (!fp) {
        if (err == ENOENT && !statFailed) {
            *how = PowerListRead::kNoFile;
            return 0;
        }
        TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
        *how = PowerListRead::kFailed;
        return -1;
    }
    const char *section = kind == TARV_POWER_LIST_ON ? TARV_POWER_SECTION_ON : TARV_POWER_SECTION_OFF;
    tarv::file::LineReader reader(fp.get());
    std::string line;
    bool found = false;
    while (!found && reader.Next(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const int len = static_cast<int>(line.size());
        found = TLIBCFileIsSectionLine(line.c_str(), len) == 1 &&
                TLIBCFileMatchSection(line.c_str(), len, section) == 1;
    }
    if (!found) {
        if (reader.Failed()) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            *how = PowerListRead::kFailed;
        } else {
            *how = PowerListRead::kNoSection;
        }
        return -1;
    }
    int n = 0;
    while (n < cnt && reader.Next(line)) {
        if (!line.empty() && line[0] == '[')
            break;
        if (line.empty() || !isdigit(static_cast<unsigned char>(line[0])))
            continue;
        // The appliance's 32-bit conversion stops at the largest int; do the same, so that
        // a longer number reads as the damaged line it is, not as its low 32 bits.
        const long value = strtol(line.c_str(), nullptr, 10);
        const auto packed = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
        const int mask = AutoPowerSchedFieldGet(packed, 1);
        const int hour = AutoPowerSchedFieldGet(packed, 2);
        const int minute = AutoPowerSchedFieldGet(packed, 3);
        // Fields are whole bytes, so a damaged or hand-edited line may give any of them; the
        // masks of a rewrite would turn such an entry into another one.
        if (!tarv::sched::PowerEntryValid(hour, minute, mask)) {
            TARV_LOG(LOG_ERR, "%s entry %ld out of range (%d:%d mask %d), skipped", section, value, hour, minute,
                     mask);
            continue;
        }
        pSched[n].enabled = static_cast<int8_t>(AutoPowerSchedFieldGet(packed, 0));
        pSched[n].weekmask = static_cast<int8_t>(mask);
        pSched[n].hour = static_cast<int8_t>(hour);
        pSched[n].minute = static_cast<int8_t>(minute);
        ++n;
    }
    // Part of a list must not pass for the whole of it.
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        *how = PowerListRead::kFailed;
        return -1;
    }
    *how = PowerListRead::kRead;
    return n;
}

int TARVAutoPowerConfGet(int kind, int cnt, TARV_POWER_SCHED *pSched)
{
    if (!TLIBC_CHECK_ARG(cnt <= 0 || pSched != nullptr))
        return -1;
    tarv::sched::PowerListRead how;
    return tarv::sched::PowerListLoad(kind, cnt, pSched, &how);
}
