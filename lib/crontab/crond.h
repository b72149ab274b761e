// Root's crontab and its daemon, for the modules that write crontab lines of their own
// (the task scheduler's backend).
#ifndef TARV_LIB_CRONTAB_CROND_H
#define TARV_LIB_CRONTAB_CROND_H

namespace tarv::crontab {

inline constexpr char kCrontab[] = "/etc/crontab";
inline constexpr char kCrondPidFile[] = "/var/run/crond.pid";

// Whether crond runs under a pid file at all.
bool CrondPidFileExists();
// Hangs up crond through its pid file; false when no signal could be sent.
bool HupCrond();

}  // namespace tarv::crontab

#endif
