/* User homes: whether they are switched on for a kind of user, and whether a path lies in
 * a user's home folder, whose owner and home path the check returns. */
#ifndef TARV_SERVICE_HOME_H
#define TARV_SERVICE_HOME_H

#include <stdint.h>

#include "tarv/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Home kinds. */
#define TARV_SERVICE_HOME_LOCAL  1
#define TARV_SERVICE_HOME_DOMAIN 2 /* "<homes>/@DH-<domain>/<n>/<user>-<m>" */
#define TARV_SERVICE_HOME_LDAP   8 /* "<homes>/@LH-<domain>/<n>/<user>-<m>" */

#define TARV_SERVICE_HOMES_LINK     "/var/services/homes"
#define TARV_SERVICE_FAKE_HOME_LINK "/volume1/@fake_home_link"

/* One heap block, never stored: the record, then the user name and the home path. cbSize
 * counts the whole block as it lies in memory. Freed with TARVServiceHomeCheckResultFree. */
typedef struct _tag_TARV_SERVICE_HOME_CHECK_RESULT_ {
    int32_t cbSize;
    int32_t blHomesCheck;
    int32_t blUserCheck;
    int32_t homeKind;
    char *szUserName;
    char *szHomePath;
    int32_t blUserHomeEnabled;
    int32_t blExpired; /* the local user's account has expired */
} TARV_SERVICE_HOME_CHECK_RESULT;

/* 1 when user homes are on for the kind (and the uid, when given, may have one), else 0. */
int TARVServiceUserHomeIsEnabled(int homeKind, const uint32_t *pUid);
/* 1 when the absolute path lies in a user's home, 0 when not, -1 on failure. The result
 * is filled once the path has the form of a home path, also when the answer is 0; before
 * that *ppResult is left as it was. */
int TARVServiceHomePathCheck(const char *szPath, int blHomesCheck, int blUserCheck,
                             TARV_SERVICE_HOME_CHECK_RESULT **ppResult);
/* Grows or allocates *ppResult for the hash's "user name" and "home path". 0, or -1. */
int TARVServiceHomeCheckResultAlloc(TARV_SERVICE_HOME_CHECK_RESULT **ppResult, TLIBSZHASH *pszConf);
void TARVServiceHomeCheckResultFree(TARV_SERVICE_HOME_CHECK_RESULT *pResult);

#ifdef __cplusplus
}
#endif

#endif
