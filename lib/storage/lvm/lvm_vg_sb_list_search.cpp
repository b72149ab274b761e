/*
 * Walks the list for the first record that matches either the UUID or a physical volume path of
 * the filter. The record found still belongs to the list, so it must not be freed on its own.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/lvm.h"

int TARVLVMVGSBListSearch(LVM_VG_SB_LIST *list, const LVM_VG_SB_FILTER *filter, LVM_VG_SB **found)
{
    if (filter == nullptr || found == nullptr) {
        TARV_LOG(LOG_DEBUG, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *found = nullptr;
    for (LVM_VG_SB_LIST *node = list; node != nullptr; node = node->next) {
        LVM_VG_SB *sb = node->sb;
        if (sb == nullptr)
            continue;
        // A null filter field is skipped, so a filter with both fields null matches nothing.
        if (filter->szUUID != nullptr && strcmp(sb->szUUID, filter->szUUID) == 0) {
            *found = sb;
            return 1;
        }
        if (filter->szPVPath != nullptr && sb->pvList != nullptr &&
            TLIBCSzListFind(sb->pvList, filter->szPVPath) >= 0) {
            *found = sb;
            return 1;
        }
    }
    return 0;
}
