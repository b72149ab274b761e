/*
 * Formats a log record as one line and sends it in a block of fixed size, NUL padding included, so
 * the reader gets the same number of bytes for each message. Partial sends are continued, and a
 * full socket is waited on until one deadline for the whole block has passed.
 */
#include <poll.h>
#include <sys/socket.h>
#include <syslog.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/log.h"

namespace {
constexpr int kSendBoundMs = 5000;
}

int TARVLogSyslogSocketWrite(int fd, const TARVLOGRECORD *pRecord)
{
    // The host name is not tested because the line does not print it.
    if (pRecord == nullptr || pRecord->timestamp == nullptr || pRecord->category == nullptr ||
        pRecord->message == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char record[TARV_LOG_RECORD_SIZE] = {0};
    // Cut to 1,023 characters; the rest of the record stays NUL.
    snprintf(record, sizeof record, "<%i>%s %s %s", pRecord->facility * 8 + pRecord->severity,
             pRecord->timestamp, pRecord->category, pRecord->message);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendBoundMs);
    size_t sent = 0;
    while (sent < sizeof record) {
        // Never SIGPIPE: a daemon that went away must not kill the caller.
        const ssize_t n = send(fd, record + sent, sizeof record - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // A stream socket may take only part of the block; the next send starts after what
            // went out.
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            struct pollfd pfd = {fd, POLLOUT, 0};
            // Waits no longer than the time left, then tries the send again.
            if (left > 0 && poll(&pfd, 1, static_cast<int>(left)) > 0)
                continue;
            // Makes the log line below report a timeout instead of EAGAIN.
            errno = ETIMEDOUT;
        }
        TARV_LOG(LOG_ERR, "Fail to send syslog message to socket: %s", strerror(errno));
        return -1;
    }
    return 0;
}
