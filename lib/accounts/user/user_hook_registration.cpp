// Registers the user module's answers to the calls the modules below it make: the user
// database that a group database build expands its member lists with.
#include "group/user_hooks.h"
#include "tarv/user.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksUser = 0;

namespace {

constexpr tarv::group::UserHooks kGroupHooks = {
    .userDbOpen = TARVUserDBOpen,
    .userDbClose = TARVUserDBClose,
    .validUserList = [](const char *szList, char **ppOut, int *pcbOut, TARVUSERDB *pDb) {
        return TARVUserGetValidUserList2(szList, ppOut, pcbOut, nullptr, pDb);
    },
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::group::SetUserHooks(&kGroupHooks);
    return true;
}();

}  // namespace
