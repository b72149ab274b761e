/*
 * Forwards user database calls from the group code to a function table registered through
 * SetUserHooks. While no table is set, UserDbOpen returns null and ValidUserList returns -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "group/user_hooks.h"
#include "tarv/error.h"

namespace tarv::group {
namespace {

// Holds the caller's table by address and without a lock, so the table must outlive its
// registration and be set before other threads use it.
constinit const UserHooks *g_hooks = nullptr;

}  // namespace

void SetUserHooks(const UserHooks *hooks)
{
    g_hooks = hooks;
}

const UserHooks *GetUserHooks()
{
    return g_hooks;
}

_tag_TARVUSERDB_ *UserDbOpen()
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No user hook registered for userDbOpen");
        return nullptr;
    }
    return g_hooks->userDbOpen();
}

void UserDbClose(_tag_TARVUSERDB_ *pDb)
{
    if (g_hooks == nullptr) {
        // Nothing can have been opened without the hooks.
        return;
    }
    g_hooks->userDbClose(pDb);
}

int ValidUserList(const char *szList, char **ppOut, int *pcbOut, _tag_TARVUSERDB_ *pDb)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No user hook registered for validUserList");
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return g_hooks->validUserList(szList, ppOut, pcbOut, pDb);
}

}  // namespace tarv::group
