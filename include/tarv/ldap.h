/* Directory sources of the name-service switch: the "winbind" (Windows domain) and "ldap"
 * (LDAP directory) words on the passwd, shadow and group lines of "/etc/nsswitch.conf". */
#ifndef TARV_LDAP_H
#define TARV_LDAP_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_NSSWITCH_CONF          "/etc/nsswitch.conf"
#define TARV_NSSWITCH_DEFAULTS_CONF "/etc.defaults/nsswitch.conf"

/* Adds (blOn 1) or removes (blOn 0) one source word on the database's line; any other
 * blOn changes nothing. 0 (changed, or nothing to change) or -1. */
int TARVLDAPNsswitchSourceSet(const char *szDatabase, const char *szService, int blOn);
/* Puts winbind, then ldap, on the three lines (1), or takes both off (0): 0 or -1. */
int TARVWinNssSet(int blOn);
/* The same with ldap first and winbind after it. */
int TARVLDAPNssSet(int blOn);

#ifdef __cplusplus
}
#endif

#endif
