#include <syslog.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "common/log.h"
#include "fs/fs_internal.h"
#include "platform/pause.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

// The grow tool may be just starting or just done: it is looked for five times, a second
// apart.
constexpr int kChecksWithoutTool = 4;
// While it runs without a readable value the wait goes on, but not for ever.
constexpr int kMaxWaitSeconds = 10;
constexpr size_t kMaxLine = 7;

// The number a progress text begins with, in plain decimal notation; 0 when it begins
// with none.
double LeadingDecimal(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, digits = true;
    }
    return digits ? std::stod(text.substr(start, i - start)) : 0.0;
}

int ExpandProgress(const char *szDevPath, float *pPercent)
{
    char name[128];
    DevProgressNameGet(szDevPath, name, sizeof(name));
    char path[160];
    snprintf(path, sizeof(path), FS_RESIZE_PROGRESS_FORMAT, name);

    const auto deadline = tarv::MonotonicNow() + std::chrono::seconds(kMaxWaitSeconds);
    int checks = 0;
    while (tarv::MonotonicNow() < deadline) {
        if (!TLIBCProcNameIsRunning("resize2fs")) {
            if (checks == kChecksWithoutTool)
                break;
            tarv::Pause(std::chrono::seconds(1));
            ++checks;
            continue;
        }
        std::string line;
        if (tarv::fs::ReadProgressLine(path, kMaxLine, line) == 0) {
            const double percent = LeadingDecimal(line);
            if (percent >= 0) {
                *pPercent = static_cast<float>(percent);
                return 0;
            }
            TARV_LOG(LOG_ERR, "percent is illegal after fget and atof, progress file %s, percent=%f, errno=%m",
                     path, percent);
        }
        tarv::Pause(std::chrono::seconds(1));
        checks = 1;
    }
    return -1;
}

}  // namespace

int TARVFSExpandProgress(const char *szDevPath, float *pPercent)
{
    if (szDevPath == nullptr || pPercent == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pPercent = 0;
    try {
        return ExpandProgress(szDevPath, pPercent);
    } catch (const std::exception &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
