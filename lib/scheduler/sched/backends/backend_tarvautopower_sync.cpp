// The power schedules carried to the machine: the power-on list to the board's alarm, and
// one crontab line per enabled power-off entry that runs the feasibility check.
#define TARV_SOURCE_NAME "backends/backend_tarvautopower"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "backends/backend_tarvautopower.h"
#include "common/log.h"
#include "crontab/crond.h"
#include "file/rewrite.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/power.h"
#include "tarv/sched_backend.h"

using namespace tarv::sched;

namespace {

// Every power-off line goes in one rewrite, however many were left behind: a stale one
// would go on switching the machine off at a time no schedule holds any more. Lines that
// do not hold the check (comments included) stay as they are.
int RemoveCheckLines()
{
    return tarv::OrOutOfMemory(-1, [] {
        int removed = 0;
        std::string text;
        tarv::file::Rewrite rewrite;
        rewrite.createMode = 0644;  // no crontab: nothing to remove, and nothing is created
        rewrite.readErrorCode = TLIB_ERR_READ;
        rewrite.line = [&](std::string_view line, tarv::file::RewriteOut &out) {
            text.assign(line);
            if (TLIBCFileLineMatch(text.c_str(), kPowerOffCheck, 0) == 1) {
                ++removed;
                return true;
            }
            return out.Put(line);
        };
        rewrite.end = [&](tarv::file::RewriteOut &) {
            return removed > 0 ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kDiscard;
        };
        const int written = tarv::file::RewriteFile(tarv::crontab::kCrontab, rewrite);
        tarv::crontab::CrontabDrop();
        return written < 0 ? -1 : 0;
    });
}

int PowerOffLinesSet()
{
    TARV_POWER_SCHED entries[TARV_POWER_SCHED_MAX];
    const int n = PowerListGet(true, entries);
    if (n < 0) {
        TARV_LOG(LOG_ERR, "get auto power off failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (RemoveCheckLines() < 0) {
        TARV_LOG(LOG_ERR, "Failed to remove line in crontab (0x%x)", TLIBCErrGet());
        return -2;
    }
    // Nothing is left to remove; this tells crond about the removals.
    if (TARVCrontabUpdate(kPowerOffCheck, nullptr, 1) < 0) {
        TARV_LOG(LOG_ERR, "Failed to kill crontab task (0x%x)", TLIBCErrGet());
        return -2;
    }
    for (int i = 0; i < n; ++i) {
        if (entries[i].enabled != 1)
            continue;
        TARVSCHEDULE schedule;
        memset(&schedule, 0, sizeof(schedule));
        schedule.weekdays = static_cast<uint8_t>(entries[i].weekmask);
        schedule.startHour = static_cast<uint8_t>(entries[i].hour);
        schedule.endHour = static_cast<uint8_t>(entries[i].hour);
        schedule.hourStep = 0;
        schedule.minute = static_cast<uint8_t>(entries[i].minute);
        snprintf(schedule.command, sizeof(schedule.command), "%s", kPowerOffCheck);
        if (TARVScheduleSet(&schedule, 1) == -1) {
            TARV_LOG(LOG_ERR, "TARVScheduleSet Error %d", TLIBCErrGet());
            return -2;
        }
    }
    return 0;
}

}  // namespace

int tarvautopower_sync(void)
{
    if (TARVAutoPowerOnSet() < 0) {
        TARV_LOG(LOG_ERR, "set auto poweron failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const int ret = PowerOffLinesSet();
    if (ret == -2)
        TARV_LOG(LOG_ERR, "Set Power Off Schedule ERROR! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    return ret < 0 ? -1 : 0;
}
