/* Time settings: lines of the time server's configuration "/etc/ntp.conf", and the time
 * zone, kept at once in "/etc/localtime" (the zone file), the "timezone" key of
 * "/etc/tarvinfo.conf", "/etc/TZ" (the short name), "/etc/sysconfig/clock" and the
 * kernel's offset. Zone names are file names below "/usr/share/zoneinfo/Timezone/". */
#ifndef TARV_TIME_H
#define TARV_TIME_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_NTP_CONF      "/etc/ntp.conf"
#define TARV_ZONE_DIR      "/usr/share/zoneinfo/Timezone"
#define TARV_ZONE_LIST     "/usr/share/zoneinfo/Timezone/tzlist"
#define TARV_LOCALTIME     "/etc/localtime"
#define TARV_TZ_FILE       "/etc/TZ"
#define TARV_CLOCK_CONF    "/etc/sysconfig/clock"
#define TARV_CLOCK_CONF_TMP "/etc/sysconfig/clock.tmp"

/* Replaces the first line of "/etc/ntp.conf" holding key with newLine, appends newLine
 * when none does, or with newLine NULL removes the first such line (none is no failure).
 * Comment lines never match. 0, or -1. */
int TARVNtpConfUpdate(const char *key, const char *newLine);

/* The zone name into buf, and its length + 1 into *pLength; a NULL buf with size 0 only
 * asks for the length. Under the system configuration's lock, shared. 0, or -1 (0x0100
 * with the length needed when buf is too small). */
int TARVZoneGet(char *buf, int cbBuf, int *pLength);

/* *pFlag 1 when the clock file's "UTC" is "true" in any case: the zone observes daylight
 * saving time. 0, or -1. */
int TARVZoneIsDayLightSaving(int *pFlag);

/* Applies the zone everywhere ("Kwajalein" becomes "Fiji"), under the system
 * configuration's lock, exclusive. 1, or -1. */
int TARVZoneSet(const char *zone);

#ifdef __cplusplus
}
#endif

#endif
