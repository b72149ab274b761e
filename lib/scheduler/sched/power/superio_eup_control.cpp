/*
 * Switches two bits of a Super I/O register on or off by reading it, changing the value and
 * writing it back. A failed read returns before the write, so no made-up value reaches the
 * register.
 */
#include <syslog.h>

#include "common/fd.h"
#include "power_internal.h"
#include "tarv/external.h"

int TARVSuperioEupControl(int blOn)
{
    static const char kSource[] = "external_superio_eup_control";
    tarv::UniqueFd fd(TARVBiosOpen());
    if (fd.get() < 0) {
        syslog(LOG_ERR, "%s:%d open tarvbios faild.", kSource, __LINE__);
        return -1;
    }
    TARV_SUPERIO_REG reg = {4, 0xFA, 0};
    if (tarv::sched::BoardIoctl(fd.get(), TARV_IOCTL_SUPERIO_READ, &reg) < 0) {
        syslog(LOG_ERR, "%s:%d superio read faild.", kSource, __LINE__);
        return -1;
    }
    // 0xED is the complement of 0x12, so the other six bits survive: 0x81 becomes 0x93 when on and
    // 0x81 again when off.
    reg.value = blOn != 0 ? static_cast<uint8_t>(reg.value | 0x12) : static_cast<uint8_t>(reg.value & 0xED);
    if (tarv::sched::BoardIoctl(fd.get(), TARV_IOCTL_SUPERIO_WRITE, &reg) < 0) {
        syslog(LOG_ERR, "%s:%d superio write faild.", kSource, __LINE__);
        return -1;
    }
    return 0;
}
