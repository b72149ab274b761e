/*
 * Takes a group or volume path apart into the group's number and the LV name, and rebuilds the
 * group's name and path from the number. The whole path is checked before out is written, so a
 * refused one leaves the record as it was.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

namespace {

constexpr std::string_view kPrefix = "/dev/vg";

}  // namespace

int TARVLVMPathParse(const char *path, LVM_VG_PATH *out)
{
    if (path == nullptr || out == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // "/dev/vg<N>" or "/dev/vg<N>/<LV>", N in plain digits: "/dev/vg2x" or "/dev/vg-1"
    // name no group of this system.
    std::string_view text(path);
    bool ok = text.substr(0, kPrefix.size()) == kPrefix;
    std::string_view rest = ok ? text.substr(kPrefix.size()) : std::string_view();
    const std::size_t digits = ok ? rest.find_first_not_of("0123456789") : 0;
    // npos means that digits run to the end, as in "/dev/vg12", where there is no LV part.
    const std::size_t nDigits = digits == std::string_view::npos ? rest.size() : digits;
    long long number = 0;
    // Nine digits at most keep the number within an int: 999999999 fits, while ten digits could
    // pass 2147483647.
    ok = ok && nDigits > 0 && nDigits <= 9;
    std::string_view lv;
    if (ok) {
        for (char c : rest.substr(0, nDigits))
            number = number * 10 + (c - '0');
        rest.remove_prefix(nDigits);
        // For "/dev/vg2/data" rest is now "/data" and lv becomes "data". A name too long for its
        // field is refused here, so CopyCut below never shortens one.
        if (!rest.empty()) {
            ok = rest[0] == '/';
            lv = rest.substr(1);
            ok = ok && lv.size() < sizeof(out->szLVName) && lv.find_first_of(" \t\n") == std::string_view::npos;
        }
    }
    if (!ok) {
        TARV_LOG(LOG_ERR, "Unsupported vg path: %s", path);
        TLIBC_ERR_SET(LVM_ERR_BAD_PATH);
        return -1;
    }
    out->number = static_cast<int>(number);
    CopyCut(out->szLVName, sizeof(out->szLVName), lv);
    // Built from the number, so leading zeros go: "/dev/vg01" gives "vg1" and "/dev/vg1".
    snprintf(out->szVGName, sizeof(out->szVGName), "vg%d", out->number);
    snprintf(out->szVGPath, sizeof(out->szVGPath), "/dev/vg%d", out->number);
    return 0;
}
