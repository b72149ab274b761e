// The crontab reader over any "/etc/crontab" (run inside the sandbox, which gives the
// process its own copy of the system's files).
#include <string>

#include "fuzz_support.h"
#include "tarv/crontab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const auto parts = fuzz::Split(data, size, 2);
    fuzz::WriteFile("/etc/crontab", parts[0]);
    const std::string key = parts[1].empty() ? "/bin/x" : parts[1].c_str();
    TARVSCHEDULE schedule;
    const int r = TARVScheduleGet(key.c_str(), &schedule);
    fuzz::Check(r >= -1 && r <= 1, "reader result");
    if (r == 1) {
        fuzz::Check(schedule.startHour >= 0 && schedule.startHour <= 23 && schedule.endHour >= 0 &&
                        schedule.endHour <= 23,
                    "hours outside the day");
        bool terminated = false;
        for (char c : schedule.command)
            terminated = terminated || c == '\0';
        fuzz::Check(terminated, "command not terminated");
    }
    return 0;
}
