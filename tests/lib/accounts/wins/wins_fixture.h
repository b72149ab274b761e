// Shared pieces of the domain tests: locks seen from another process, and file lines.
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

#include "lock_holder.h"
#include "tarv_test.h"
#include "tarv/lock.h"

namespace winstest {

// A file of /proc as far as it can be read: a process that ends while it is read gives
// what was read before (ESRCH), where a stream would throw.
inline std::string ProcText(const std::string &path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

inline bool LockableElsewhere(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// Whether a syslog message is exactly the text, a line without the "%s:%d " prefix too.
inline bool Logged(const std::string &text)
{
    for (const std::string &m : tarvtest::SyslogMessages())
        if (m == text)
            return true;
    return false;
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
