// A share user who swaps what root is about to use the moment root's work shows, as an
// attacker would time it: a forked child of another uid (kOtherUid) watching folders with
// inotify.
#ifndef TARV_TESTS_SUPPORT_SWAPPER_H
#define TARV_TESTS_SUPPORT_SWAPPER_H

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "as_user.h"

namespace tarvtest {

// A share user (kOtherUid) who watches folders with inotify and swaps what root is about
// to use the moment root's work shows, as an attacker would time it. Started before root's
// call; Finish after it gives the swaps the user made: the handler's results, or-ed.
class Swapper {
public:
    using Handler = std::function<int(const std::string &dir, const inotify_event &e)>;
    Swapper(const std::vector<std::pair<std::string, uint32_t>> &watches, const Handler &onEvent)
    {
        int ready[2], done[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(done[1]);
            alarm(30);
            _exit(Watch(watches, onEvent, ready[1], done[0]));
        }
        close(ready[1]);
        close(done[0]);
        done_ = done[1];
        char c = 0;
        ready_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~Swapper() { (void)Finish(); }
    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;
    bool ready() const { return ready_; }
    int Finish()
    {
        if (pid_ <= 0)
            return -1;
        close(done_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static int Watch(const std::vector<std::pair<std::string, uint32_t>> &watches, const Handler &onEvent,
                     int readyFd, int doneFd)
    {
        if (setgroups(0, nullptr) != 0 || setresgid(kUsersGid, kUsersGid, kUsersGid) != 0 ||
            setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
            return 100;
        const int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        std::map<int, std::string> dirs;
        for (const auto &[dir, mask] : watches) {
            const int wd = inotify_add_watch(in, dir.c_str(), mask);
            if (wd < 0)
                return 101;
            dirs[wd] = dir;
        }
        if (write(readyFd, "r", 1) != 1)
            return 102;
        int swaps = 0;  // bits
        for (;;) {
            pollfd p[2] = {{in, POLLIN, 0}, {doneFd, POLLIN, 0}};
            if (poll(p, 2, 20000) <= 0)
                return 103;
            if (p[0].revents & POLLIN) {
                alignas(inotify_event) char buf[8192];
                const ssize_t n = read(in, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                    swaps |= onEvent(dirs[e->wd], *e);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
                continue;  // what root's call queued is all handled before the watch ends
            }
            if (p[1].revents != 0)
                return swaps;
        }
    }

    pid_t pid_ = -1;
    int done_ = -1;
    bool ready_ = false;
};

}  // namespace tarvtest

#endif
