// The bound on the file-index daemon's answer.
#ifndef TARV_LIB_INDEX_FINDEX_NOTIFY_H
#define TARV_LIB_INDEX_FINDEX_NOTIFY_H

namespace tarv::index {

// Callers of the request hold the share lock: a daemon that does not answer must not
// hold up every share change of the system.
constexpr unsigned kFindexNotifyTimeoutSec = 30;

// Sets the bound on the request's write and on its reply for later calls and returns the
// previous one (tests lower it; 0 puts the default back).
unsigned FindexNotifyTimeoutSet(unsigned seconds);

}  // namespace tarv::index

#endif
