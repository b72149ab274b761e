/*
 * Holds a flock in a forked child, using two pipes: the child sends one byte saying whether it got
 * the lock, then blocks on the release pipe until the destructor closes the write end, and its
 * exit drops the lock.
 */
#include "lock_holder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tarv_test.h"

namespace tarvtest {

LockHolder::LockHolder(const std::string &lockFile, int op, uid_t uid)
{
    const size_t slash = lockFile.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakeDirs(lockFile.substr(0, slash));
    int ready[2], release[2];
    if (pipe(ready) != 0)
        return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        alarm(120);  // never outlives a broken test
        close(ready[0]);
        // If the child kept this write end, its read below would never see end of file.
        close(release[1]);
        // Groups change first, since after setresuid the child may no longer change them.
        const bool dropped = uid == 0 || (setgroups(0, nullptr) == 0 && setresgid(100, 100, 100) == 0 &&
                                          setresuid(uid, uid, uid) == 0);
        const int fd = !dropped ? -1 : open(lockFile.c_str(), uid == 0 ? O_RDONLY | O_CREAT : O_RDONLY, 0600);
        const char ok = fd >= 0 && flock(fd, op) == 0 ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
}

LockHolder::~LockHolder()
{
    if (release_ >= 0)
        close(release_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

}  // namespace tarvtest
