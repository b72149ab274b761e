// Test support for the index queues: a fake file-index daemon on "/tmp/fileindexd.sck"
// and a stand-in media indexer that writes "/var/run/tarvindexd.pid" and counts the
// SIGUSR1 it gets (use it in a suite with its own PID namespace, name ending in PidNs).
#ifndef TARV_TESTS_SUPPORT_INDEX_FAKES_H
#define TARV_TESTS_SUPPORT_INDEX_FAKES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarv_test.h"

namespace tarvtest {

// Accepts one connection after another, reads each whole request (up to 500 bytes or the
// end of the stream) and answers the chosen int32, or nothing when silent.
class FindexDaemon {
public:
    explicit FindexDaemon(int32_t reply = 0, bool silent = false);
    ~FindexDaemon();
    FindexDaemon(const FindexDaemon &) = delete;
    FindexDaemon &operator=(const FindexDaemon &) = delete;
    // The requests received so far, each as the bytes that arrived.
    std::vector<std::string> Requests() const;
    // The op and the name of a whole 500-byte request.
    static int32_t Op(const std::string &request);
    static std::string Name(const std::string &request);

private:
    void Serve();
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int32_t reply_;
    bool silent_;
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The media indexer's stand-in: a process of the test's that has written its pid file.
class IndexerStandIn {
public:
    IndexerStandIn();
    ~IndexerStandIn();
    IndexerStandIn(const IndexerStandIn &) = delete;
    IndexerStandIn &operator=(const IndexerStandIn &) = delete;
    // SIGUSR1 caught since the last call (waits up to firstMs for the first).
    int WakeUps(int firstMs = 2000);
    pid_t pid() const { return process_->pid(); }

private:
    std::unique_ptr<NamedProcess> process_;
};

}  // namespace tarvtest

#endif
