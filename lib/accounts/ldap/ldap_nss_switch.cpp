#include "tarv/ldap.h"

namespace {

// Takes the other source off, sets this one, and with blOn 1 puts the other back after it.
int Switch(const char *source, const char *other, int blOn)
{
    static const char *const kDatabases[] = {"passwd", "shadow", "group"};
    for (const char *db : kDatabases) {
        if (TARVLDAPNsswitchSourceSet(db, other, 0) < 0)
            return -1;
    }
    for (const char *db : kDatabases) {
        if (TARVLDAPNsswitchSourceSet(db, source, blOn) < 0)
            return -1;
    }
    if (blOn == 1) {
        for (const char *db : kDatabases) {
            if (TARVLDAPNsswitchSourceSet(db, other, 1) < 0)
                return -1;
        }
    }
    return 0;
}

}  // namespace

int TARVWinNssSet(int blOn) { return Switch("winbind", "ldap", blOn); }

int TARVLDAPNssSet(int blOn) { return Switch("ldap", "winbind", blOn); }
