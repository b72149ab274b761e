/*
 * Runs a program with up to four arguments in a fresh child and blocks until it ends, returning
 * its exit status. A null path or a failed fork gives -1.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "proc_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCExec(const char *path, const char *first, const char *second, const char *third, const char *fourth)
{
    if (path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Built before fork: the child only execs.
    const char *argv[6] = {path, nullptr, nullptr, nullptr, nullptr, nullptr};
    const char *args[4] = {first, second, third, fourth};
    // The first null ends the list: "a", null, "b" passes only "a". The sixth slot of argv stays
    // null as the terminator execve needs.
    for (int i = 0; i < 4 && args[i] != nullptr; ++i)
        argv[i + 1] = args[i];
    const char *path_env = getenv("PATH");
    std::string pathVar = path_env ? std::string("PATH=") + path_env : std::string();
    // Only PATH is handed on; without one the child's environment is empty.
    const char *envp[2] = {path_env ? pathVar.c_str() : nullptr, nullptr};

    tarv::proc::WaitableChildren waitable;
    pid_t pid = fork();
    if (pid < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    if (pid == 0) {
        tarv::proc::BecomeCleanChild();
        execve(path, const_cast<char *const *>(argv), const_cast<char *const *>(envp));
        // A failed execve thus reads as exit status 255.
        _exit(255);
    }
    return tarv::proc::WaitExitStatus(pid);
}
