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

// The crontab's first line holding the pattern, as TLIBCFileGetLine gives it (flags 0), from
// the lines read at the last call while the file stays the same (device, inode, size,
// modification and change time; a file changed within the clock tick of that read is read
// again and compared). Throws std::bad_alloc.
int CrontabGetLine(const char *pattern, char *buf, int cbBuf);

// Forgets the kept lines: every write of the crontab through the library calls it.
void CrontabDrop();

}  // namespace tarv::crontab

#endif
