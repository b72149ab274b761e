// Running a platform tool to read what it prints, without a shell and with a bounded wait.
#ifndef TARV_LIB_COMMON_RUN_OUTPUT_H
#define TARV_LIB_COMMON_RUN_OUTPUT_H

#include <cstddef>
#include <string>
#include <vector>

namespace tarv {

enum class RunEnd {
    kExited,    // the program ended by itself; its exit status is given
    kFailed,    // it could not be started, was killed by a signal or could not be waited for
    kTimedOut,  // it was still running when the time was up, and was killed
};

// Runs the program at argv[0] (an absolute path, no PATH search) with argv and the
// caller's environment; standard input and error are "/dev/null". Keeps the first
// maxOut bytes of its standard output in out and reads the rest away, so that a
// talkative program never blocks on a full pipe. Waits at most timeoutMs milliseconds
// in all; a program still running then is killed and reaped.
RunEnd RunForOutput(const std::vector<std::string> &argv, std::string &out, std::size_t maxOut,
                    int timeoutMs, int &status);

}  // namespace tarv

#endif
