/*
 * Decides whether the EuP bits should be on and has TARVSuperioEupControl write them. Wake-on-LAN
 * on a port rules them out, and so may an enabled power-on entry.
 */
#include <cstdio>

#include "common/fd.h"
#include "power_internal.h"
#include "tarv/error.h"
#include "tarv/external.h"

int TARVModifyEupStatus(void)
{
    tarv::UniqueFd fd(TARVBiosOpen());
    if (fd.get() < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const int state = tarv::sched::BoardIoctl(fd.get(), TARV_IOCTL_EUP_STATE, nullptr);
    // In state 2 the register is left untouched and the call counts as a success.
    if (state == 2)
        return 0;
    const int ports = EupLanPortCountGet();
    if (ports <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    bool wol = false;
    // The search stops at the first port with wake-on-LAN, since one is enough.
    for (int i = 0; i < ports && !wol; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "eth%d", i);
        wol = TLIBNetWOLIsEnabled(name) == 1;
    }
    int flag = 1;
    if (wol) {
        // In state 0 the schedule is not consulted, so without wake-on-LAN flag stays 1.
        flag = 0;
    } else if (state != 0) {
        TARV_POWER_SCHED sched[TARV_POWER_SCHED_MAX];
        const int n = TARVAutoPowerConfGet(TARV_POWER_LIST_ON, TARV_POWER_SCHED_MAX, sched);
        if (n < 0)
            return -1;
        for (int i = 0; i < n; ++i)
            if (sched[i].enabled == 1)
                flag = 0;
    }
    (void)TARVSuperioEupControl(flag);
    return 0;
}
