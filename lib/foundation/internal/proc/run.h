// The one way the library starts another program: an argument vector, no shell, a clean
// child, and a bounded wait. Internal to the library and the updater (not C interface).
#ifndef TARV_LIB_PROC_RUN_H
#define TARV_LIB_PROC_RUN_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarv::proc {

enum class RunOut {
    kNull,     // standard output to "/dev/null"
    kCapture,  // standard output into RunResult::out (at most maxOut bytes kept, the rest read away)
    kFd,       // standard output onto the caller's open descriptor outFd
    kFile,     // standard output into the file outPath, truncated or created with mode 0600
               // (a symbolic link is not followed; in "/tmp" the file must be new)
};

struct RunSpec {
    // argv[0] is the program: an absolute path, or with searchPath a name looked up in PATH.
    std::vector<std::string> argv;
    bool searchPath = false;
    // The child's whole environment as NAME=VALUE strings; null keeps the caller's.
    const std::vector<std::string> *env = nullptr;
    // Fed to the program's standard input, which then closes; null gives "/dev/null".
    const std::string *input = nullptr;
    RunOut out = RunOut::kNull;
    int outFd = -1;
    std::string outPath;
    std::size_t maxOut = static_cast<std::size_t>(-1);
    // Standard error goes where standard output goes (else to "/dev/null").
    bool errToOut = false;
    // Standard error into RunResult::err, apart from standard output (at most maxOut bytes
    // kept); takes precedence over errToOut.
    bool captureErr = false;
    // Milliseconds for the whole run; 0 or less waits without a bound. When it is up, the
    // program's whole process group gets SIGTERM, then SIGKILL.
    int timeoutMs = 0;
    // The child's working directory; empty keeps the caller's.
    std::string dir = "/";
    // Set up only descriptors 0 to 2: the child keeps the caller's directory, session, lock
    // files and other descriptors (the plain runner of the public interface). Else the
    // child is clean: every other descriptor closed, a session of its own, in dir.
    bool plainChild = false;
    // A clean child that stays in the caller's process group (no session of its own), so
    // that a stop of the caller's group reaches it; a time-out then stops the program
    // alone.
    bool keepGroup = false;
    // Returns once the program runs (RunEnd::kStarted, pid set) and leaves the reaping to
    // the caller; takes no input and no capture.
    bool noWait = false;
    // Leaves the caller's SIGCHLD action alone: under an ignored SIGCHLD the child reaps
    // itself and the run ends as kLost. Else the child is made waitable for the run.
    bool keepSigchld = false;
    // Called at the start and then about every tickMs milliseconds while the program runs.
    std::function<void()> onTick;
    int tickMs = 1000;
    // The file to run when argv[0] is not its path (argv[0] is then only the program's name).
    std::string program;
    // Runs this in the child instead of a program (argv and program are then not used, and
    // may be empty): its return is the child's exit status, an exception ends it with 1.
    // The child is set up as for a program, its descriptors closed or kept as asked.
    std::function<int()> body;
    // Starts the program detached: it runs in a grandchild in a session of its own, which
    // belongs to init at once, outlives the caller and is never the caller's child (no
    // zombie stays with a long-lived caller). Implies noWait; RunResult::pid is then -1.
    bool detach = false;
};

enum class RunEnd {
    kExited,      // ended by itself: status holds its exit status
    kSignaled,    // killed by a signal: signal holds it
    kTimedOut,    // still running when the time was up, and stopped
    kNotStarted,  // could not be started (no such program, no resources ...)
    kLost,        // could not be waited for (ECHILD: reaped elsewhere)
    kStarted,     // running, not waited for (RunSpec::noWait)
};

struct RunResult {
    RunEnd end = RunEnd::kNotStarted;
    int status = -1;  // exit status when end is kExited, else -1
    int signal = 0;   // the signal when end is kSignaled
    std::string out;  // captured standard output (RunOut::kCapture)
    std::string err;  // captured standard error (RunSpec::captureErr)
    pid_t pid = -1;   // the child, once forked (also when its program could not be run)
    int error = 0;    // errno of a start that failed

    // Ended by itself with status 0: the only outcome that counts as success.
    bool Succeeded() const { return end == RunEnd::kExited && status == 0; }
    // The exit status, or -1 for every other end: never 0 for a killed, lost or unstarted program.
    int StatusOrFail() const { return end == RunEnd::kExited ? status : -1; }
};

RunResult Run(const RunSpec &spec);

// The storage tools' form of TLIBCExecv: argv[0] is the program's absolute path, waited
// for without a bound like the public runner, standard output and error onto outFd (an
// opened file), or onto "/dev/null" for -1. The exit status, or -1 for a program that was
// killed, lost or never started.
int RunStatus(const std::vector<std::string> &argv, int outFd = -1);

// Runs a platform tool to read what it prints: argv[0] is the program's absolute path (no
// PATH search), run with argv and the caller's environment; standard input and error are
// "/dev/null". The first maxOut bytes of its standard output go into RunResult::out and
// the rest is read away, so that a talkative program never blocks on a full pipe. Waits at
// most timeoutMs milliseconds in all (0 or less: the shortest bound, not none); a program
// still running then is stopped and reaped (RunEnd::kTimedOut).
RunResult RunForOutput(const std::vector<std::string> &argv, std::size_t maxOut, int timeoutMs);

// Opens a command's output file as the shell's ">" (or ">>" with append) would, but as
// file::OpenOutput does: never through a link, never blocking, and never into a file that
// is not root's own (that one is replaced). -1 with errno set.
int OpenOutputFile(const char *path, bool append = false);

}  // namespace tarv::proc

#endif
