// A named file lock of the library ("/tmp/lock/lock_smb" ...) held by another process,
// as a second program of the appliance would hold it.
#ifndef TARV_TESTS_SUPPORT_LOCK_HOLDER_H
#define TARV_TESTS_SUPPORT_LOCK_HOLDER_H

#include <sys/types.h>

#include <string>

namespace tarvtest {

// A child that takes flock(op) (LOCK_EX or LOCK_SH) on the lock file and keeps it until
// the object goes; the constructor returns once the lock is held.
class LockHolder {
public:
    LockHolder(const std::string &lockFile, int op);
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder();
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace tarvtest

#endif
