/* The Apple file service: its transports in the first line of "/usr/tarv/etc/afpd.conf",
 * whether it runs, and the share offered to Time Machine ("time_machine_share", with a
 * copy in "time_machine_share_map", of "/etc/tarvinfo.conf"). */
#ifndef TARV_AFPUTIL_H
#define TARV_AFPUTIL_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_AFPD_CONF "/usr/tarv/etc/afpd.conf"

/* Transport bits of TARVAFPUtilQueryNetwork. */
#define TARV_AFP_NET_TCP 0x1 /* "-tcp" */
#define TARV_AFP_NET_DDP 0x2 /* "-ddp" */

/* The transport bits of the first line (its second word "-tcp", its third "-ddp"), or -1
 * (0x0400 the lock, 0x0900 the file, fewer than three words). */
int TARVAFPUtilQueryNetwork(void);
/* 1 when "runafp" is not no and the pid of "/var/run/afpd.pid" is alive, else 0. */
int TARVAFPUtilIsRunning(void);

/* The Time Machine share into buf: 1, 0 when none is set, or -1 (0x0D00 no buffer,
 * 0x0100 a name that does not fit cbBuf with its NUL, the reader's code). */
int TARVAFPUtilTimeMachineGet(char *buf, int cbBuf);
/* Follows a rename: when szOldName is NULL, or names the current share ignoring case, both
 * keys become szNewName and Bonjour is restarted. 0, or -1. */
int TARVAFPUtilTimeMachineSet(const char *szOldName, const char *szNewName);
/* Follows a deletion: when szName is the current share (ignoring case) "time_machine_share"
 * is emptied ("time_machine_share_map" stays) and Bonjour is restarted. 0, or -1. */
int TARVAFPUtilTimeMachineDel(const char *szName);

#ifdef __cplusplus
}
#endif

#endif
