// The power schedule file's own helpers and the devices behind the alarm.
#ifndef TARV_SCHED_POWER_POWER_INTERNAL_H
#define TARV_SCHED_POWER_POWER_INTERNAL_H

#include <sys/ioctl.h>

#include <cstdint>

#include <string>

#include "power/power_list.h"
#include "tarv/power.h"

static_assert(sizeof(TARV_POWER_SCHED) == 4);
static_assert(sizeof(TARV_POWERON_ALARM) == 308);
static_assert(sizeof(TARV_BOARD_COMMAND) == 136);
static_assert(sizeof(TARV_SUPERIO_REG) == 3);
static_assert(TARV_IOCTL_POWERON_ALARM == _IOWR('K', 0x13, TARV_POWERON_ALARM));
static_assert(TARV_IOCTL_BOARD_COMMAND == _IOWR('K', 0x01, TARV_BOARD_COMMAND));
static_assert(TARV_IOCTL_SUPERIO_READ == _IOWR('K', 0xD8, TARV_SUPERIO_REG));
static_assert(TARV_IOCTL_SUPERIO_WRITE == _IOWR('K', 0xD9, TARV_SUPERIO_REG));
static_assert(TARV_IOCTL_EUP_STATE == _IOWR('K', 0xDA, int32_t));

#define TARV_BOARD_UART "/dev/ttyS1"
#define TARV_NETIF_NUM_TUNABLE "/proc/sys/kernel/tarv_internal_netif_num"
#define TARV_INFO_DEFAULTS "/etc.defaults/tarvinfo.conf"
#define TARV_INFO "/etc/tarvinfo.conf"

// Field numbers: 0 enabled, 1 weekday mask, 2 hour, 3 minute.
int AutoPowerSchedFieldGet(int32_t packed, int field);
void AutoPowerSchedFieldSet(int32_t *packed, int field, int value);
// Appends one list's header and entry lines to the file's new text.
bool AutoPowerConfSectionWrite(std::string &out, int kind, int cnt, const TARV_POWER_SCHED *pSched);

namespace tarv::sched {

// An entry the hardware can take: hour, minute and weekday mask in range.
inline bool PowerEntryValid(int hour, int minute, int weekmask)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && weekmask >= 0 && weekmask <= 127;
}

// The board device through the platform layer.
int BoardIoctl(int fd, unsigned long request, void *arg);

}  // namespace tarv::sched

#endif
