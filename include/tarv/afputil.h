/* The Apple file service: its transports in the first line of "/usr/tarv/etc/afpd.conf"
 * and whether it runs. */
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

#ifdef __cplusplus
}
#endif

#endif
