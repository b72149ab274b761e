/*
 * Replaces one list of the power schedule file and keeps the other. The kept list is loaded first,
 * because the file is then written whole with both sections, on before off. The new text comes
 * from AutoPowerConfSectionWrite, and a failed load or write returns -1.
 */
#include <string>

#include "common/log.h"
#include "file/rewrite.h"
#include "power_internal.h"

int TARVAutoPowerConfSet(int kind, int cnt, const TARV_POWER_SCHED *pSched)
{
    if (!TLIBC_CHECK_ARG(cnt >= 0 && cnt <= TARV_POWER_SCHED_MAX && (cnt == 0 || pSched != nullptr)))
        return -1;
    const int keptKind = kind == TARV_POWER_LIST_ON ? TARV_POWER_LIST_OFF : TARV_POWER_LIST_ON;
    TARV_POWER_SCHED kept[TARV_POWER_SCHED_MAX] = {};
    tarv::sched::PowerListRead how;
    int keptCnt = tarv::sched::PowerListLoad(keptKind, TARV_POWER_SCHED_MAX, kept, &how);
    // Only a missing file or section is an empty list: a file that cannot be read must
    // not lose the list it should keep.
    if (how == tarv::sched::PowerListRead::kFailed)
        return -1;
    // A missing section is reported as -1, which here means that there are no entries to keep.
    if (keptCnt < 0)
        keptCnt = 0;
    const TARV_POWER_SCHED *on = kind == TARV_POWER_LIST_ON ? pSched : kept;
    const TARV_POWER_SCHED *off = kind == TARV_POWER_LIST_ON ? kept : pSched;
    const int onCnt = kind == TARV_POWER_LIST_ON ? cnt : keptCnt;
    const int offCnt = kind == TARV_POWER_LIST_ON ? keptCnt : cnt;

    return tarv::OrOutOfMemory(-1, [&] {
        std::string text;
        AutoPowerConfSectionWrite(text, TARV_POWER_LIST_ON, onCnt, on);
        AutoPowerConfSectionWrite(text, TARV_POWER_LIST_OFF, offCnt, off);
        if (tarv::file::WriteWholeFile(TARV_POWER_SCHED_CONF, text, 0644) < 0)
            return -1;
        // The count covers both lists: setting 2 entries while 3 are kept returns 5.
        return onCnt + offCnt;
    });
}
