#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/partition.h"

namespace {

constexpr const char kSfdisk[] = "/sbin/sfdisk";
// Listing one partition reads a sector or two; a disk that does not answer within this
// time is taken as unreadable rather than left to hold the caller.
constexpr int kSfdiskTimeoutMs = 60 * 1000;
constexpr size_t kMaxLine = 255;

std::vector<std::string_view> SplitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A field must be a number through and through: a header or a shifted column is no
// partition, and must not be read as one.
bool ParseUnsigned(std::string_view text, unsigned base, unsigned long long max, unsigned long long &value)
{
    if (text.empty())
        return false;
    unsigned long long v = 0;
    for (char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (d >= base || v > (max - d) / base)
            return false;
        v = v * base + d;
    }
    value = v;
    return true;
}

long long QueryPartition(int n, const char *szDisk, unsigned long long *pStart, unsigned int *pType)
{
    const char *disk = szDisk;
    if (std::strncmp(disk, "/dev/", 5) == 0)
        disk += 5;

    // The platform ran the query as a shell command line of at most 63 characters; a
    // disk name too long for it is refused instead of being listed cut short.
    char cmd[64];
    int len = std::snprintf(cmd, sizeof(cmd), "%s -l -uS -N%d /dev/%s 2>/dev/null", kSfdisk, n, disk);
    if (len < 0 || static_cast<size_t>(len) >= sizeof(cmd)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    // The disk name goes to the tool as one argument of its own, never through a shell.
    std::vector<std::string> argv = {kSfdisk, "-l", "-uS", "-N" + std::to_string(n), std::string("/dev/") + disk};
    const tarv::proc::RunResult run = tarv::proc::RunForOutput(argv, kMaxLine, kSfdiskTimeoutMs);
    if (run.end != tarv::proc::RunEnd::kExited) {
        TLIBC_ERR_SET(run.end == tarv::proc::RunEnd::kTimedOut ? TLIB_ERR_TIMEOUT : TLIB_ERR_EXEC);
        return -1;
    }

    std::string_view line(run.out);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty()) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }

    // device, start, end, size, type and at least one word of the system name
    std::vector<std::string_view> f = SplitBlanks(line);
    unsigned long long start = 0, size = 0, type = 0;
    if (f.size() < 6 || !ParseUnsigned(f[1], 10, ULLONG_MAX, start) ||
        !ParseUnsigned(f[3], 10, LLONG_MAX, size) || !ParseUnsigned(f[4], 16, UINT_MAX, type)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (pStart != nullptr)
        *pStart = start;
    if (pType != nullptr)
        *pType = static_cast<unsigned int>(type);
    return static_cast<long long>(size);
}

}  // namespace

long long RCPartitionConfigs(int n, const char *szDisk, unsigned long long *pStart, unsigned int *pType)
{
    if (n <= 0 || szDisk == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        return QueryPartition(n, szDisk, pStart, pType);
    });
}
