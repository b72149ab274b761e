/* Crontab schedules: one line of the system crontab "/etc/crontab" per command, run as
 * root, found again by the command's text and read back into a schedule record. Writers
 * can tell the cron daemon to reload its table with a hang-up signal through its pid
 * file "/var/run/crond.pid". No lock is taken on the crontab. A "%" of a command is
 * written "\%", as cron would otherwise end the command there, and read back as "%". */
#ifndef TARV_CRONTAB_H
#define TARV_CRONTAB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* When a command runs; filled by the caller in its own storage, zeroed first. */
typedef struct _tag_TARVSCHEDULE_ {
    int32_t weekdays;   /* bit d: runs on day d of the week, 0 Sunday .. 6 Saturday; 127 every day */
    int32_t startHour;  /* 0..23; the only run hour when hourStep is 0 */
    int32_t hourStep;   /* 0..23; 0: once a day */
    int32_t endHour;    /* 0..23, not before startHour: last hour of the stepped range */
    int32_t minute;     /* 0..59 */
    int32_t runsPerDay; /* set by TARVScheduleGet only */
    char command[1024]; /* the command line, also the key that finds its crontab line again */
} TARVSCHEDULE, *PTARVSCHEDULE;

/* 1 when a line contains the key and was read into *schedule; 0 with 0x2000 when none
 * does; -1 on error. Only the first word of the line's command is read back. */
int TARVScheduleGet(const char *key, PTARVSCHEDULE schedule);
/* Append (flag not 0) or replace-or-append (flag 0) the schedule's line, then hang up
 * crond; the NoHup form leaves crond alone. 0 or -1. */
int TARVScheduleSet(PTARVSCHEDULE schedule, int blAppend);
int TARVScheduleSetNoHup(PTARVSCHEDULE schedule, int blAppend);
/* Remove the first line containing the key (none is no failure); 0 or -1. */
int TARVScheduleRemove(const char *key);
int TARVScheduleRemoveNoHup(const char *key);
/* Replace the first line containing the key with newLine, append newLine when none does,
 * or with newLine NULL remove the first such line; hang up crond when blHup is 1. */
int TARVCrontabUpdate(const char *key, const char *newLine, int blHup);

#ifdef __cplusplus
}
#endif

#endif
