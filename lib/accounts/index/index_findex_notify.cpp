#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "findex_notify.h"
#include "tarv/error.h"
#include "tarv/index.h"

namespace tarv::index {
namespace {

std::atomic<unsigned> g_timeoutSec{kFindexNotifyTimeoutSec};

long long NowMs()
{
    struct timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits for the socket to be ready until the deadline; false on a time-out or an error.
bool WaitReady(int fd, short events, long long deadline)
{
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        struct pollfd p = {fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

enum class Io { kDone, kShort, kTimeout };

Io Transfer(int fd, char *buf, size_t len, bool sending, long long deadline)
{
    size_t done = 0;
    while (done < len) {
        if (!WaitReady(fd, sending ? POLLOUT : POLLIN, deadline))
            return Io::kTimeout;
        const ssize_t n = sending ? send(fd, buf + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                                  : recv(fd, buf + done, len - done, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return Io::kShort;
        done += static_cast<size_t>(n);
    }
    return Io::kDone;
}

}  // namespace

unsigned FindexNotifyTimeoutSet(unsigned seconds)
{
    return g_timeoutSec.exchange(seconds == 0 ? kFindexNotifyTimeoutSec : seconds);
}

}  // namespace tarv::index

int TARVIndexFindexNotify(const char *szShareName, int op)
{
    using namespace tarv::index;
    TARVIndexSupportInit();
    if (IndexSupportFileIndexGet() != 1) {
        TLIBC_ERR_SET(TLIB_ERR_FINDEX_UNSUPPORTED);
        return -1;
    }
    char request[TARV_FINDEX_NOTIFY_SIZE] = {};
    const int32_t op32 = op;
    memcpy(request, &op32, sizeof op32);
    if (szShareName != nullptr)
        snprintf(request + 4, TARV_FINDEX_NOTIFY_NAME_MAX + 1, "%s", szShareName);

    tarv::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // connect follows a link at the name, and anyone may put one in "/tmp" to another
    // daemon of root's, which would pass the peer check below: the name is opened without
    // following a link, must be a socket of root's, and is connected to through that.
    tarv::UniqueFd name(open(TARV_FINDEX_SOCKET, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (!name || fstat(name.get(), &st) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        TARV_LOG(LOG_ERR, "%s is no socket (mode 0%o); nothing sent", TARV_FINDEX_SOCKET,
                 static_cast<unsigned>(st.st_mode));
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // Who binds a name owns it.
    if (st.st_uid != 0) {
        TARV_LOG(LOG_ERR, "%s is served by uid %d, not by root; nothing sent", TARV_FINDEX_SOCKET,
                 static_cast<int>(st.st_uid));
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int pathLen = snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d", name.get());
    const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + pathLen);
    if (connect(fd.get(), reinterpret_cast<struct sockaddr *>(&addr), len) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // Anyone may bind the name in "/tmp" first: only root's daemon hears the share's name
    // and decides the answer.
    struct ucred peer{};
    socklen_t peerLen = sizeof peer;
    const bool known = getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) == 0 && peerLen == sizeof peer;
    if (!known || peer.uid != 0) {
        TARV_LOG(LOG_ERR, "%s is served by uid %d, not by root; nothing sent", TARV_FINDEX_SOCKET,
                 known ? static_cast<int>(peer.uid) : -1);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const long long deadline = NowMs() + static_cast<long long>(g_timeoutSec.load()) * 1000;
    Io io = Transfer(fd.get(), request, sizeof request, true, deadline);
    if (io != Io::kDone) {
        TLIBC_ERR_SET(io == Io::kTimeout ? TLIB_ERR_READ : TLIB_ERR_WRITE);
        return -1;
    }
    int32_t reply = 0;
    io = Transfer(fd.get(), reinterpret_cast<char *>(&reply), sizeof reply, false, deadline);
    if (io != Io::kDone) {
        if (io == Io::kTimeout)
            TARV_LOG(LOG_ERR, "The file-index daemon did not answer within %u seconds", g_timeoutSec.load());
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return reply < 0 ? -1 : 0;
}
