/* System configuration keys: the system settings in "/etc/tarvinfo.conf" (values written
 * in double quotes), the model's factory defaults in "/etc.defaults/tarvinfo.conf", and
 * copies of single values in "/tmp" for readers that must not open the configuration. */
#ifndef TARV_CONF_H
#define TARV_CONF_H

#ifdef __cplusplus
extern "C" {
#endif

#define TLIB_INFO_CONF          "/etc/tarvinfo.conf"
#define TLIB_INFO_DEFAULTS_CONF "/etc.defaults/tarvinfo.conf"
/* The line format of the system configuration: key="value". */
#define TLIB_INFO_LINE_FORMAT   "%s=\"%s\"\n"

/* Sets the key in the system configuration under its lock (exclusive, 5 seconds).
 * 0; -1 with 0x0D00 (NULL argument), 0x0400 (lock not obtained), the writer's code, or
 * 0x0500 when the lock cannot be released. */
int TLIBCINFOSetKeyValue(const char *key, const char *value);

/* 1 when the key's factory default is "yes" in any case, else 0. */
int TLIBCConfDefaultIsYes(const char *key);

/* The number of disk slots of the model ("maxdisks" of the defaults); 0 when unreadable. */
int TLIBCConfMaxDisksGet(void);

/* 1 when the model supports RAID (RAID groups), asked once per process through the
 * platform's key reader "/bin/get_key_value"; else 0. */
int TLIBCConfSupportRaid(void);
int TLIBCConfSupportRaidGroup(void);

/* Copies the key's value of the system configuration to "/tmp/<key>" (the value alone,
 * no newline), replacing that file at once. The key must name one file there: not
 * empty, no "/", not "." or "..", and "/tmp/<key>.tmp" within 63 bytes (else 0x0D00).
 * 0, or -1. */
int TLIBCINFOCopyKeyValueToTmp(const char *key);

/* Reads the first line of "/tmp/<key>" into buf (at most cbBuf - 1 bytes, its newline
 * kept). 0; -1 with 0x0D00 for a bad argument or key; -1 when the file cannot be opened
 * (or is no regular file). */
int TLIBCINFOGetKeyValueFromTmp(const char *key, char *buf, int cbBuf);

#ifdef __cplusplus
}
#endif

#endif
