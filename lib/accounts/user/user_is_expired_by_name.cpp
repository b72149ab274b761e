/*
 * Loads the user's record and answers 1 when its expireDay has passed the check as expired, 0 when
 * not, and -1 without a name or record.
 */
#include "tarv/user.h"

int TARVUserIsExpiredByName(const char *szName)
{
    if (szName == nullptr)
        return -1;
    TARVUSER *user = nullptr;
    if (TARVUserGet(szName, &user) != 0) {
        TARVUserFree(user);
        return -1;
    }
    const int expired = TARVUserCheckExpired(user->expireDay) != 0 ? 1 : 0;
    TARVUserFree(user);
    return expired;
}
