/*
 * Runs the vgs tool for one volume group and appends each non-blank output line, trimmed, to the
 * caller's list. The list must already be allocated.
 */
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

int TARVLVMVGSBEnumPV(const char *vgPath, TLIBSZLIST **list)
{
    if (vgPath == nullptr || list == nullptr || *list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // This text serves only the log message; the tool is started from the separate argument
        // list below.
        const std::string cmd = std::string(kVgs) + " --noheading -o pv_name " + vgPath + " 2>/dev/null";
        std::string out;
        if (!ToolOutput({kVgs, "--noheading", "-o", "pv_name", vgPath}, out)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        // The tool pads the column on both sides; only the path itself is the PV's name.
        for (std::string_view line : Lines(out)) {
            const std::string pv(TrimBlanks(line));
            if (pv.empty())
                continue;
            // A failed push ends the call, and names pushed before it are not taken back out here.
            if (TLIBCSzListPush(list, pv.c_str()) < 0)
                return -1;
        }
        return 0;
    });
}
