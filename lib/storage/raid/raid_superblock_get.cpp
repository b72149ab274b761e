/*
 * Reads the RAID superblock of one member device by running mdadm -E and turning its text listing
 * into a RAID_SUPERBLOCK. The exported function runs the tool with limits on output and time, then
 * hands the text to Parse, which cuts it into lines and key/value pairs and passes each pair to
 * Apply. Parsing fills a local struct that is copied out only on success, so a failure leaves the
 * caller's struct as it was. The result is 1 when there was output, 0 when it was empty and -1 on
 * failure.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "raid_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

namespace {

constexpr const char kMdadm[] = "/sbin/mdadm";
// A superblock listing is a page or two; the rest of a runaway output is read away.
constexpr size_t kMaxOutput = 64 * 1024;
constexpr size_t kMaxLine = 1023;
constexpr int kMdadmTimeoutMs = 60 * 1000;

RAID_LEVEL LevelFromText(const char *text)
{
    static const struct {
        const char *name;
        RAID_LEVEL level;
    } kLevels[] = {{"raid0", RAID_LEVEL_RAID0},   {"raid1", RAID_LEVEL_RAID1},   {"raid5", RAID_LEVEL_RAID5},
                   {"raid6", RAID_LEVEL_RAID6},   {"raid10", RAID_LEVEL_RAID10}, {"linear", RAID_LEVEL_LINEAR}};
    // The match is exact, so "raid10" is not taken for "raid1". Text outside the table gives
    // RAID_LEVEL_RAID5, not an error.
    for (const auto &l : kLevels) {
        if (strcmp(text, l.name) == 0)
            return l.level;
    }
    return RAID_LEVEL_RAID5;
}

// Conversion stops at the first character that is no digit, so "1.2" gives 1; text without a
// leading number gives 0.
int LeadingNumber(const char *text)
{
    return static_cast<int>(strtol(text, nullptr, 10));
}

// One "key : value" line; false (logged) for a value this parser refuses.
bool Apply(RAID_SUPERBLOCK &sb, const char *key, char *val)
{
    if (strcmp(key, "Version") == 0) {
        const char *dot = strchr(val, '.');
        if (dot == nullptr) {
            TARV_LOG(LOG_ERR, "bad version format: '%s'.", val);
            return false;
        }
        // "1.2" gives major 1 and minor 2, since each conversion stops where its digits end.
        sb.verMajor = LeadingNumber(val);
        sb.verMinor = LeadingNumber(dot + 1);
    } else if (strcmp(key, "Array UUID") == 0 || strcmp(key, "UUID") == 0) {
        // "3aaa0122:29827cfa:5331ad66:ca767371 (local to host nas)"
        char *paren = strchr(val, '(');
        // Cuts the host note off in place; the second trim then removes the blank that stood
        // before the parenthesis.
        if (paren != nullptr) {
            *paren = '\0';
            TLIBCStrTrimSpace(val, nullptr);
        }
        const int n = snprintf(sb.szUUID, sizeof(sb.szUUID), "%s", val);
        // snprintf returns the length it wanted to write, so a value reaching the buffer size
        // means the UUID was cut. A partial UUID is cleared, not kept.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(sb.szUUID)) {
            TARV_LOG(LOG_ERR, "bad uuid format: '%s'.", val);
            sb.szUUID[0] = '\0';
            return false;
        }
    } else if (strcmp(key, "Name") == 0 || strcmp(key, "Preferred Minor") == 0) {
        // "nas:2  (local to host nas)" or "0"
        const char *colon = strrchr(val, ':');
        // Only the text after the last colon is converted: "nas:2  (local to host nas)" gives 2
        // and so /dev/md2, while a bare "0" gives /dev/md0.
        const char *number = colon != nullptr ? colon + 1 : val;
        char *end = nullptr;
        const long md = strtol(number, &end, 10);
        // When end equals number no digits were read, as for "nas:data". Such a name is not an
        // error; szArrayDev just stays unset.
        if (end != number && md >= 0 && md <= 0x7FFFFFFF)
            snprintf(sb.szArrayDev, sizeof(sb.szArrayDev), "/dev/md%ld", md);
    } else if (strcmp(key, "Raid Level") == 0) {
        sb.level = LevelFromText(val);
    } else if (strcmp(key, "Raid Devices") == 0) {
        sb.raidDevices = LeadingNumber(val);
    } else if (strcmp(key, "Device Role") == 0) {
        static const char kActive[] = "Active device ";
        // The length leaves out the literal's NUL, so this is a prefix test: "Active device 2"
        // passes and the number after it gives role 2.
        if (strncmp(val, kActive, sizeof(kActive) - 1) == 0) {
            sb.role = LeadingNumber(val + sizeof(kActive) - 1);
        } else if (strcmp(val, "spare") == 0) {
            // A spare holds no slot in the array, which -1 marks, as slot numbers start at 0.
            sb.role = -1;
        } else {
            TARV_LOG(LOG_ERR, "bad device order format: '%s'.", val);
            return false;
        }
    } else if (strcmp(key, "Events") == 0) {
        sb.events = LeadingNumber(val);
    }
    // Keys not handled above also end here, so extra rows in the listing are skipped without
    // failing the parse.
    return true;
}

// Returns 1 if at least one line was seen, 0 for empty text, and -1 as soon as one line is
// refused. It needs no known key to report 1.
int Parse(const std::string &out, RAID_SUPERBLOCK &sb)
{
    int lines = 0;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            end = out.size();
        // An overlong line is cut before it is split, but pos still moves past its real end, so
        // the tail is not read as a new line.
        std::string line = out.substr(pos, std::min(end - pos, kMaxLine));
        // For a last line without a newline this lands one past the size, which ends the loop.
        pos = end + 1;
        ++lines;

        // Splitting at the first colon keeps values that hold colons themselves, such as a UUID,
        // in one piece.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // The older format's own row: "this     2       8       33        2      active sync   /dev/sdc1"
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line.compare(first, 4, "this") != 0)
                continue;
            // The trim works in place on a C string, so the text after "this" is copied into a
            // writable buffer that ends in NUL.
            std::vector<char> rest(line.begin() + static_cast<long>(first) + 4, line.end());
            rest.push_back('\0');
            if (TLIBCStrTrimSpace(rest.data(), nullptr) < 0) {
                TARV_LOG(LOG_ERR, "Failed to trim val: '%s'.", rest.data());
                return -1;
            }
            // Takes the first column after "this", so the example row above gives role 2.
            sb.role = LeadingNumber(rest.data());
            continue;
        }
        std::vector<char> key(line.begin(), line.begin() + static_cast<long>(colon));
        key.push_back('\0');
        std::vector<char> val(line.begin() + static_cast<long>(colon) + 1, line.end());
        val.push_back('\0');
        if (TLIBCStrTrimSpace(key.data(), nullptr) < 0 || TLIBCStrTrimSpace(val.data(), nullptr) < 0) {
            TARV_LOG(LOG_ERR, "Failed to trim key:'%s' or val: '%s'.", key.data(),
                     val.data());
            return -1;
        }
        if (!Apply(sb, key.data(), val.data()))
            return -1;
    }
    return lines > 0 ? 1 : 0;
}

}  // namespace

int TARVRaidSuperblockGet(const char *szDevPath, RAID_SUPERBLOCK *pSuperblock)
{
    if (szDevPath == nullptr || pSuperblock == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // The device goes to the tool as one argument of its own, never through a shell.
        const tarv::proc::RunResult run = tarv::proc::RunForOutput({kMdadm, "-E", szDevPath}, kMaxOutput, kMdadmTimeoutMs);
        const std::string &out = run.out;
        // Output counts only if the tool ran to its end. errno is set before logging because %m
        // prints it: ETIMEDOUT for a timeout, ECHILD for any other ending.
        if (run.end != tarv::proc::RunEnd::kExited) {
            errno = run.end == tarv::proc::RunEnd::kTimedOut ? ETIMEDOUT : ECHILD;
            TARV_LOG(LOG_ERR, "Failed to popen cmd = '%s -E %s 2>/dev/null', errno=%m.",
                     kMdadm, szDevPath);
            return -1;
        }
        RAID_SUPERBLOCK sb{};
        const int rc = Parse(out, sb);
        // Includes 0, so empty output hands the caller a zeroed struct.
        if (rc >= 0)
            *pSuperblock = sb;
        return rc;
    });
}
