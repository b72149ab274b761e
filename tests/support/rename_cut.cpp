/*
 * Wraps rename to number each call with a shared atomic counter and to kill the caller at the
 * armed number. RenameCutArm has to come before the fork of a child to be counted, because the
 * first TheCut call makes the mapping that children inherit.
 */
#include "rename_cut.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>

namespace {

struct Cut {
    std::atomic<int> count;
    int at;
};

// In a shared page, so that a forked child's renames are counted where its parent reads them.
Cut *TheCut()
{
    static Cut *cut = [] {
        void *p = mmap(nullptr, sizeof(Cut), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : new (p) Cut{{0}, 0};
    }();
    return cut;
}

}  // namespace

namespace tarvtest {

void RenameCutArm(int at)
{
    Cut *cut = TheCut();
    cut->at = at;
    cut->count = 0;
}

int RenameCutCount() { return TheCut()->count; }

}  // namespace tarvtest

extern "C" int rename(const char *from, const char *to)
{
    static const auto real = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "rename"));
    Cut *cut = TheCut();
    // Numbered before the call, so failed renames count too; with at 2, the second rename finishes
    // and then its process dies.
    const int n = cut != nullptr ? ++cut->count : 0;
    const int rc = real(from, to);
    if (cut != nullptr && cut->at > 0 && n == cut->at)
        kill(getpid(), SIGKILL);
    return rc;
}
