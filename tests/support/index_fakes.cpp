#include "index_fakes.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tarvtest {

namespace {

constexpr char kSocket[] = "/tmp/fileindexd.sck";
constexpr size_t kRequestSize = 500;

}  // namespace

FindexDaemon::FindexDaemon(int32_t reply, bool silent) : reply_(reply), silent_(silent)
{
    // A socket file left behind would make bind fail with EADDRINUSE.
    unlink(kSocket);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, kSocket);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 || pipe(stop_) != 0)
        throw std::runtime_error("cannot listen on the file-index socket");
    // Started last, because Serve polls both the listener and the stop pipe.
    thread_ = std::thread([this] { Serve(); });
}

FindexDaemon::~FindexDaemon()
{
    if (write(stop_[1], "x", 1) != 1) {
    }
    // The thread must be done before its descriptors are closed.
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
    unlink(kSocket);
}

void FindexDaemon::Serve()
{
    std::vector<int> held;  // a silent daemon keeps its connections open
    for (;;) {
        struct pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        // The stop byte is never read, so it stays visible to both polls and ends the loop even if
        // it came during a request.
        if (p[1].revents != 0)
            break;
        const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        std::string got;
        char buf[kRequestSize];
        while (got.size() < kRequestSize) {
            struct pollfd q[2] = {{c, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // After 5 seconds without data, or on a stop, what has arrived so far is still
            // recorded.
            if (poll(q, 2, 5000) <= 0 || q[1].revents != 0)
                break;
            const ssize_t n = read(c, buf, kRequestSize - got.size());
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            requests_.push_back(got);
        }
        if (silent_) {
            held.push_back(c);
            continue;
        }
        if (write(c, &reply_, sizeof reply_) != sizeof reply_) {
        }
        close(c);
    }
    for (int c : held)
        close(c);
}

std::vector<std::string> FindexDaemon::Requests() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

int32_t FindexDaemon::Op(const std::string &request)
{
    int32_t op = -1;
    // The first four bytes are taken in host byte order; a shorter request gives -1.
    if (request.size() >= sizeof op)
        memcpy(&op, request.data(), sizeof op);
    return op;
}

std::string FindexDaemon::Name(const std::string &request)
{
    // The name runs from byte 4 to the first NUL, which drops any padding after it.
    return request.size() > 4 ? std::string(request.c_str() + 4) : std::string();
}

IndexerStandIn::IndexerStandIn() : process_(std::make_unique<NamedProcess>("tarvindexd", std::vector<int>{SIGUSR1}))
{
    MakeDirs("/var/run");
    WriteFile("/var/run/tarvindexd.pid", std::to_string(process_->pid()) + "\n");
}

IndexerStandIn::~IndexerStandIn() { unlink("/var/run/tarvindexd.pid"); }

int IndexerStandIn::WakeUps(int firstMs) { return process_->Signals(SIGUSR1, firstMs); }

}  // namespace tarvtest
