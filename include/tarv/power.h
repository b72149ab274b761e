/* The power schedule file, the board's power-on alarm and its EuP power-saving mode. */
#ifndef TARV_POWER_H
#define TARV_POWER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_POWER_SCHED_CONF "/etc/power_sched.conf"
#define TARV_POWER_SECTION_ON "Power On schedule"
#define TARV_POWER_SECTION_OFF "Power Off schedule"
/* The most entries a list holds. */
#define TARV_POWER_SCHED_MAX 100

/* List kinds: 0 the power-on list, any other value the power-off list. */
#define TARV_POWER_LIST_ON 0
#define TARV_POWER_LIST_OFF 1

/* One power-on or power-off time. */
typedef struct _tag_TARV_POWER_SCHED_ {
    int8_t enabled;  /* 1 in force, 0 stored only */
    int8_t weekmask; /* bit d for day d, 0 Sunday .. 6 Saturday */
    int8_t hour;     /* 0..23 */
    int8_t minute;   /* 0..59 */
} TARV_POWER_SCHED;

/* The number of entries of the list read (at most cnt), 0 when the file is missing, -1
 * when the file cannot be opened (0x0900) or read (0x0A00) or has no section for the list
 * (no code). */
int TARVAutoPowerConfGet(int kind, int cnt, TARV_POWER_SCHED *pSched);
/* Replaces one list and keeps the other: the number of entries written (both lists), or
 * -1 with the old file left as it was. At most 100 entries. */
int TARVAutoPowerConfSet(int kind, int cnt, const TARV_POWER_SCHED *pSched);

/* The board's weekly power-on alarm, entries {minute, hour, weekday mask}. */
typedef struct _tag_TARV_POWERON_ALARM_ {
    int32_t count;   /* entries used, 0..100 */
    int32_t enabled; /* 1 when an enabled power-on time exists */
    uint8_t entry[TARV_POWER_SCHED_MAX][3];
} TARV_POWERON_ALARM;

/* A command for the board. */
typedef struct _tag_TARV_BOARD_COMMAND_ {
    int32_t code;
    int32_t length;
    char data[128]; /* at most 127 bytes; byte 127 is 0 */
} TARV_BOARD_COMMAND;

/* A Super I/O register. */
typedef struct _tag_TARV_SUPERIO_REG_ {
    uint8_t selector; /* always 4 */
    uint8_t reg;      /* always 0xFA */
    uint8_t value;
} TARV_SUPERIO_REG;

/* The board device's requests: type 'K', read-write, sized by their records. */
#define TARV_IOCTL_POWERON_ALARM 0xC1344B13UL
#define TARV_IOCTL_BOARD_COMMAND 0xC0884B01UL
#define TARV_IOCTL_SUPERIO_READ 0xC0034BD8UL
#define TARV_IOCTL_SUPERIO_WRITE 0xC0034BD9UL
#define TARV_IOCTL_EUP_STATE 0xC0044BDAUL

/* Board command codes this system sends: the power-on alarm in force, or not. */
#define TARV_BOARD_CMD_ALARM_ON 0x5700
#define TARV_BOARD_CMD_ALARM_OFF 0x5701

/* Applies the power-on list: the EuP mode, then the alarm. 0 / -1. */
int TARVAutoPowerOnSet(void);
/* Decides the EuP bits from the EuP state, Wake-on-LAN and the power-on list. 0 / -1. */
int TARVModifyEupStatus(void);
/* Sets (non-zero) or clears (0) the EuP bits. 0 / -1. */
int TARVSuperioEupControl(int blOn);
/* The number of LAN ports (at least 1). */
int EupLanPortCountGet(void);
/* 1 when Wake-on-LAN is on for the interface, else 0. */
int TLIBNetWOLIsEnabled(const char *szIfName);
/* Converts the record's times from local time to UTC, programs the alarm and tells the
 * board whether it is in force. 0 / -1. */
int TARVAutoPowerOnHWSet(const TARV_POWERON_ALARM *pAlarm);
/* Sends a board command over the board's serial port or its driver: 0 / -1, or the
 * driver's result. */
int TARVBoardCommandSend(int code, int length, const void *pData);
/* Puts the board's serial line into its settings. 0 / -1 for a negative descriptor. */
int BoardUartLineSet(int fd);
/* 1 when the board takes its commands over the serial port, else 0. */
int BoardIsSupportUart2(void);

#ifdef __cplusplus
}
#endif

#endif
