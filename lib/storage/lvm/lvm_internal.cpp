#include "lvm/lvm_internal.h"

#include <cstring>

#include "common/log.h"
#include "proc/run.h"

namespace tarv::lvm {

namespace {

// A listing of every VG or PV of an appliance is a few kilobytes; far more than that is
// no listing this code can trust.
constexpr std::size_t kMaxOut = 1 << 20;
// The tools scan every block device; a disk that hangs must not hold the caller for ever.
constexpr int kToolTimeoutMs = 120 * 1000;
// Activating a group creates the nodes of all its volumes.
constexpr int kVgchangeTimeoutMs = 300 * 1000;

}  // namespace

bool ToolOutput(const std::vector<std::string> &argv, std::string &out)
{
    // The exit status is not looked at: the tools report what they could read and fail
    // for the rest (a VG that is gone prints nothing), and the queries read the lines.
    proc::RunResult r = proc::RunForOutput(argv, kMaxOut, kToolTimeoutMs);
    out = std::move(r.out);
    if (r.end != proc::RunEnd::kExited)
        return false;
    return out.size() < kMaxOut;
}

std::vector<std::string_view> Lines(std::string_view out)
{
    std::vector<std::string_view> lines;
    while (!out.empty()) {
        std::size_t nl = out.find('\n');
        lines.push_back(out.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        out.remove_prefix(nl + 1);
    }
    return lines;
}

std::vector<std::string_view> Fields(std::string_view text, std::string_view delims)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(delims, i);
        if (i == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(delims, i);
        if (end == std::string_view::npos)
            end = text.size();
        fields.push_back(text.substr(i, end - i));
        i = end;
    }
    return fields;
}

std::string_view TrimBlanks(std::string_view text)
{
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

void CopyCut(char *dst, std::size_t size, std::string_view text)
{
    if (size == 0)
        return;
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n > 0)
        std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

uint64_t LeadingDecimal(std::string_view text)
{
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        unsigned d = static_cast<unsigned>(c - '0');
        if (v > (UINT64_MAX - d) / 10)
            return UINT64_MAX;
        v = v * 10 + d;
    }
    return v;
}

int VGChange(const char *flag, const char *vgPath)
{
    // Without a group, the tool would act on every group of the appliance.
    if (vgPath == nullptr || vgPath[0] == '\0') {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return OrOutOfMemory(-1, [&] {
        const std::string cmd = std::string(kVgchange) + " " + flag + " " + vgPath + " > /dev/null 2>&1";
        if (!Fits(cmd, 128)) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        proc::RunSpec spec;
        spec.argv = {kVgchange, flag, vgPath};
        spec.timeoutMs = kVgchangeTimeoutMs;
        if (!proc::Run(spec).Succeeded()) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", cmd.c_str());
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        return 0;
    });
}

int Command(const std::vector<std::string> &argv, std::size_t bufSize, std::string &line, const char *redirect,
            int outFd)
{
    line.clear();
    for (const std::string &a : argv)
        line += (line.empty() ? "" : " ") + a;
    line += redirect;
    if (!Fits(line, bufSize)) {
        TARV_LOG(LOG_ERR, "Command too long: '%s'", line.c_str());
        return kNotRun;
    }
    return proc::RunStatus(argv, outFd);
}

bool IsVGPath(const char *vgPath)
{
    LVM_VG_PATH parsed{};
    return vgPath != nullptr && TARVLVMPathParse(vgPath, &parsed) == 0 && parsed.szLVName[0] == '\0' &&
           std::strcmp(parsed.szVGPath, vgPath) == 0;
}

}  // namespace tarv::lvm
