// Shared pieces of the domain tests: a lock held by another process, and file lines.
#ifndef TARV_TESTS_LIB_WINS_FIXTURE_H
#define TARV_TESTS_LIB_WINS_FIXTURE_H

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tarv/lock.h"

namespace winstest {

// Another process holding a lock file of "/tmp/lock" with flock until the object goes.
class OtherHolder {
public:
    explicit OtherHolder(const std::string &path)
    {
        EXPECT_EQ(TLIBCFileLockCheckDir(), 0);
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            alarm(60);  // never outlives a broken test
            close(ready[0]);
            close(release_[1]);
            const int fd = open(path.c_str(), O_RDONLY | O_CREAT, 0600);
            const char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char ok = 0;
        EXPECT_EQ(read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        close(ready[0]);
    }
    ~OtherHolder()
    {
        close(release_[1]);
        waitpid(pid_, nullptr, 0);
    }
    OtherHolder(const OtherHolder &) = delete;
    OtherHolder &operator=(const OtherHolder &) = delete;

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

inline bool LockableElsewhere(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

inline std::set<std::string> LineSet(const std::string &text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.insert(line);
    return out;
}

// A process of the test's own that leads its own process group, as a list build does.
class GroupLeader {
public:
    GroupLeader()
    {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            alarm(120);
            for (;;)
                pause();
        }
        setpgid(pid_, pid_);
    }
    ~GroupLeader()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    GroupLeader(const GroupLeader &) = delete;
    GroupLeader &operator=(const GroupLeader &) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace winstest

#endif
