// Acting as another user of the appliance (a share user or a local account) for the step
// of a test that plants something, in a forked child, so that the test itself stays root.
#ifndef TARV_TESTS_SUPPORT_AS_USER_H
#define TARV_TESTS_SUPPORT_AS_USER_H

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>

namespace tarvtest {

// A user the sandbox has no account for, and the group of users.
constexpr uid_t kOtherUid = 4242;
constexpr gid_t kUsersGid = 100;

// Runs body as uid (group kUsersGid, no other groups) in a child; true when the child could
// become that user and body returned true.
inline bool AsUser(uid_t uid, const std::function<bool()> &body)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        alarm(60);  // never outlives a broken test
        bool ok = setgroups(0, nullptr) == 0 && setresgid(kUsersGid, kUsersGid, kUsersGid) == 0 &&
                  setresuid(uid, uid, uid) == 0;
        try {
            ok = ok && body();
        } catch (const std::exception &) {
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarvtest

#endif
