// Kills a piece of work with SIGKILL at random points: the work runs in a forked child,
// which dies half of the time after a random delay within the work's own duration, and
// half of the time at a random moment just after a watched file is first replaced (the
// start of a rename phase, where a cut is most telling). Header-only test support.
#ifndef TARV_TESTS_SUPPORT_RANDOM_KILL_H
#define TARV_TESTS_SUPPORT_RANDOM_KILL_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarvtest {

class RandomKiller {
    using Clock = std::chrono::steady_clock;

public:
    RandomKiller(std::function<void()> work, std::string watched, unsigned seed)
        : work_(std::move(work)), watched_(std::move(watched)), rng_(seed)
    {
    }

    // Times a few whole runs: how long the work takes (the median).
    void Calibrate(int runs = 5)
    {
        std::vector<Clock::duration> times;
        for (int i = 0; i < runs; ++i) {
            Run run = Start();
            Spin(run, Clock::duration::max(), true);
            times.push_back(Wait(run));
        }
        std::sort(times.begin(), times.end());
        duration_ = times[times.size() / 2];
    }

    // The calibrated length of one run.
    Clock::duration Duration() const { return duration_; }

    // Starts the work and kills it; true when the kill landed (the child died of it, rather
    // than having ended by itself first).
    bool KillOnce()
    {
        const bool atRename = (++round_ % 2) == 0;
        Run run = Start();
        if (atRename) {
            // Within a very short span after the first rename shows: the renames of a
            // set follow each other within microseconds.
            Spin(run, Clock::duration::max(), true);
            Spin(run, Pick(duration_ / 1000), false);
        } else {
            Spin(run, Pick(duration_), false);
        }
        kill(run.pid, SIGKILL);
        int status = 0;
        while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
        }
        const bool landed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        // A run that ended before a delay within the calibrated length: runs have become
        // shorter since (the load of a busy machine varies), so the delays follow them.
        if (!landed && !atRename && run.ended)
            duration_ = (duration_ + (Clock::now() - run.start)) / 2;
        return landed;
    }

private:
    struct Run {
        pid_t pid = -1;
        Clock::time_point start;
        bool ended = false;
        int status = 0;
    };

    static ino_t Inode(const std::string &path)
    {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    Run Start()
    {
        Run run;
        watchedIno_ = Inode(watched_);
        run.start = Clock::now();
        run.pid = fork();
        if (run.pid == 0) {
            work_();
            _exit(0);
        }
        return run;
    }

    // Spins for up to span (or, with untilRenamed, until the watched file is replaced),
    // leaving early when the child ends.
    void Spin(Run &run, Clock::duration span, bool untilRenamed)
    {
        const Clock::time_point from = Clock::now();
        while (!run.ended) {
            if (untilRenamed && Inode(watched_) != watchedIno_)
                return;
            if (!untilRenamed && Clock::now() - from >= span)
                return;
            const pid_t got = waitpid(run.pid, &run.status, WNOHANG);
            if (got == run.pid || (got < 0 && errno != EINTR))
                run.ended = true;
        }
    }

    Clock::duration Wait(Run &run)
    {
        if (!run.ended)
            waitpid(run.pid, &run.status, 0);
        return Clock::now() - run.start;
    }

    Clock::duration Pick(Clock::duration upTo)
    {
        std::uniform_int_distribution<long long> d(0, static_cast<long long>(upTo.count()));
        return Clock::duration(d(rng_));
    }

    std::function<void()> work_;
    std::string watched_;
    std::mt19937 rng_;
    ino_t watchedIno_ = 0;
    Clock::duration duration_{};
    unsigned round_ = 0;
};

}  // namespace tarvtest

#endif
