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
    const bool timeOk = (s->weekdays & 0xFF & 0x7F) != 0 && s->startHour >= 0 && s->startHour <= 23 &&
                        s->endHour >= 0 && s->endHour <= 23 && s->startHour <= s->endHour && s->hourStep >= 0 &&
                        s->hourStep <= 23 && s->minute >= 0 && s->minute <= 59;
    // The command must end inside its buffer and be a non-empty single line whose crontab
    // line fits: an empty one would be the key of every line, a line break would add a root
    // crontab line of its own.
    std::string cronLine;
    const bool commandOk = memchr(s->command, '\0', sizeof(s->command)) != nullptr && s->command[0] != '\0' &&
                           !HasControl(s->command) && ScheduleLine(s, cronLine);
    if (!timeOk || !commandOk) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        syslog(LOG_ERR, "%s(%d): time or command error %d,%d,%d,%d,%.*s", func, line, s->startHour, s->minute,
               s->hourStep, s->endHour, static_cast<int>(sizeof(s->command)), s->command);
        return false;
    }
    return true;
}

bool ScheduleLine(const TARVSCHEDULE *s, std::string &out)
{
    char hours[40];
    if (s->hourStep == 0 || s->startHour == s->endHour)
        snprintf(hours, sizeof(hours), "%d", s->startHour);
    else
        snprintf(hours, sizeof(hours), "%d-%d/%d", s->startHour, s->endHour, s->hourStep);
    std::string days;
    if (s->weekdays == 127) {
        days = "*";
    } else {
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
                           CommandToCron(s->command).c_str());
    // A cut line would run some other command as root.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line))
        return false;
    out.assign(line, static_cast<size_t>(n));
    return true;
}

std::string CommandToCron(std::string_view command)
{
    std::string out;
    out.reserve(command.size());
    for (const char c : command) {
        if (c == '%')
            out += '\\';
        out += c;
    }
    return out;
}

std::string CommandFromCron(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '%')
            ++i;
        out += field[i];
    }
    return out;
}

std::string CrontabKey(const char *key)
{
    const std::string cron = CommandToCron(key);
    if (cron == key)
        return cron;
    // Our own lines hold the crontab form; a line written before, or by hand, with a bare
    // "%" is still found by the text as given. A line too long for the buffer is found too.
    char line[1024];
    const int ret = CrontabGetLine(cron.c_str(), line, sizeof(line));
    return ret > 0 || (ret < 0 && TLIBCErrGet() == TLIB_ERR_BUF_TOO_SMALL) ? cron : std::string(key);
}

bool CrondPidFileExists() { return TLIBCFileExist(kCrondPidFile) == 1; }

bool HupCrond() { return tarv::proc::SignalDaemonByPidFile(kCrondPidFile, SIGHUP); }

}  // namespace tarv::crontab
