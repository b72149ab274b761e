/*
 * Finds the name shown in log messages: USERNAME from the environment when set, otherwise the
 * account of the effective user, with "root" shown as "SYSTEM".
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarv/log.h"
#include "tarv/user.h"

const char *TARVLogUserNameGet(void)
{
    // Shared by all calls, so the caller must copy a name it keeps.
    static char name[256];
    name[0] = '\0';
    if (const char *env = getenv("USERNAME"); env != nullptr) {
        snprintf(name, sizeof name, "%s", env);
    } else {
        TARVUSER *user = nullptr;
        if (TARVUserGetByUID(geteuid(), &user) == 0 && user != nullptr)
            snprintf(name, sizeof name, "%s", user->szName);
        TARVUserFree(user);
    }
    if (strcmp(name, "root") == 0)
        snprintf(name, sizeof name, "%s", "SYSTEM");
    return name;
}
