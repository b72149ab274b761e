#include <syslog.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "crontab/crontab_internal.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/str.h"

using namespace tarv::crontab;

namespace {

// The reader keeps the hour and weekday columns in 20-byte buffers.
constexpr size_t kMaxColumn = 19;

// A decimal number with an optional sign at the start of s, taken off s; false when there
// is none or it does not fit an int.
bool ReadInt(std::string_view &s, long &value)
{
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        ++i;
    const size_t digits = i;
    long acc = 0;
    for (; i < s.size() && isdigit(static_cast<unsigned char>(s[i])); ++i) {
        acc = acc * 10 + (s[i] - '0');
        if (acc > INT_MAX)
            return false;
    }
    if (i == digits)
        return false;
    value = negative ? -acc : acc;
    s.remove_prefix(i);
    return true;
}

// The whole of s as one number.
bool ParseInt(std::string_view s, long &value) { return ReadInt(s, value) && s.empty(); }

// The white-space separated columns of a line, as the crontab format's TABs match any run
// of white space.
std::vector<std::string_view> Columns(std::string_view line)
{
    std::vector<std::string_view> cols;
    size_t pos = 0;
    while (cols.size() < 7) {
        while (pos < line.size() && isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos == line.size())
            break;
        size_t end = pos;
        while (end < line.size() && !isspace(static_cast<unsigned char>(line[end])))
            ++end;
        cols.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return cols;
}

// Day numbers joined by ","; out-of-range items are logged and skipped. -1 when the
// work list cannot be made.
int WeekdayMask(const std::string &field, const char *func)
{
    if (field == "*")
        return 127;
    TLIBSZLIST *items = TLIBCSzListAlloc(0);
    if (items == nullptr)
        return -1;
    int mask = 0;
    if (TLIBCStrSep(field.c_str(), ",", &items) < 0) {
        TLIBCSzListFree(items);
        return -1;
    }
    for (int i = 0; i < items->nItem; ++i) {
        const char *item = TLIBCSzListGet(items, i);
        long day = 0;
        if (*item == '\0')
            continue;
        if (!ParseInt(item, day))
            syslog(LOG_ERR, "%s(%d): wday field format error. : %s", func, __LINE__, item);
        else if (day >= 0 && day <= 6)
            mask |= 1 << day;
        else if (day != 7)
            syslog(LOG_ERR, "%s(%d): wday field exceeded. : %d", func, __LINE__, static_cast<int>(day));
    }
    TLIBCSzListFree(items);
    return mask;
}

struct Hours {
    long start = 0, end = 0, step = 0;
};

// "a-b/c" or one hour of at most two characters; false when malformed.
bool ParseHours(std::string_view field, Hours &h)
{
    if (field.size() > kMaxColumn)
        return false;
    if (field.find('-') != std::string_view::npos && field.find('/') != std::string_view::npos) {
        std::string_view s = field;
        if (!ReadInt(s, h.start) || s.empty() || s[0] != '-')
            return false;
        s.remove_prefix(1);
        if (!ReadInt(s, h.end) || s.empty() || s[0] != '/')
            return false;
        s.remove_prefix(1);
        return ParseInt(s, h.step);
    }
    if (field.size() > 2 || !ParseInt(field, h.start))
        return false;
    h.end = h.start;
    h.step = 0;
    return true;
}

bool InHourRange(long v) { return v >= 0 && v <= 23; }

}  // namespace

int TARVScheduleGet(const char *key, PTARVSCHEDULE schedule)
{
    if (key == nullptr || schedule == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Not through OrOutOfMemory: its lambda would change the __func__ the lines log.
    try {
        char buf[1024];
        const int ret = CrontabGetLine(CrontabKey(key).c_str(), buf, sizeof(buf));
        if (ret < 0) {
            syslog(LOG_ERR, "%s(%d): fail to get schedule line from /etc/crontab", __func__, __LINE__);
            return -1;
        }
        if (ret == 0)
            return 0;  // no line: the reader has recorded 0x2000

        // The columns of "%d\t%s\t*\t*\t%s\troot\t%s": minute, hours, "*", "*", weekdays,
        // "root" and the command's first word; a column that does not fit the form leaves
        // the later ones unread.
        const std::vector<std::string_view> cols = Columns(buf);
        long minute = 0;
        std::string_view hours, weekdays, command;
        if (cols.size() > 1 && ParseInt(cols[0], minute)) {
            hours = cols[1];
            if (cols.size() > 4 && cols[2] == "*" && cols[3] == "*") {
                weekdays = cols[4];
                if (cols.size() > 6 && cols[5] == "root")
                    command = cols[6];
            }
        }
        if (weekdays.empty() || hours.empty()) {
            syslog(LOG_ERR, "%s(%d): wday or hours field from /etc/crontab is empty ", __func__, __LINE__);
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        if (weekdays.size() > kMaxColumn) {
            syslog(LOG_ERR, "%s(%d): wday field format error. : %.*s", __func__, __LINE__,
                   static_cast<int>(weekdays.size()), weekdays.data());
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        const int mask = WeekdayMask(std::string(weekdays), __func__);
        if (mask < 0)
            return -1;
        Hours h;
        if (!ParseHours(hours, h)) {
            syslog(LOG_ERR, "%s(%d): hour field format error. : %.*s", __func__, __LINE__,
                   static_cast<int>(hours.size()), hours.data());
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        if (!InHourRange(h.start) || !InHourRange(h.end) || !InHourRange(h.step)) {
            syslog(LOG_ERR, "%s(%d): hour field exceeded. : ", __func__, __LINE__);
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }

        schedule->weekdays = mask;
        schedule->startHour = static_cast<int32_t>(h.start);
        schedule->endHour = static_cast<int32_t>(h.end);
        schedule->hourStep = static_cast<int32_t>(h.step);
        schedule->minute = static_cast<int32_t>(minute);
        schedule->runsPerDay = h.step != 0 ? static_cast<int32_t>((h.end - h.start) / h.step + 1) : 1;
        const std::string text = CommandFromCron(command);
        memset(schedule->command, 0, sizeof(schedule->command));
        memcpy(schedule->command, text.data(), std::min(text.size(), sizeof(schedule->command) - 1));
        return 1;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
