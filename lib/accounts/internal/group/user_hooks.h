// The calls group makes into the user module above it, which registers them at start-up:
// a group database build expands each group's members as the user database knows them.
#ifndef TARV_LIB_GROUP_USER_HOOKS_H
#define TARV_LIB_GROUP_USER_HOOKS_H

// The user database of tarv/user.h.
struct _tag_TARVUSERDB_;

namespace tarv::group {

struct UserHooks {
    // TARVUserDBOpen: the user database, or null.
    _tag_TARVUSERDB_ *(*userDbOpen)();
    // TARVUserDBClose.
    void (*userDbClose)(_tag_TARVUSERDB_ *pDb);
    // TARVUserGetValidUserList2 without a group database (a member "@group" fails): 0 with
    // the expanded list in *ppOut (the caller frees it), else its failure.
    int (*validUserList)(const char *szList, char **ppOut, int *pcbOut, _tag_TARVUSERDB_ *pDb);
};

void SetUserHooks(const UserHooks *hooks);  // null clears
const UserHooks *GetUserHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and fails as the call it
// stands for does: no database (null), nothing to close, no list (-1, 0xD900).
_tag_TARVUSERDB_ *UserDbOpen();
void UserDbClose(_tag_TARVUSERDB_ *pDb);
int ValidUserList(const char *szList, char **ppOut, int *pcbOut, _tag_TARVUSERDB_ *pDb);

}  // namespace tarv::group

#endif
