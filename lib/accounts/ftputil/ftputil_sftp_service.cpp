/*
 * Carries out an action code on the SFTP service. Start, stop and restart become a word passed to
 * the script S99sftpd.sh. Reload first reads the configured port: on 22 it runs a helper tool with
 * --hup, on any other port it scans /proc and signals the matching processes itself. Failures are
 * returned as -1.
 */
#include <glob.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "proc/service_script.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/ftputil.h"

namespace {

// Hangs up every process serving an SFTP connection. Its command line is read with the
// NUL separators as blanks, so a title rewritten into one string and an argument vector
// both match.
int HupSftpConnections()
{
    glob_t g{};
    const int rc = glob("/proc/[0-9]*/cmdline", 0, nullptr, &g);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to glob. err=%d", rc);
        globfree(&g);
        return -1;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) {
        const char *path = g.gl_pathv[i];
        tarv::FilePtr fp(fopen(path, "re"));
        // A process can exit between the glob and this open, so one unreadable entry is skipped
        // and the scan goes on.
        if (!fp) {
            TARV_LOG(LOG_ERR, "Failed to fopen [%s]. err=%m", path);
            continue;
        }
        char buf[1024];
        // One byte is held back for the terminator written at buf[n], so at most 1023 bytes of a
        // command line are examined. A failed read gives n = 0 and an empty string, which matches
        // nothing.
        const size_t n = fread(buf, 1, sizeof(buf) - 1, fp.get());
        for (size_t k = 0; k < n; ++k)
            if (buf[k] == '\0')
                buf[k] = ' ';
        buf[n] = '\0';
        if (strncmp(buf, "sftpd:", 6) != 0 || strstr(buf, "internal-sftp") == nullptr)
            continue;
        // strtol stops at the slash, so "/proc/1234/cmdline" gives 1234. The test below keeps out
        // 0, which would make kill signal the caller's own process group, and 1, the init process.
        const long pid = strtol(path + strlen("/proc/"), nullptr, 10);
        if (pid > 1)
            kill(static_cast<pid_t>(pid), SIGHUP);
    }
    globfree(&g);
    return 0;
}

}  // namespace

int TARVFTPUtilSFTPService(int action)
{
    if (action == TARV_SFTP_RELOAD) {
        TARVSFTPCONFIG cfg{};
        if (TARVFTPUtilSFTPConfigGet(TARV_SFTP_CONFIG_SETTINGS, &cfg) < 0)
            return -1;
        const int port = cfg.port;
        TARVFTPUtilSFTPConfigFree(&cfg);
        if (port == 22) {
            tarv::proc::ToolSpec spec;
            spec.argv = {"/usr/tarv/bin/tarvsshdutils", "--hup", "sftpd"};
            if (tarv::proc::RunTool(spec).status < 0) {
                TARV_LOG(LOG_ERR, "Failed hup SFTP. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            return 0;
        }
        return HupSftpConnections();
    }
    const char *word = action == TARV_SFTP_START  ? "start"
                       : action == TARV_SFTP_STOP ? "stop"
                       : action == TARV_SFTP_RESTART ? "restart"
                                                     : nullptr;
    if (word == nullptr) {
        TARV_LOG(LOG_ERR, "Unknown action: %d", action);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (tarv::proc::RunServiceScript("S99sftpd.sh", {word}) < 0) {
        TARV_LOG(LOG_ERR, "Failed restart SFTP. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
