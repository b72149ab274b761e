/*
 * Grows a logical volume with lvextend, either to a size in megabytes or over the whole group, and
 * keeps the tool's output in a log file. The command text is built and measured first, then the
 * log is opened, and only then does the tool run, so a command that is too long leaves the
 * previous log untouched.
 */
#include <syslog.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "proc/run.h"
#include "tarv/lvm.h"

namespace {

constexpr char kExpandLog[] = "/var/log/lv_log_expand";

}  // namespace

int TARVLVMLVExpand(const char *vgPath, const char *lvName, uint64_t sizeMB)
{
    using namespace tarv::lvm;
    if (vgPath == nullptr || lvName == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> argv = {kLvextend, "--alloc", "inherit", std::string(vgPath) + "/" + lvName};
        // Zero asks for the whole group. Any other value is the new total size, not an increment,
        // as it carries no plus sign: 2048 gives "--size 2048M".
        if (sizeMB == 0) {
            argv.emplace_back("-l100%VG");
        } else {
            argv.emplace_back("--size");
            argv.push_back(std::to_string(sizeMB) + "M");
        }
        std::string line;
        for (const std::string &a : argv)
            line += (line.empty() ? "" : " ") + a;
        // Needed for the length check before the log is opened; Command receives the same
        // redirection text again for its own line.
        line += std::string(" > ") + kExpandLog + " 2>&1";
        if (!Fits(line, 128)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", line.c_str());
            return -1;
        }
        // Overwritten at every call; opened without following a link.
        tarv::UniqueFd out(tarv::proc::OpenOutputFile(kExpandLog));
        if (!out) {
            TARV_LOG(LOG_ERR, "Failed to open %s, errno=%d", kExpandLog, errno);
            return -1;
        }
        if (Command(argv, 128, line, " > /var/log/lv_log_expand 2>&1", out.get()) != 0) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", line.c_str());
            return -1;
        }
        return 0;
    });
}
