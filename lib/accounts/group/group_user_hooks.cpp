/*
 * Reaches the user database through a table of function pointers set at run time instead of
 * calling it directly. SetUserHooks has to come first: without an entry, opening returns null and
 * list expansion returns -1, while closing does nothing.
 */
#include "common/hook_table.h"
#include "group/user_hooks.h"
#include "tarv/error.h"

namespace tarv::group {
namespace {

// constinit guarantees initialisation before any dynamic initialiser runs, so hooks may be set
// that early.
constinit HookTable<UserHooks> g_hooks("user");

}  // namespace

void SetUserHooks(const UserHooks *hooks)
{
    g_hooks.Set(hooks);
}

const UserHooks *GetUserHooks()
{
    return g_hooks.Get();
}

_tag_TARVUSERDB_ *UserDbOpen()
{
    const auto call = g_hooks.Entry(&UserHooks::userDbOpen, "userDbOpen");
    return call != nullptr ? call() : nullptr;
}

void UserDbClose(_tag_TARVUSERDB_ *pDb)
{
    // Nothing can have been opened without the hooks.
    if (const UserHooks *hooks = g_hooks.Get(); hooks != nullptr && hooks->userDbClose != nullptr)
        hooks->userDbClose(pDb);
}

int ValidUserList(const char *szList, char **ppOut, int *pcbOut, _tag_TARVUSERDB_ *pDb)
{
    const auto call = g_hooks.Entry(&UserHooks::validUserList, "validUserList");
    if (call == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    return call(szList, ppOut, pcbOut, pDb);
}

}  // namespace tarv::group
