#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/time.h"
#include "updater/config_steps.h"

namespace {

constexpr int kLineSize = 128;
constexpr char kLocalClock[] = "server 127.127.1.0 prefer";
constexpr char kPoolInclude[] = "includefile /etc/ntp.conf.pool";
constexpr char kPoolFile[] = "/etc/ntp.conf.pool";

void RemoveFirst(const char *key)
{
    if (TARVNtpConfUpdate(key, nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove %s in /etc/ntp.conf." TLIBC_ERR_FMT, key,
                 TLIBC_ERR_ARGS);
}

// The server line the daemon keeps, marked preferred; empty when it cannot be told.
void ChoosePreferred(char (&preferred)[kLineSize])
{
    int found = TLIBCFileGetLine(TARV_NTP_CONF, "prefer", preferred, kLineSize, 0);
    if (found > 0)
        return;
    preferred[0] = '\0';
    if (found < 0) {
        TARV_LOG(LOG_ERR, "Failed to get prefer line in /etc/ntp.conf." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        return;
    }
    char server[kLineSize] = {0};
    found = TLIBCFileGetLine(TARV_NTP_CONF, "server", server, sizeof(server), 0);
    if (found == 0) {
        snprintf(preferred, kLineSize, "%s", kLocalClock);
        return;
    }
    const int n = found > 0 ? snprintf(preferred, kLineSize, "%s prefer", server) : -1;
    if (n < 0 || n >= kLineSize) {
        if (n >= kLineSize)
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        preferred[0] = '\0';
        TARV_LOG(LOG_ERR, "Failed to get server line in /etc/ntp.conf." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
    }
}

// Whether a non-comment line still holds "server"; a line too long for the buffer counts.
bool ServerLineLeft()
{
    char line[kLineSize];
    const int found = TLIBCFileGetLine(TARV_NTP_CONF, "server", line, sizeof(line), 0);
    return found > 0 || (found < 0 && TLIBCErrGet() == TLIB_ERR_BUF_TOO_SMALL);
}

}  // namespace

// Build 3199 left the pool of servers and the local clock settings to the daemon's
// defaults and keeps one preferred server.
int UpdateNtpConf(void)
{
    if (TARVCrontabUpdate("/usr/sbin/ntpdate", nullptr, 0) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove ntpdate in /etc/crontab." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);

    struct stat st{};
    if (stat(TARV_NTP_CONF, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;

    RemoveFirst("logfile");
    RemoveFirst("fudge");
    RemoveFirst("driftfile");

    char preferred[kLineSize] = {0};
    ChoosePreferred(preferred);

    // Without a line to put in their place the servers stay: a daemon without any would
    // never set the clock again.
    if (preferred[0] != '\0') {
        // A removal that reports success must also have removed a line, so the search ends
        // the loop; the bound only guards against a search and a removal that disagree.
        for (int guard = 0; guard < 100000 && ServerLineLeft(); ++guard) {
            if (TARVNtpConfUpdate("server", nullptr) < 0) {
                TARV_LOG(LOG_ERR, "Failed to remove server line in /etc/ntp.conf." TLIBC_ERR_FMT,
                         TLIBC_ERR_ARGS);
                break;
            }
        }
        if (TARVNtpConfUpdate("prefer", preferred) < 0)
            TARV_LOG(LOG_ERR, "Failed to insert prefer server in /etc/ntp.conf." TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
    }

    if (TARVNtpConfUpdate(kPoolInclude, nullptr) < 0)
        TARV_LOG(LOG_ERR, "Failed to remove includefile /etc/ntp.conf.pool");
    else
        unlink(kPoolFile);
    return 0;
}
