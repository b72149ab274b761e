// Whether a process is root's, and what it runs. The process queries name a daemon by the
// text of its command line, which any user's process chooses for itself; every daemon they
// ask about is root's, so only a process whose real uid is 0 can be it. Internal to the
// library.
#ifndef TARV_LIB_PROC_ROOT_PROCESS_H
#define TARV_LIB_PROC_ROOT_PROCESS_H

#include <string>

namespace tarv::proc {

// True when the process pid exists and its real uid, as "/proc/<pid>/status" gives it, is 0.
// A process that is gone, or whose status cannot be read, is not root's.
bool IsRootProcess(int pid);

// A process as the queries judge it. A listing's line is no evidence: an argument holding a
// newline makes lines of its own, with any pid at their start. Both fields come from one
// open of the process's "/proc/<pid>" directory, so that they belong to the same process
// even when the pid is taken by another one meanwhile.
struct ProcessSeen {
    bool root = false;  // its real uid is 0
    // Its arguments joined by blanks, as the listing shows them (a character that is not
    // printable, a newline included, shown as '?'); "[name]" for a process without any
    // (a kernel thread).
    std::string command;
};

// False when the process is gone or cannot be read.
bool ProcessRead(int pid, ProcessSeen &seen);

}  // namespace tarv::proc

#endif
