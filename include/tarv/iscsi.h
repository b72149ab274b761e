/* iSCSI LUN backup tasks: one section per task in
 * "/usr/tarv/etc/lunbkp/lunbkptask.conf", read under TLIB_LOCK_LUNBKPTASK. */
#ifndef TARV_ISCSI_H
#define TARV_ISCSI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_LUN_BKP_TASK_CONF "/usr/tarv/etc/lunbkp/lunbkptask.conf"

/* TARV_LUN_BKP_DEST, from "dest_type" compared exactly. */
#define TARV_LUN_BKP_DEST_UNKNOWN  0 /* any other value, or none */
#define TARV_LUN_BKP_DEST_NETWORK  1 /* "network" */
#define TARV_LUN_BKP_DEST_INTERNAL 2 /* "internal" */
#define TARV_LUN_BKP_DEST_EXTERNAL 3 /* "external" */
typedef int32_t TARV_LUN_BKP_DEST;

/* One task, each field from the key of the same name; texts cut to their field. */
typedef struct _tag_TARVLUNBKPTASK_ {
    char szLunName[256];      /* "lunname" */
    char szFullPath[4095];    /* "full_path" */
    char szBackupUser[1024];  /* "backup_user" */
    char szLastBkpTime[24];   /* "last_bkp_time" */
    char szBkpServer[256];    /* "bkp_server" */
    char szBkpIp[20];         /* "bkp_ip" */
    char szServerPasswd[1024]; /* "server_passwd", as stored; never logged */
    int32_t lastBkpResult;    /* "last_bkp_result" */
    int32_t stage;            /* "stage" */
    TARV_LUN_BKP_DEST destType; /* "dest_type" */
    int64_t lunSize;          /* "lunsize" */
    int32_t scheduleId;       /* "schedule_id" */
} TARVLUNBKPTASK;

/* Reads the task's section into the caller's zeroed record (absent keys leave their
 * fields). The number of keys of the section, 0 when the file or the section is absent,
 * -1 (0x0D00, 0x0200, the lock not obtained within its time-out, the reader's code). */
int TARVISCSILunBkpTaskConfigGet(const char *szTask, TARVLUNBKPTASK *pTask);

#ifdef __cplusplus
}
#endif

#endif
