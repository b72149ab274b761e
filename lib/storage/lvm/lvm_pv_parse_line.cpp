#include <cstring>
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

int TARVLVMPVParseLine(const char *line, LVM_PV_SB *pv)
{
    if (line == nullptr || pv == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(pv, 0, sizeof(*pv));
    std::string_view text(line);
    text = text.substr(0, text.find('\n'));
    // The tool indents every line by two characters.
    text.remove_prefix(text.size() < 2 ? text.size() : 2);

    // Empty fields vanish: a PV outside any group gives its path and then its count
    // (which is no "vg" name), and nothing more.
    const auto f = Fields(text, "|");
    if (f.size() > 0)
        CopyCut(pv->szPVPath, sizeof(pv->szPVPath), TrimBlanks(f[0]));
    if (f.size() > 1) {
        const std::string_view vg = TrimBlanks(f[1]);
        if (vg.substr(0, 2) == "vg" && vg.size() + 5 < sizeof(pv->szVGPath))
            CopyCut(pv->szVGPath, sizeof(pv->szVGPath), "/dev/" + std::string(vg));
    }
    if (f.size() > 2)
        CopyCut(pv->szVGUUID, sizeof(pv->szVGUUID), TrimBlanks(f[2]));
    if (f.size() > 3) {
        const uint64_t n = LeadingDecimal(TrimBlanks(f[3]));
        pv->pvCount = n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
    }
    return 0;
}
