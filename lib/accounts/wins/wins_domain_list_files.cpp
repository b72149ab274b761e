/*
 * Keeps the list, temporary, database and pid file paths for each domain list type, and a pause
 * that tests can replace.
 */
#include <unistd.h>

#include <atomic>

#include "wins_internal.h"

namespace tarv::wins {

namespace {

void RealPause(unsigned seconds) { sleep(seconds); }

std::atomic<void (*)(unsigned)> g_pause{RealPause};

constexpr DomainListFiles kFiles[] = {
    {TARV_WIN_DOMAIN_USER_LIST, TARV_WIN_DOMAIN_USER_LIST ".tmp", TARV_WIN_DOMAIN_USER_DB, TARV_WIN_DOMAIN_USER_PID},
    {TARV_WIN_DOMAIN_GROUP_LIST, TARV_WIN_DOMAIN_GROUP_LIST ".tmp", TARV_WIN_DOMAIN_GROUP_DB,
     TARV_WIN_DOMAIN_GROUP_PID},
};

}  // namespace

void ListFetchPause(unsigned seconds) { g_pause.load()(seconds); }

// Passing null puts the real sleep back.
void SetListFetchPauseForTests(void (*pause)(unsigned)) { g_pause = pause != nullptr ? pause : RealPause; }

const DomainListFiles *DomainListFilesOf(int iType)
{
    // The type is the index into kFiles, so its rows must stay in order: 0 users, 1 groups.
    return iType == 0 || iType == 1 ? &kFiles[iType] : nullptr;
}

}  // namespace tarv::wins
