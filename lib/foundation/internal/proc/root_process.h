// Whether a process is root's. The process queries name a daemon by the text of its command
// line, which any user's process chooses for itself; every daemon they ask about is root's,
// so only a process whose real uid is 0 can be it. Internal to the library.
#ifndef TARV_LIB_PROC_ROOT_PROCESS_H
#define TARV_LIB_PROC_ROOT_PROCESS_H

namespace tarv::proc {

// True when the process pid exists and its real uid, as "/proc/<pid>/status" gives it, is 0.
// A process that is gone, or whose status cannot be read, is not root's.
bool IsRootProcess(int pid);

}  // namespace tarv::proc

#endif
