/*
 * Describes the system's volume groups from one vgs listing. TARVLVMVGSBEnum runs the tool, hands
 * each non-blank line to LVMVGSBLineParse and links the filled record at the head of the list, so
 * the order is reversed. The parser in turn queries the PVs and LVs of its group, which costs more
 * tool runs per group. The caller's pointer is left untouched when the result is 0 or -1, so it
 * should be set to null beforehand.
 */
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

namespace {

// Only for the log; the argument list in TARVLVMVGSBEnum is what runs and must be kept in step
// with it.
constexpr char kCmd[] =
    "/sbin/vgs --noheading -o vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator '|' --unit b 2>/dev/null";

}  // namespace

// One line of the group listing: name, UUID, size, free and extent size, the sizes with
// the unit letter after their digits. Fills the group's PVs and LVs from their queries.
int tarv::lvm::LVMVGSBLineParse(std::string_view line, LVM_VG_SB *sb)
{
    // Blanks delimit as well, which takes off the indent: "  vg1|abc|1073741824B|0B|4194304B"
    // gives five fields, from "vg1" to "4194304B".
    const auto f = Fields(line, " \t|");
    if (f.size() < 5) {
        TARV_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", std::string(line).c_str());
        return -1;
    }
    // A cut name would make the path of another group.
    if (f[0].size() >= sizeof(sb->szName) || f[0].size() + 5 >= sizeof(sb->szPath) ||
        f[1].size() >= sizeof(sb->szUUID)) {
        TARV_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", std::string(line).c_str());
        return -1;
    }
    CopyCut(sb->szName, sizeof(sb->szName), f[0]);
    // The 5 in the length test above is this "/dev/" prefix.
    CopyCut(sb->szPath, sizeof(sb->szPath), "/dev/" + std::string(f[0]));
    CopyCut(sb->szUUID, sizeof(sb->szUUID), f[1]);
    sb->size = LeadingDecimal(f[2]);
    sb->freeSize = LeadingDecimal(f[3]);
    sb->extentSize = LeadingDecimal(f[4]);
    // Neither result is checked here. The caller refuses a group whose PV list stays empty, while
    // a failed LV query leaves lvList as it was, and the group is listed without volumes.
    TARVLVMVGSBEnumPV(sb->szPath, &sb->pvList);
    TARVLVMVGSBEnumLV(sb->szPath, &sb->lvList);
    return 0;
}

int TARVLVMVGSBEnum(LVM_VG_SB_LIST **list)
{
    if (list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!TARVLVMIsSupport())
        return 0;

    LVM_VG_SB_LIST *head = nullptr;
    int count = tarv::OrOutOfMemory(-1, [&] {
        std::string out;
        if (!ToolOutput({kVgs, "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size", "--separator",
                         "|", "--unit", "b"},
                        out)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", kCmd);
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        int n = 0;
        for (std::string_view line : Lines(out)) {
            if (TrimBlanks(line).empty())
                continue;
            // Holds the record until a node takes it over, so the early exits below do not leak
            // it.
            tarv::LvmVgSbOwner sb(TARVLVMVGSBAlloc());
            if (sb == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to calloc for '%s', errno=%m", std::string(line).c_str());
                return -1;
            }
            // A line that cannot be read as a group is passed over; it does not fail the listing.
            if (LVMVGSBLineParse(line, sb.get()) != 0)
                continue;
            // A group without its physical volumes cannot be described; the listing is
            // then no picture of the appliance.
            if (sb->pvList == nullptr || sb->pvList->nItem == 0) {
                const std::string pvCmd = std::string(kVgs) + " --noheading -o pv_name " + sb->szPath + " 2>/dev/null";
                TARV_LOG(LOG_ERR, "Failed to get pv by doing '%s'", pvCmd.c_str());
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
                return -1;
            }
            ++n;
            auto *node = static_cast<LVM_VG_SB_LIST *>(calloc(1, sizeof(LVM_VG_SB_LIST)));
            if (node == nullptr) {
                TARV_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
                TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
                continue;
            }
            // From here the node holds the record, and the owner no longer frees it.
            node->sb = sb.release();
            node->next = head;
            head = node;
        }
        return n;
    });
    // After a failure part-way, the groups already linked are dropped too: the caller gets the
    // complete listing or none.
    if (count <= 0) {
        TARVLVMVGSBListFree(head);
        return count;
    }
    *list = head;
    return count;
}
