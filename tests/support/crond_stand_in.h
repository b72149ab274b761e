// A stand-in crond for the tests of crontab writers, run in the test's PID namespace so
// that a hang-up sent to a wrong pid ("0", "-1") reaches only processes of the test.
#ifndef TARV_TESTS_SUPPORT_CROND_STAND_IN_H
#define TARV_TESTS_SUPPORT_CROND_STAND_IN_H

#include <sys/types.h>

namespace tarvtest {

// A child process that reports every SIGHUP it takes with one byte on a pipe, and ends on
// SIGTERM (sent when the object goes).
class Crond {
public:
    Crond();
    Crond(const Crond &) = delete;
    Crond &operator=(const Crond &) = delete;
    ~Crond();

    pid_t pid() const { return pid_; }

    // The hang-ups taken since the last call: waits up to firstMs for one, then a little
    // longer for more.
    int Hups(int firstMs = 2000);

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace tarvtest

#endif
