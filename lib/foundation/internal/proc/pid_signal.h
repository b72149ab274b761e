// Signalling a daemon named by its pid file, as the library does it wherever a daemon is
// told to re-read its configuration. Internal to the library.
#ifndef TARV_LIB_PROC_PID_SIGNAL_H
#define TARV_LIB_PROC_PID_SIGNAL_H

namespace tarv::proc {

// Sends sig to the process whose pid the file holds. A pid file that is not a regular file
// or holds anything but a pid above 1 sends nothing: 0 and -1 would reach the caller's
// process group or every process, 1 is init. True when the signal was sent; else false
// with the error record set (0x0900 no usable pid, 0x8100 the signal failed).
bool SignalDaemonByPidFile(const char *path, int sig);

}  // namespace tarv::proc

#endif
