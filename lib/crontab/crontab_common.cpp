/*
 * Checks schedules and turns them into lines for root's crontab, and signals crond through its pid
 * file. CheckSchedule calls ScheduleLine to learn whether the line would fit and drops the text. A
 * writer therefore calls CheckSchedule first, because ScheduleLine itself tests neither the ranges
 * nor the command.
 */
#include <signal.h>
#include <syslog.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "crontab/crontab_internal.h"
#include "proc/pid_signal.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace tarv::crontab {

bool HasControl(const char *text)
{
    // The bytes are read as unsigned because iscntrl is undefined for negative values, which bytes
    // above 127 may have in a plain char.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
        if (*p != '\t' && iscntrl(*p))
            return true;
    }
    return false;
}

bool CheckSchedule(const TARVSCHEDULE *s, const char *func, int line)
{
    if (s == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        syslog(LOG_ERR, "%s(%d): PTARVSCHEDULE is NULL", func, line);
        return false;
    }
    // At least one of the seven low day bits must be set, so a mask of 128 is refused. A range
    // over midnight, such as 22 to 6, is refused too.
    const bool timeOk = (s->weekdays & 0xFF & 0x7F) != 0 && s->startHour >= 0 && s->startHour <= 23 &&
                        s->endHour >= 0 && s->endHour <= 23 && s->startHour <= s->endHour && s->hourStep >= 0 &&
                        s->hourStep <= 23 && s->minute >= 0 && s->minute <= 59;
    // The command must end inside its buffer and be a non-empty single line whose crontab
    // line fits: an empty one would be the key of every line, a line break would add a root
    // crontab line of its own.
    std::string cronLine;
    // The memchr must come first: the later tests and the %s in ScheduleLine read up to the
    // terminator.
    const bool commandOk = memchr(s->command, '\0', sizeof(s->command)) != nullptr && s->command[0] != '\0' &&
                           !HasControl(s->command) && ScheduleLine(s, cronLine);
    if (!timeOk || !commandOk) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        // The command may lack its terminator here, so the precision keeps the log within the
        // buffer.
        syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%.*s", func, line, s->startHour, s->minute,
               s->hourStep, s->endHour, static_cast<int>(sizeof(s->command)), s->command);
        return false;
    }
    return true;
}

bool ScheduleLine(const TARVSCHEDULE *s, std::string &out)
{
    // CheckSchedule builds the line even when the hours are out of range, so the buffer must take
    // any three ints: 3 * 11 characters, two separators and the terminator make 36.
    char hours[40];
    // A step of 0 would give the invalid "/0", so it means the start hour alone. Hours 8 to 20
    // with step 4 give "8-20/4".
    if (s->hourStep == 0 || s->startHour == s->endHour)
        snprintf(hours, sizeof(hours), "%d", s->startHour);
    else
        snprintf(hours, sizeof(hours), "%d-%d/%d", s->startHour, s->endHour, s->hourStep);
    std::string days;
    if (s->weekdays == 127) {
        days = "*";
    } else {
        // Bit 0 is Sunday, as in crontab's numbering: a mask of 62 has bits 1 to 5 set and gives
        // "1,2,3,4,5".
        for (int d = 0; d <= 6; ++d) {
            if (s->weekdays & (1 << d)) {
                if (!days.empty())
                    days += ',';
                days += static_cast<char>('0' + d);
            }
        }
    }
    char line[1024];
    const int n = snprintf(line, sizeof(line), "%d\t%s\t*\t*\t%s\troot\t%s", s->minute, hours, days.c_str(),
                           s->command);
    // A cut line would run some other command as root.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line))
        return false;
    out.assign(line, static_cast<size_t>(n));
    return true;
}

bool CrondPidFileExists() { return TLIBCFileExist(kCrondPidFile) == 1; }

bool HupCrond() { return tarv::proc::SignalDaemonByPidFile(kCrondPidFile, SIGHUP); }

}  // namespace tarv::crontab
