// A named file lock of the library ("/tmp/lock/lock_smb" ...) held by another process,
// as a second program of the appliance would hold it.
#ifndef TARV_TESTS_SUPPORT_LOCK_HOLDER_H
#define TARV_TESTS_SUPPORT_LOCK_HOLDER_H

#include <sys/types.h>

#include <string>

namespace tarvtest {

// A child that takes flock(op) (LOCK_EX or LOCK_SH) on the lock file and keeps it until
// the object goes; the constructor returns once the lock is held. With a uid other than 0
// the child is that user (group 100), as another user of the appliance who can open the
// file, and opens it without creating it.
class LockHolder {
public:
    LockHolder(const std::string &lockFile, int op, uid_t uid = 0);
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
