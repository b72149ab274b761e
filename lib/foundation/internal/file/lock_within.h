// An flock that waits only so long: whoever else can open a file may hold its lock for
// ever, and root's callers must not wait for ever with it.
#ifndef TARV_LIB_FILE_LOCK_WITHIN_H
#define TARV_LIB_FILE_LOCK_WITHIN_H

#include <chrono>

namespace tarv::file {

// Takes the flock op (LOCK_SH or LOCK_EX) on fd, trying without blocking until limit has
// passed on the platform's clock, with a short pause between the attempts. 0, or -1 with
// errno set: EWOULDBLOCK when another holder kept it for the whole limit.
int LockWithin(int fd, int op, std::chrono::milliseconds limit);

}  // namespace tarv::file

#endif
