/*
 * Describes one process from its status file under "/proc". ReadStatus collects the lines by key,
 * then TLIBCProcGetByPid parses name, state, parent and ids out of them into a newly allocated
 * record. All five fields must parse, or the call fails and *pInfo is left as it was. On success
 * the caller owns the record and gives it back through TLIBCProcFree.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

// The status file's lines by their key. Kernels differ in which lines they print and
// where, so fields are found by name rather than by line number.
bool ReadStatus(int pid, std::map<std::string, std::string> &lines)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        // The whole line is stored, key included, because the sscanf patterns below match the key
        // as well. Lines without a colon are dropped.
        if (colon != std::string::npos)
            lines.emplace(line.substr(0, colon), line);
    }
    return true;
}

// The name is everything after "Name:" and its tab: it may be empty, or hold blanks.
bool CopyName(const std::string &line, char *name, size_t cbName)
{
    size_t at = line.find(':');
    if (at == std::string::npos)
        return false;
    ++at;
    if (at < line.size() && line[at] == '\t')
        ++at;
    // A name that is too long is cut to fit, which still counts as success.
    snprintf(name, cbName, "%s", line.c_str() + at);
    return true;
}

}  // namespace

int TLIBCProcGetByPid(int pid, TLIBPROCINFO **pInfo)
{
    if (pid <= 0 || pInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::map<std::string, std::string> lines;
    if (!ReadStatus(pid, lines)) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    // Allocated with calloc because TLIBCProcFree releases it with free.
    auto *info = static_cast<TLIBPROCINFO *>(calloc(1, sizeof(TLIBPROCINFO)));
    if (info == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    info->pid = pid;

    char name[64] = {0};
    char state = 0;
    // The checks run while this array is built. Each tests count first, so that lines[...] never
    // adds an empty entry for a missing key, which the loop below would take for a line that was
    // there. Of the four ids, the first two are the real and effective ones: "1000 0 0 0" gives
    // uid 1000 and euid 0.
    struct Field {
        const char *key;
        bool ok;
    } fields[] = {
        {"Name", lines.count("Name") && CopyName(lines["Name"], name, sizeof name)},
        {"State", lines.count("State") && sscanf(lines["State"].c_str(), "State:\t%c", &state) == 1},
        {"PPid", lines.count("PPid") && sscanf(lines["PPid"].c_str(), "PPid:\t%d", &info->ppid) == 1},
        {"Uid", lines.count("Uid") &&
                    sscanf(lines["Uid"].c_str(), "Uid:\t%d\t%d\t%*d\t%*d", &info->uid, &info->euid) == 2},
        {"Gid", lines.count("Gid") &&
                    sscanf(lines["Gid"].c_str(), "Gid:\t%d\t%d\t%*d\t%*d", &info->gid, &info->egid) == 2},
    };
    for (const auto &f : fields) {
        if (f.ok)
            continue;
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        // A missing line fails the call without a log entry; only a line that is there but does
        // not parse is logged.
        if (lines.count(f.key))
            TARV_LOG(LOG_ERR, "Fail to parse %s from %s" TLIBC_ERR_FMT, f.key,
                     lines[f.key].c_str(), TLIBC_ERR_ARGS);
        free(info);
        return -1;
    }
    snprintf(info->name, sizeof(info->name), "%s", name);
    info->state = static_cast<unsigned char>(state);
    *pInfo = info;
    return 0;
}

void TLIBCProcFree(TLIBPROCINFO *info) { free(info); }
