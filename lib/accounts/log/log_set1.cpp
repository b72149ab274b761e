/*
 * Records one event: builds its English text, sends it to the log socket and, while the cluster is
 * running, also passes it to the cluster's log steps that fit this node's role. A failed send does
 * not stop the cluster steps; the result tells of it at the end.
 */
#include <syslog.h>

#include <cstdlib>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/log.h"

int TARVLogSet1(int logType, int level, unsigned eventId, const char *s1, const char *s2, const char *s3,
                const char *s4)
{
    // Any other level would make a kernel-facility debug record.
    if (level < 1 || level > 3) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An empty string still replaces its marker, with a blank.
    auto fill = [](const char *s) { return s == nullptr || s[0] == '\0' ? " " : s; };
    char *text = TARVLogEventTextGet(eventId, "enu", fill(s1), fill(s2), fill(s3), fill(s4));
    // Copied, because the name sits in a static buffer that TARVLogSyslogSend fills again through
    // its own call.
    const std::string user = TARVLogUserNameGet();
    if (text == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to convert event key.");
        return -1;
    }
    int rc = 0;
    if (TARVLogSyslogSend(logType, level, text) != 0) {
        TARV_LOG(LOG_ERR, "Fail to send syslog to remote server.");
        rc = -1;
    }
    if (TARVHAIsRunning() == 1) {
        const int role = HANodeRoleGetForward();
        if (role == 3)
            rc = 0;  // the cluster's two steps alone report here
        // Role 1 writes, role 2 sends and role 3 does both; a failed write does not skip the send.
        if (role == 1 || role == 3) {
            if (HALogMessageWriteForward(logType, level, text, user.c_str()) < 0) {
                TARV_LOG(LOG_ERR, "Failed to write syslog to database.");
                rc = -1;
            }
        }
        if (role == 2 || role == 3) {
            if (HALogMessageSendForward(logType, level, text, user.c_str()) < 0) {
                TARV_LOG(LOG_ERR, "Failed to send syslog to remote node.");
                rc = -1;
            }
        }
    }
    free(text);
    return rc;
}
