// One configuration upgrade at a time.
#ifndef UPDATER_LIBCONFIGUPDATE_RUN_LOCK_H
#define UPDATER_LIBCONFIGUPDATE_RUN_LOCK_H

#include "common/fd.h"

namespace updt {

// How long a configuration upgrade waits for one that is still running: far longer than
// any phase takes on the largest appliance.
constexpr int kConfigUpgradeWaitSec = 1800;

// While it is held no other configuration upgrade runs. Each step reads what the steps
// before it left, and the task store, the crontab and the settings are changed a file at a
// time: two upgrades at once would each take the other's half-done work for its own, and
// give a backup two tasks or a section another's task. A process that dies lets go of it.
class ConfigUpgradeLock {
public:
    ConfigUpgradeLock() = default;
    ConfigUpgradeLock(const ConfigUpgradeLock &) = delete;
    ConfigUpgradeLock &operator=(const ConfigUpgradeLock &) = delete;
    // Waits up to waitSec seconds for the upgrade holding it to end; false (logged) when it
    // did not, or the lock cannot be taken.
    bool Take(int waitSec = kConfigUpgradeWaitSec);

private:
    tarv::UniqueFd fd_;
};

}  // namespace updt

#endif
