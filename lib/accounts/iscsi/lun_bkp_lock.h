// The time-out of the LUN backup task file's lock.
#ifndef TARV_LIB_ISCSI_LUN_BKP_LOCK_H
#define TARV_LIB_ISCSI_LUN_BKP_LOCK_H

namespace tarv::iscsi {

// A backup writes the file for a long time while it holds the lock.
constexpr int kLunBkpTaskLockTimeoutSec = 300;

// Sets the time-out for later reads and returns the previous one (tests shorten it).
int LunBkpTaskLockTimeoutSet(int seconds);

}  // namespace tarv::iscsi

#endif
