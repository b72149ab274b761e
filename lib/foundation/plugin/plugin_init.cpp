/*
 * Prepares a hook record: finds the scripts installed for an event and keeps those that root alone
 * controls and that speak a matching interface version. TARVPluginInit clears the record and has
 * Fill allocate its list and table, look the module up and scan the two event directories in turn.
 * Each candidate script is really run once, to ask for its version. A script that does not qualify
 * is skipped, while an unknown module, an unreadable directory or a lack of memory fails the whole
 * call and leaves the record empty.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "plugin_internal.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/plugin.h"

namespace {

// The interface version the library offers to the scripts of one module.
struct ModuleVersion {
    const char *name;
    int major;
    int minor;
};

// The entry with the null name ends the table; FindModule stops there, so new modules go before
// it.
const ModuleVersion kModules[] = {
    {"share", 2, 0},          {"user", 1, 0},  {"service", 1, 0}, {"net", 1, 0},
    {"group", 1, 0},          {"task_scheduler", 1, 0}, {"dirsvs", 1, 0},
    {nullptr, -1, -1},
};

// Scanned in this order, so scripts under "/usr/libexec" come before those under
// "/usr/local/libexec" in the list and run first.
const char *const kEventDirs[] = {"/usr/libexec/%s", "/usr/local/libexec/%s"};

// The first line a script prints is read up to this many bytes.
constexpr std::size_t kVersionLineMax = 1023;

const ModuleVersion *FindModule(const char *name)
{
    for (const ModuleVersion *m = kModules; m->name != nullptr; ++m)
        if (strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

bool IsRegular(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Root runs these: only what no one but root can have put there or changed.
bool RootOnly(const struct stat &st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

std::string Trim(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Asks the script for the interface version it was written for. It runs from its
// argument vector, never through a shell, and within the script time limit, so that a
// script that hangs cannot hold the caller up.
bool Admitted(const std::string &script, const ModuleVersion &module)
{
    // The exit status is not looked at: a script that prints a fitting version and then exits with
    // 1 is still admitted.
    const tarv::proc::RunResult run =
        tarv::proc::RunForOutput({script, "--sdk-mod-ver"}, kVersionLineMax, tarv::plugin::kScriptTimeoutSec * 1000);
    const std::string &out = run.out;
    if (run.end == tarv::proc::RunEnd::kTimedOut) {
        TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
        return false;
    }
    if (run.end != tarv::proc::RunEnd::kExited) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return false;
    }
    if (out.empty()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    std::string line = Trim(out.substr(0, out.find('\n')));
    int major = 0, minor = 0;
    // Text after the second number is ignored, so "1.0-beta" reads as 1.0, but a bare "1" is
    // refused. This refusal records no error code.
    if (sscanf(line.c_str(), "%d.%d", &major, &minor) != 2)
        return false;
    // The major number must be equal and the script's minor no newer than ours. For "share" at
    // 2.0, a script answering "2.0" is admitted, while "2.1" and "1.0" are refused.
    return major == module.major && minor <= module.minor;
}

// Lists the regular files of dir (links to them included) by name.
bool ListFiles(const std::string &dir, std::vector<std::string> &names)
{
    tarv::DirPtr d(opendir(dir.c_str()));
    if (!d) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to be cleared before each call.
        errno = 0;
        dirent *e = readdir(d.get());
        if (e == nullptr) {
            if (errno != 0) {
                TLIBC_ERR_SET(TLIB_ERR_READ);
                return false;
            }
            return true;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        // Names stay in the order readdir gives them, unsorted, and the scripts are listed and run
        // in that order.
        if (IsRegular(dir + "/" + e->d_name))
            names.emplace_back(e->d_name);
    }
}

// Admits the scripts of one event directory; a directory that is not there admits none.
bool PluginDirScan(const std::string &dir, const ModuleVersion &module, TLIBSZLIST **pScripts)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    // Mode 0755 passes for a directory of root's, while 0775 is refused for its group write bit.
    if (!RootOnly(st)) {
        TARV_LOG(LOG_ERR, "Plugin folder %s refused: not root's or writable by others (uid %u mode %04o)", dir.c_str(),
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        // A refused directory counts as an empty one, so the other event directory is still
        // scanned.
        return true;
    }
    std::vector<std::string> names;
    if (!ListFiles(dir, names)) {
        TARV_LOG(LOG_ERR, "Plugin file enum fail!:%s" TLIBC_ERR_FMT, dir.c_str(),
                 TLIBC_ERR_ARGS);
        return false;
    }
    for (const std::string &name : names) {
        std::string script = dir + "/" + name;
        // A link counts as the script it leads to.
        if (stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!RootOnly(st)) {
            TARV_LOG(LOG_ERR, "Plugin script %s refused: not root's or writable by others (uid %u mode %04o)",
                     script.c_str(), static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
            continue;
        }
        // Whatever error Admitted recorded does not outlive the call, as the guard in
        // TARVPluginInit puts the caller's code back.
        if (!Admitted(script, module))
            continue;
        if (TLIBCSzListPush(pScripts, script.c_str()) < 0)
            return false;
    }
    return true;
}

// On false the record may be half filled; TARVPluginInit frees what was allocated, so nothing is
// released here.
bool Fill(const char *szModule, const char *szEvent, TARVPLUGIN *pPlugin)
{
    pPlugin->pScripts = TLIBCSzListAlloc(1024);
    pPlugin->pArgs = TLIBCSzHashAlloc(1024);
    if (pPlugin->pScripts == nullptr || pPlugin->pArgs == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    const ModuleVersion *module = FindModule(szModule);
    if (module == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    for (const char *format : kEventDirs) {
        char dir[4096];
        int n = snprintf(dir, sizeof(dir), format, szEvent);
        // A result of 4096 or more means the path was cut and would name some other directory.
        // With the 19 characters of "/usr/local/libexec/", an event name may have up to 4076.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof(dir)) {
            TLIBC_ERR_SET(TLIB_ERR_FORMAT);
            return false;
        }
        if (!PluginDirScan(dir, *module, &pPlugin->pScripts))
            return false;
    }
    return true;
}

}  // namespace

int TARVPluginInit(const char *szModule, const char *szEvent, TARVPLUGIN *pPlugin)
{
    TARV_PLUGIN_KEEP_CALLER_ERROR();
    bool ok = false;
    // Clearing comes first, so that the cleanup below never frees stray pointers. Whatever the
    // record held before is forgotten, not freed: a record in use must go through TARVPluginExit
    // first.
    if (pPlugin != nullptr)
        *pPlugin = TARVPLUGIN{};
    if (pPlugin == nullptr || szModule == nullptr || szEvent == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    } else {
        // The strings and vectors used by Fill may throw; catching bad_alloc here lets the cleanup
        // below run and turns it into an error code.
        try {
            ok = Fill(szModule, szEvent, pPlugin);
        } catch (const std::bad_alloc &) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        }
    }
    if (ok) {
        // TARVPluginAction runs scripts only for a record with this set.
        pPlugin->blInit = 1;
        return 0;
    }
    // Logged while the error record still holds the cause; on return the guard restores the
    // caller's code.
    TARV_LOG(LOG_ERR, "Plugin init Failed (module %s envent %s) " TLIBC_ERR_FMT,
             szModule != nullptr ? szModule : "(null)", szEvent != nullptr ? szEvent : "(null)", TLIBC_ERR_ARGS);
    // A record that failed holds nothing, so that freeing it again is harmless.
    if (pPlugin != nullptr) {
        TLIBCSzListFree(pPlugin->pScripts);
        TLIBCSzHashFree(pPlugin->pArgs);
        *pPlugin = TARVPLUGIN{};
    }
    return -1;
}
