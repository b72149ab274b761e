/*
 * Asks lvs for the UUID of one logical volume and puts it, trimmed, into the caller's buffer.
 */
#include <cstring>
#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"
#include "tarv/str.h"

using namespace tarv::lvm;

int TARVLVMLVUUIDGet(const char *lvPath, char *out, int outLen)
{
    if (lvPath == nullptr || out == nullptr || outLen <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The platform runs the tool by its bare name; here it lives beside the others.
        const std::string cmd = std::string("lvs --noheading -o lv_uuid ") + lvPath;
        // This text is only measured and logged; what runs is the argument list below, with the
        // tool's full path.
        if (!Fits(cmd, 128)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s', errno=%m", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        std::string text;
        if (!ToolOutput({kLvs, "--noheading", "-o", "lv_uuid", lvPath}, text)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s', errno=%m", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        const auto lines = Lines(text);
        // No output counts as success and leaves out as it was, so a caller that must notice this
        // empties the buffer beforehand.
        if (lines.empty())
            return 0;
        std::string first(lines[0]);
        const int len = TLIBCStrTrimSpace(first.data(), nullptr);
        if (len < 0)
            return -1;
        // len does not count the terminator: a UUID of 38 characters needs an outLen of at least
        // 39.
        if (len >= outLen) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        memcpy(out, first.c_str(), static_cast<size_t>(len) + 1);
        return 0;
    });
}
