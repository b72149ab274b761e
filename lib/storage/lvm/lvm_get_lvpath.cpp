#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

using namespace tarv::lvm;

namespace {

// The fields of a segment line, empty ones kept: a free segment has no LV name.
std::vector<std::string_view> Split(std::string_view line, char sep)
{
    std::vector<std::string_view> f;
    for (;;) {
        std::size_t at = line.find(sep);
        f.push_back(line.substr(0, at));
        if (at == std::string_view::npos)
            return f;
        line.remove_prefix(at + 1);
    }
}

}  // namespace

int TARVLVMGetLvpath(const char *pvPath, char *out, int outLen)
{
    if (pvPath == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string cmd =
            std::string(kPvs) + " -o pv_name,vg_name,lv_name,origin --noheading --separator : | grep " + pvPath;
        if (!Fits(cmd, 256)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        std::string text;
        if (!ToolOutput({kPvs, "-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"}, text)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        // One line per segment of each PV. Only this PV's own lines count ("/dev/md2" is
        // no part of "/dev/md20"), and only a segment that holds an LV: a free one comes
        // first when the PV has free extents before its LV.
        for (std::string_view line : Lines(text)) {
            const auto f = Split(line, ':');
            if (TrimBlanks(f[0]) != pvPath)
                continue;
            // Each field is logged with what follows it, as the line was cut.
            if (f.size() < 2) {
                TARV_LOG(LOG_ERR, "szBuf=%s", std::string(line).c_str());
                return -1;
            }
            const std::string_view afterPv = line.substr(f[0].size() + 1);
            if (f.size() < 3) {
                TARV_LOG(LOG_ERR, "pvg=%s", std::string(afterPv).c_str());
                return -1;
            }
            if (f.size() < 4) {
                TARV_LOG(LOG_ERR, "plv=%s", std::string(afterPv.substr(f[1].size() + 1)).c_str());
                return -1;
            }
            const std::string_view vg = TrimBlanks(f[1]), lv = TrimBlanks(f[2]);
            if (lv.empty())
                continue;
            const std::string path = "/dev/" + std::string(vg) + "/" + std::string(lv);
            if (path.size() >= static_cast<std::size_t>(outLen)) {
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                return -1;
            }
            memcpy(out, path.c_str(), path.size() + 1);
            return 0;
        }
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    });
}
