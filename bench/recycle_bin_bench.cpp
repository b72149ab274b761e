// Times the recycle-bin upgrade step on an appliance of TARV_BENCH_SHARES shares (default
// 100), 10,000 users and 2,000 groups, with the share hook script installed when
// TARV_BENCH_HOOK=1, without disks (every share then keeps an access-map entry read from
// smb.conf after each change) when TARV_BENCH_DISKS=0. Runs inside the appliance sandbox (bench/recycle_bin_bench.sh) and
// prints "RESULT <shares> <hook> <seconds> <smb.conf writes>".
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "many_shares_fixture.h"
#include "updater/config_steps.h"

namespace {

int EnvInt(const char *name, int fallback)
{
    const char *v = getenv(name);
    return v != nullptr && *v != '\0' ? atoi(v) : fallback;
}

// The renames that put a new smb.conf in place, counted through inotify (the creations
// between them keep the kernel from merging them into one event).
int CountRenames(int fd)
{
    int n = 0;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0)
            return n;
        for (ssize_t at = 0; at < got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
            if ((e->mask & IN_MOVED_TO) && e->len > 0 && strcmp(e->name, "smb.conf") == 0)
                ++n;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

class RecycleBinBench : public manyshares::Appliance {};

TEST_F(RecycleBinBench, Step)
{
    const int shares = EnvInt("TARV_BENCH_SHARES", 100);
    const bool hook = EnvInt("TARV_BENCH_HOOK", 0) == 1;
    const bool disks = EnvInt("TARV_BENCH_DISKS", 1) != 0;
    Build({shares, 10000, 2000}, hook, -1, disks);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, "/usr/tarv/etc", IN_MOVED_TO | IN_CREATE), 0);
    const auto start = std::chrono::steady_clock::now();
    const int rc = UpdateRecycleBinConf();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int writes = CountRenames(fd);
    close(fd);
    ASSERT_EQ(rc, 0);
    printf("RESULT %d %d %.4f %d\n", shares, hook ? 1 : 0, seconds, writes);
}

}  // namespace
