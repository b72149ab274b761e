/*
 * Lists the logical volumes of one group in the order vgs prints them. Each non-blank line becomes
 * a record with name, path, UUID and size in bytes, gathered on a private list. That list reaches
 * the caller only when every line was good; one bad line fails the whole query and leaves the
 * caller's pointer unchanged.
 */
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

int TARVLVMVGSBEnumLV(const char *vgPath, LVM_LV_INFO **list)
{
    if (vgPath == nullptr || list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Declared outside the lambda so that the records made before a failure can still be freed
    // after it.
    LVM_LV_INFO *made = nullptr;
    int rc = tarv::OrOutOfMemory(-1, [&] {
        const std::string cmd = std::string(kVgs) + " --noheading " + vgPath +
                                " -o lv_name,lv_uuid,lv_size --units b --nosuffix --separator '|' 2>/dev/null";
        // The fixed words take 98 characters, so a group path of up to 29 fits. This text is only
        // measured and logged; the arguments below are what runs.
        if (!Fits(cmd, 128)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        std::string out;
        if (!ToolOutput({kVgs, "--noheading", vgPath, "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
                         "--separator", "|"},
                        out)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        for (std::string_view line : Lines(out)) {
            if (TrimBlanks(line).empty())
                continue;
            // "  lv1|abc|1073741824" gives "lv1", "abc" and "1073741824"; the indent vanishes
            // because blanks delimit too.
            const auto f = Fields(line, " \t|");
            if (f.size() < 3) {
                TARV_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", std::string(line).c_str());
                TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
                return -1;
            }
            const std::string path = std::string(vgPath) + "/" + std::string(f[0]);
            // Refused rather than cut, since a shortened path could name another volume. The sizes
            // include the terminator, hence the >=.
            if (f[0].size() >= sizeof(LVM_LV_INFO::szName) || path.size() >= sizeof(LVM_LV_INFO::szPath)) {
                TARV_LOG(LOG_ERR, "Failed to get lv_name lv_uuid from '%s'", std::string(line).c_str());
                TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
                return -1;
            }
            LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
            if (lv == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to alloc lv info for '%s'", std::string(line).c_str());
                return -1;
            }
            CopyCut(lv->szName, sizeof(lv->szName), f[0]);
            CopyCut(lv->szPath, sizeof(lv->szPath), path);
            CopyCut(lv->szUUID, sizeof(lv->szUUID), f[1]);
            // --units b with --nosuffix makes this a plain count of bytes.
            lv->size = LeadingDecimal(f[2]);
            // The result is the record before lv, null for the first one, so it is no sign of an
            // error.
            TARVLVMLVInfoListAppend(&made, lv);
        }
        return 0;
    });
    if (rc != 0) {
        TARVLVMLVInfoListFree(made);
        return -1;
    }
    *list = made;
    return 0;
}
