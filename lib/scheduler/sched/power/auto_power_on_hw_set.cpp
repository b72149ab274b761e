/*
 * Sends a power-on alarm to the board, turning each local-time entry into UTC on the way.
 * UtcMinusLocal gives the offset, which is split into hours and minutes and applied to each entry,
 * with the weekday mask moved when the time crosses midnight. A disabled alarm goes out as it was
 * given. The on or off command follows only after the ioctl has succeeded.
 */
#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/fd.h"
#include "common/log.h"
#include "power_internal.h"
#include "sched_clock.h"
#include "tarv/error.h"
#include "tarv/external.h"

namespace {

// Seconds to add to local time to get UTC, with the daylight-saving shift now in force.
long UtcMinusLocal()
{
    // Sets the global timezone used below; localtime_r is not required to do so.
    tzset();
    const time_t now = tarv::sched::ClockNow();
    struct tm tm;
    if (localtime_r(&now, &tm) == nullptr)
        return 0;
    long dst = 0;
    if (tm.tm_isdst > 0) {
        // Reading the same wall-clock time as standard time gives a later instant, and the
        // difference is the daylight-saving shift. One hour east of UTC in summer, timezone is
        // -3600 and dst 3600, so the result is -7200.
        struct tm standard = tm;
        standard.tm_isdst = 0;
        dst = static_cast<long>(mktime(&standard) - now);
    }
    return timezone - dst;
}

}  // namespace

int TARVAutoPowerOnHWSet(const TARV_POWERON_ALARM *pAlarm)
{
    if (pAlarm == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(TARVBiosOpen());
    if (fd.get() < 0)
        return -1;
    TARV_POWERON_ALARM alarm;
    if (pAlarm->enabled == 0) {
        alarm = *pAlarm;
    } else {
        // Indexed by day bit plus carry k, where k is 0 for the previous day, 1 for the same day
        // and 2 for the next. The extra cells at both ends wrap the week.
        static const int kDayBit[9] = {64, 1, 2, 4, 8, 16, 32, 64, 1};
        memset(&alarm, 0, sizeof(alarm));
        alarm.enabled = pAlarm->enabled;
        const long offset = UtcMinusLocal();
        // Division truncates toward zero, so both shifts have the offset's sign: -19800 gives -5
        // hours and -30 minutes.
        const int hourShift = static_cast<int>(offset / 3600);
        const int minuteShift = static_cast<int>((offset % 3600) / 60);
        const int count = pAlarm->count < 0 ? 0 : std::min<int>(pAlarm->count, TARV_POWER_SCHED_MAX);
        for (int i = 0; i < count; ++i) {
            const int minute = pAlarm->entry[i][0];
            const int hour = pAlarm->entry[i][1];
            const int mask = pAlarm->entry[i][2];
            // Out of range the weekday carry would index past its table.
            if (!tarv::sched::PowerEntryValid(hour, minute, mask)) {
                TARV_LOG(LOG_ERR, "power-on entry %d out of range (%d:%d mask %d), not sent", i, hour, minute, mask);
                continue;
            }
            const int m = minute + minuteShift;
            const int h = hour + (m < 0 ? -1 : 0) + (m >= 60 ? 1 : 0);
            // The added 24 keeps x from going negative, so division and remainder give the day
            // carry and the hour. With offset -19800, 2:15 on day bit 0 gives m -15, h 1, x 20 and
            // k 0: 20:45 on day bit 6.
            const int x = h + hourShift + 24;
            const int k = x / 24;
            int newMask = 0;
            for (int d = 0; d < 7; ++d)
                if (mask & (1 << d))
                    newMask |= kDayBit[d + k];
            uint8_t *out = alarm.entry[alarm.count];
            out[0] = static_cast<uint8_t>((m + 60) % 60);
            out[1] = static_cast<uint8_t>(x % 24);
            out[2] = static_cast<uint8_t>(newMask);
            ++alarm.count;
        }
    }
    if (tarv::sched::BoardIoctl(fd.get(), TARV_IOCTL_POWERON_ALARM, &alarm) < 0)
        return -1;
    (void)TARVBoardCommandSend(pAlarm->enabled != 0 ? TARV_BOARD_CMD_ALARM_ON : TARV_BOARD_CMD_ALARM_OFF, 0, nullptr);
    return 0;
}
