/*
 * Lists the system's physical volumes, one record for each non-blank line that pvs prints. Records
 * are pushed at the head, so the list runs in the reverse of the tool's order. The caller's
 * pointer is set only after the whole run succeeded; the list is then the caller's to release with
 * TARVLVMPVSBListFree.
 */
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

namespace {

// Only for the log; the tool runs from the argument list in the function, which must be kept in
// step with this text.
constexpr char kCmd[] = "/sbin/pvs --noheading -o pv_name,vg_name,vg_uuid,pv_count --separator \"|\" 2>/dev/null";

}  // namespace

int TARVLVMPVSBEnum(LVM_PV_SB_LIST **list)
{
    if (list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Lives outside the lambda so that the cleanup after it can reach the nodes linked before a
    // failure.
    LVM_PV_SB_LIST *head = nullptr;
    int count = tarv::OrOutOfMemory(-1, [&] {
        std::string out;
        if (!ToolOutput({kPvs, "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"}, out)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", kCmd);
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        int n = 0;
        for (std::string_view line : Lines(out)) {
            if (TrimBlanks(line).empty())
                continue;
            auto *pv = static_cast<LVM_PV_SB *>(calloc(1, sizeof(LVM_PV_SB)));
            if (pv == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to calloc, errno=%m");
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                return -1;
            }
            TARVLVMPVParseLine(std::string(line).c_str(), pv);
            // Once pushed, pv belongs to its node; after a failed push it is in no list and has to
            // be freed here.
            if (TARVLVMPVSBListPush(&head, pv) != 0) {
                free(pv);
                return -1;
            }
            ++n;
        }
        return n;
    });
    if (count < 0) {
        TARVLVMPVSBListFree(head);
        return -1;
    }
    *list = head;
    return count;
}
