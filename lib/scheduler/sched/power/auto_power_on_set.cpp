/*
 * Loads the stored power-on list and passes its enabled, in-range entries to the board as one
 * alarm. The EuP setting is brought up to date before the alarm is sent, and its result does not
 * stop the alarm. A list that cannot be loaded returns -1 before either step.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "power_internal.h"

int TARVAutoPowerOnSet(void)
{
    TARV_POWER_SCHED sched[TARV_POWER_SCHED_MAX];
    const int n = TARVAutoPowerConfGet(TARV_POWER_LIST_ON, TARV_POWER_SCHED_MAX, sched);
    if (n < 0)
        return -1;
    TARV_POWERON_ALARM alarm;
    memset(&alarm, 0, sizeof(alarm));
    for (int i = 0; i < n; ++i) {
        if (sched[i].enabled != 1)
            continue;
        // The casts read each field as a byte from 0 to 255, whatever the signedness of the field.
        const int hour = static_cast<uint8_t>(sched[i].hour);
        const int minute = static_cast<uint8_t>(sched[i].minute);
        const int mask = static_cast<uint8_t>(sched[i].weekmask);
        // A hand-edited line may hold any byte; the board must not get a time it cannot keep.
        if (!tarv::sched::PowerEntryValid(hour, minute, mask)) {
            TARV_LOG(LOG_ERR, "power-on entry %d out of range (%d:%d mask %d), skipped", i, hour, minute, mask);
            continue;
        }
        // Indexing by the alarm's own count leaves no gaps where entries were skipped.
        alarm.entry[alarm.count][0] = static_cast<uint8_t>(minute);
        alarm.entry[alarm.count][1] = static_cast<uint8_t>(hour);
        alarm.entry[alarm.count][2] = static_cast<uint8_t>(mask);
        ++alarm.count;
    }
    // With no usable entry the alarm is still sent, but disabled.
    alarm.enabled = alarm.count > 0 ? 1 : 0;
    (void)TARVModifyEupStatus();
    if (TARVAutoPowerOnHWSet(&alarm) < 0) {
        syslog(LOG_ERR, "%s:%d set auto poweron fail", "external_auto_power_on_set", __LINE__);
        return -1;
    }
    return 0;
}
