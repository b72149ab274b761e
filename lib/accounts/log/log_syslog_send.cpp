/*
 * Sends one log message to the daemon's Unix socket. The level becomes a syslog severity, the type
 * a category word, and the user name is put before the text; the record then goes to
 * TARVLogSyslogSocketWrite over a fresh connection. Connecting and writing are each bounded in
 * time, so a stuck daemon delays the caller but does not hold it.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/log.h"

namespace {

// Covers connecting alone; the write has a bound of its own, so one message can take about ten
// seconds at worst.
constexpr int kConnectBoundMs = 5000;

const char *Category(int logType)
{
    switch (logType) {
    case 1:
    case 2:
        return "System";
    case 3:
        return "Connection";
    case 4:
        return "CurrentConnection";
    case 5:
        return "Backup";
    case 6:
        return "UsbCopy";
    case 7:
        return "NetworkBackup";
    default:
        return "";
    }
}

// Connects without waiting for ever on a daemon that does not accept: a full backlog is
// retried until the bound.
int Connect(int fd, const sockaddr_un &addr)
{
    // A steady clock keeps the bound the same when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectBoundMs);
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline)
            return -1;
        // Without the pause a full backlog would be polled in a busy loop; with it there are about
        // 250 tries at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int TARVLogSyslogSend(int logType, int level, const char *text)
{
    if (text == nullptr || level < 1 || level > 3) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Indexed by level, with slot 0 only a filler: 1 is informational, 2 a warning, 3 an error.
    // With facility 1, level 3 is written as "<11>", from 1 * 8 + 3.
    static const int kSeverity[] = {0, 6, 4, 3};
    char timestamp[64] = "";
    const time_t now = time(nullptr);
    struct tm local{};
    if (localtime_r(&now, &local) != nullptr)
        strftime(timestamp, sizeof timestamp, "%Y-%m-%dT%H:%M:%S", &local);
    char host[256] = "";
    if (gethostname(host, sizeof host) != 0)
        TARV_LOG(LOG_ERR, "Fail to get host name.");
    // gethostname may leave a cut name without its NUL.
    host[sizeof host - 1] = '\0';
    const std::string message = std::string(TARVLogUserNameGet()) + ":\t" + text;
    // The record holds only pointers, so message, timestamp and host must live until the write is
    // done.
    const TARVLOGRECORD record = {1, kSeverity[level], timestamp, host, Category(logType), message.c_str()};

    // Non-blocking, so that a full backlog makes connect fail with EAGAIN, which Connect retries,
    // instead of blocking past the bound.
    tarv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        TARV_LOG(LOG_ERR, "Fail to create socket: %s", strerror(errno));
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", TARV_LOG_SOCKET);
    if (Connect(fd.get(), addr) != 0) {
        TARV_LOG(LOG_ERR, "Error connecting to target server: %s", strerror(errno));
        return -1;
    }
    if (TARVLogSyslogSocketWrite(fd.get(), &record) != 0) {
        TARV_LOG(LOG_ERR, "Fail to write socket");
        return -1;
    }
    shutdown(fd.get(), SHUT_RDWR);
    return 0;
}
