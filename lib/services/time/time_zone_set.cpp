#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "common/error_keep.h"
#include "common/fd.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/platform.h"
#include "tarv/time.h"

namespace {

// The name is joined to the zone folder, its file copied to the world-readable
// "/etc/localtime" and the name written into three files: it must stay inside the folder
// and on one line.
bool IsZoneName(const char *zone)
{
    if (zone[0] == '/')
        return false;
    for (const char *p = zone; *p != '\0'; ++p) {
        if (iscntrl(static_cast<unsigned char>(*p)))
            return false;
    }
    std::string_view rest(zone);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..")
            return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return true;
}

// Replaces path with text through a temporary file beside it; a symbolic link at the
// name is replaced, its target left alone. failed receives the step that failed.
bool ReplaceWith(const char *path, const std::string &text, tarv::file::RewriteStep *failed)
{
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.replaceLink = true;
    rewrite.line = [](std::string_view, tarv::file::RewriteOut &) { return true; };
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    rewrite.failedStep = failed;
    return tarv::file::RewriteFile(path, rewrite) == 1;
}

// The lines of a failed sync or close, which both zone files log alike; false for any
// other step.
bool LogSyncOrClose(tarv::file::RewriteStep failed)
{
    switch (failed) {
    case tarv::file::RewriteStep::kSync:
    case tarv::file::RewriteStep::kDirectorySync:
        syslog(LOG_ERR, "%s(%d): fsync failed", "TARVZoneSet", __LINE__);
        return true;
    case tarv::file::RewriteStep::kClose:
        syslog(LOG_ERR, "%s(%d): fclose failed", "TARVZoneSet", __LINE__);
        return true;
    default:
        return false;
    }
}

// The short zone name into "/etc/TZ"; a failure is only logged, each step with its line.
void WriteShortName(const char *shortName)
{
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    if (ReplaceWith(TARV_TZ_FILE, std::string(shortName) + "\n", &failed))
        return;
    if (!LogSyncOrClose(failed))
        syslog(LOG_ERR, "%s(%d): fflush failed", __FILE_NAME__, __LINE__);
}

// The clock file, rewritten through a temporary file beside it; false with the error
// record set.
bool WriteClock(const char *zone, bool daylight)
{
    const std::string text =
        std::string("ZONE=Timezone/") + zone + "\nUTC=" + (daylight ? "true" : "false") + "\nARC=false\n";
    // A new file each time, as the clock file always was, whatever stands at the name.
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.fresh = true;
    rewrite.replaceLink = true;
    rewrite.tempStem = TARV_CLOCK_CONF_TMP;
    rewrite.end = [&text](tarv::file::RewriteOut &out) {
        return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    if (tarv::file::RewriteFile(TARV_CLOCK_CONF, rewrite) == 1)
        return true;
    if (LogSyncOrClose(failed))
        return false;
    switch (failed) {
    case tarv::file::RewriteStep::kOpen:
    case tarv::file::RewriteStep::kTempCreate:
    case tarv::file::RewriteStep::kTempOpen:
        syslog(LOG_ERR, "%s(%d): fopen SZF_CLOCK_TMP failed", "TARVZoneSet", __LINE__);
        break;
    case tarv::file::RewriteStep::kRename:
        TARV_LOG(LOG_ERR, "rename %s to %s failed: %m", TARV_CLOCK_CONF_TMP, TARV_CLOCK_CONF);
        break;
    default:
        syslog(LOG_ERR, "%s(%d): fflush failed", "TARVZoneSet", __LINE__);
        break;
    }
    return false;
}

int ZoneSetLocked(const char *zone)
{
    if (zone == nullptr) {
        syslog(LOG_ERR, "%s(%d): szZone input null", "TARVZoneSet", __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strcmp(zone, "Kwajalein") == 0)
        zone = "Fiji";
    char path[256];
    const int len = snprintf(path, sizeof(path), "%s/%s", TARV_ZONE_DIR, zone);
    struct stat st;
    if (!IsZoneName(zone) || len < 0 || static_cast<size_t>(len) >= sizeof(path) || stat(path, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        syslog(LOG_ERR, "%s(%d): stat [%s] failed", "TARVZoneSet", __LINE__, path);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    // A link at "/etc/localtime" is replaced by the copy, its target left alone.
    tarv::file::Rewrite copy;
    copy.createMode = 0644;
    copy.replaceLink = true;
    if (tarv::file::CopyFileOver(path, TARV_LOCALTIME, copy) != 0) {
        syslog(LOG_ERR, "%s(%d): call system[%s] failed", "TARVZoneSet", __LINE__,
               (std::string("/bin/cp -f ") + path + " " TARV_LOCALTIME).c_str());
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    if (TLIBCFileSetKeyValue("/etc/tarvinfo.conf", "timezone", zone, "%s=\"%s\"\n") != 1)
        syslog(LOG_ERR, "%s(%d): set key value failed for timezone [%s]", "TARVZoneSet", __LINE__, zone);

    char shortName[80];
    if (TLIBCFileGetKeyValue(TARV_ZONE_LIST, zone, shortName, sizeof(shortName), 0) > 0) {
        WriteShortName(shortName);
    } else {
        syslog(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", __FILE_NAME__, __LINE__, zone,
               TARV_ZONE_LIST);
    }

    // The new zone file in force, whatever TZ said: the daylight flag and the offset below
    // are the new zone's.
    unsetenv("TZ");
    tzset();
    if (!WriteClock(zone, daylight != 0))
        return -1;
    if (TARVPlatformGet()->timeZoneSet(static_cast<int>(timezone / 60)) != 0)
        TARV_LOG(LOG_ERR, "Failed to set the kernel's time zone: %m");
    return 1;
}

}  // namespace

int TARVZoneSet(const char *zone)
{
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 5) < 0) {
        syslog(LOG_ERR, "%s(%d): lock file failed", __func__, __LINE__);
        return -1;
    }
    const int ret = ZoneSetLocked(zone);
    tarv::ErrorKeep keep;
    TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
    return ret;
}
