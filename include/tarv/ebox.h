/* Expansion units: the port-multiplier hosts behind an eSATA port, their operation
 * handles, and the units they make up. */
#ifndef TARV_EBOX_H
#define TARV_EBOX_H

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EBOX_SCSI_HOST_DIR "/sys/class/scsi_host/"
#define EBOX_INFO_FILE "tarv_pm_info"
#define EBOX_GPIO_FILE "tarv_pm_gpio"
#define EBOX_UNIT_SEQ_FILE "/tmp/eunitseq"
#define EBOX_MODEL_PREFIX "Tarvonix-"
#define EBOX_UNKNOWN_MODEL "Unknown"
#define EBOX_SEM_KEY_BASE 0x10953726

#define EBOX_PATH_MAX 4096
#define EBOX_OPS_COUNT 30

/* The board control device's answer to "are expansion units supported". */
#define EBOX_IOCTL_SUPPORT 0x80044B29
#define EBOX_SUPPORT_NONE 3

typedef struct _tag_EBOX_HANDLE_ EBOX_HANDLE;

/* The 30 operation slots; a NULL slot is an operation the model lacks. */
typedef struct _tag_EBOX_OPS_ {
    int (*PinCmdGet)(EBOX_HANDLE *h, int pin);                          /* 0 */
    void (*Reserved1)(void);                                            /* 1: always NULL */
    int (*ReadGPIO)(EBOX_HANDLE *h, int pin, int *pValue);              /* 2 */
    int (*WriteGPIO)(EBOX_HANDLE *h, int value);                        /* 3 */
    int (*IsPowerOn)(EBOX_HANDLE *h, const int *pInput);                /* 4 */
    int (*WhichFanErr)(EBOX_HANDLE *h, const int *pInput);              /* 5 */
    int (*FanSpeedGet)(EBOX_HANDLE *h);                                 /* 6 */
    const char *(*UniqueGet)(EBOX_HANDLE *h);                           /* 7 */
    int (*PowerControl)(EBOX_HANDLE *h, int on);                        /* 8 */
    int (*LedRaidReadyControl)(EBOX_HANDLE *h, int state);              /* 9 */
    int (*LedDiskStatusControl)(EBOX_HANDLE *h, int state, int disk);   /* 10 */
    int (*LedDiskStatusAllControl)(EBOX_HANDLE *h, int state);          /* 11 */
    int (*FanControl)(EBOX_HANDLE *h, int mode);                        /* 12 */
    int (*VendorIdGet)(EBOX_HANDLE *h, char *szBuf, int cbBuf);         /* 13 */
    int (*DeviceIdGet)(EBOX_HANDLE *h, char *szBuf, int cbBuf);         /* 14 */
    int (*RedundantPowerStatGet)(EBOX_HANDLE *h, int *pState);          /* 15 */
    int (*DeviceListGet)(EBOX_HANDLE *h, char *szBuf, int cbBuf);       /* 16 */
    int (*ErrorProcessGet)(EBOX_HANDLE *h, int *pFlag);                 /* 17 */
    int (*DeviceListExist)(EBOX_HANDLE *h);                             /* 18 */
    int (*MaxDiskGet)(EBOX_HANDLE *h);                                  /* 19 */
    int (*FanCountGet)(EBOX_HANDLE *h);                                 /* 20 */
    int (*Wait)(EBOX_HANDLE *h);                                        /* 21 */
    int (*Signal)(EBOX_HANDLE *h);                                      /* 22 */
    int (*PsuBuzzerMute)(EBOX_HANDLE *h);                               /* 23 */
    int (*PowerBtnDisableSet)(EBOX_HANDLE *h, int disable);             /* 24 */
    int (*IsPowerBtnDisabled)(EBOX_HANDLE *h);                          /* 25 */
    int (*IsSupportPowerBtnDisable)(EBOX_HANDLE *h);                    /* 26 */
    int (*SwitchModeGet)(EBOX_HANDLE *h);                               /* 27 */
    int (*DeepSleepLedCtl)(EBOX_HANDLE *h, int on);                     /* 28 */
    int (*LedDiskLight)(EBOX_HANDLE *h, int on);                        /* 29 */
} EBOX_OPS;

/* One host, or one unit (then pChain is its first host handle; in a host handle pChain
 * is the next host of the same unit). */
struct _tag_EBOX_HANDLE_ {
    char szGPIOPath[EBOX_PATH_MAX];
    char szInfoPath[EBOX_PATH_MAX];
    int hostNo;
    int semId; /* negative while not obtained */
    EBOX_HANDLE *pChain;
    EBOX_OPS ops;
};

/* One host or one unit, in a singly linked list. */
typedef struct _tag_EBOX_HOST_INFO_ {
    char szVendorId[32];
    char szDeviceId[32];
    char szHostDir[EBOX_PATH_MAX]; /* "/sys/class/scsi_host/host3/" */
    int hostNo;
    int unitSeq;          /* 1-based */
    int deepSleepSupport; /* 1 when deepsleep_support is "yes" */
    TLIBSZLIST *pDiskList; /* device paths of the host, or of every host of the unit */
    EBOX_HANDLE handle;
    struct _tag_EBOX_HOST_INFO_ *pNext;
} EBOX_HOST_INFO;

/* Support, hosts and units. */
int TARVEBoxIsSupport(void);
int TARVEBoxHostInfoEnum(EBOX_HOST_INFO **ppList);
void TARVEBoxHostInfoFree(EBOX_HOST_INFO *pList);
int TARVEBoxHostInfoFill(const char *szEntry, EBOX_HOST_INFO *pInfo);
EBOX_HOST_INFO *TARVEBoxHostInfoMerge(EBOX_HOST_INFO *pList);
int TARVEBoxHandleGet(const char *szHostDir, EBOX_HANDLE *pHandle, int hostNo);
int TARVEBoxUnitHandleGet(const char *szHostDir, EBOX_HANDLE *pHandle, int hostNo);
void EBoxHandleChainFree(EBOX_HANDLE *pFirst);
/* szBuf holds at least 32 bytes. */
int TARVEBoxHostInfoDeviceEMIDGet(EBOX_HANDLE *h, char *szBuf);
int TARVEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *h, char *szBuf);
int EBoxHostIsPM(const char *szHostDir);
int EBoxHostIsPMByNum(unsigned int hostNo);
int DiskEBoxHostIsPowerOn(EBOX_HOST_INFO *pInfo);
/* The unit name ("EX1230-2") of a disk and its 0-based index in the unit, or -1. */
int TARVEBoxDiskUnitNameGet(const char *szDiskPath, char *szName, int cbName);
int EBoxDiskUnitNameFormat(const char *szDiskPath, char *szName, int cbName, EBOX_HOST_INFO *pList);
int TARVEBox3xxxSemGet(EBOX_HANDLE *h, int *pSemId);

/* Host operations shared by both chip families. */
int TARVEBoxHostInfoVendorIdGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
int TARVEBoxHostInfoDeviceIdGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
int TARVEBoxHostInfoDeviceListGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
int TARVEBoxHostInfoDeviceListExist(EBOX_HANDLE *h);
int TARVEBoxHostInfoErrorProcessGet(EBOX_HANDLE *h, int *pFlag);
int TARVEBoxMaxDiskGet(EBOX_HANDLE *h);
int TARVEBoxFanCountGet(EBOX_HANDLE *h);

/* Unit operations over a unit handle's chain of hosts. */
int TARVEBoxUnitPinCmdGet(EBOX_HANDLE *h, int pin);
int TARVEBoxUnitReadGPIO(EBOX_HANDLE *h, int pin, int *pValue);
int TARVEBoxUnitWriteGPIO(EBOX_HANDLE *h, int value);
int TARVEBoxUnitIsPowerOn(EBOX_HANDLE *h, const int *pInput);
int TARVEBoxUnitWhichFanErr(EBOX_HANDLE *h, const int *pInput);
int TARVEBoxUnitFanSpeedGet(EBOX_HANDLE *h);
const char *TARVEBoxUnitUniqueGet(EBOX_HANDLE *h);
int TARVEBoxUnitPowerControl(EBOX_HANDLE *h, int on);
int TARVEBoxUnitLedRaidReadyControl(EBOX_HANDLE *h, int state);
int TARVEBoxUnitLedDiskStatusControl(EBOX_HANDLE *h, int state, int disk);
int TARVEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *h, int state);
int TARVEBoxUnitFanControl(EBOX_HANDLE *h, int mode);
int TARVEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *h, int *pState);
int TARVEBoxUnitDiskPathGet(EBOX_HANDLE *h, char *szBuf, int cbBuf);
int TARVEBoxUnitErrorProcessGet(EBOX_HANDLE *h, int *pFlag);
int TARVEBoxUnitDiskCountGet(EBOX_HANDLE *h);
int TARVEBoxUnitFanCountGet(EBOX_HANDLE *h);
int TARVEBoxUnitWait(EBOX_HANDLE *h);
int TARVEBoxUnitSignal(EBOX_HANDLE *h);
int TARVEBoxUnitPsuBuzzerMute(EBOX_HANDLE *h);
int TARVEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *h, int disable);
int TARVEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *h);
int TARVEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *h);
int TARVEBoxUnitSwitchModeGet(EBOX_HANDLE *h);
int TARVEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *h, int on);
int TARVEBoxUnitLedDiskLight(EBOX_HANDLE *h, int on);

/* The chip families' host operations. */

/* The host's GPIO file: a command word written as "0x%x" (1 written, else 0). */
int EBoxGPIOFileWrite(EBOX_HANDLE *h, int command);
/* The handle's ReadGPIO of a pin (WriteGPIO of a value), between Wait and Signal when
 * the lock flag is set; 1 or 0. The first argument of the setter is not used. */
int TARVEBoxGPIOInfoGet(int pin, EBOX_HANDLE *h, int *pValue, int lock);
int TARVEBoxGPIOInfoSet(int unused, EBOX_HANDLE *h, int value, int lock);
/* The 3726/3826 output word as it stands, rebuilt from the input pins; 1 or 0. */
int TARVEBox3xxxAllInputInfoGet(EBOX_HANDLE *h, int *pWord);
int TARVEBox3xxxPinCmdGet(EBOX_HANDLE *h, int pin);
int TARVEBox3xxxReadGPIO(EBOX_HANDLE *h, int pin, int *pValue);
int TARVEBox3xxxWriteGPIO(EBOX_HANDLE *h, int value);
int TARVEBox3xxxIsPowerOn(EBOX_HANDLE *h, const int *pInput);
int TARVEBox3xxxWhichFanErr(EBOX_HANDLE *h, const int *pInput);
int TARVEBox3xxxWhichFanErrBasic(EBOX_HANDLE *h, const int *pInput);
int TARVEBox3xxxFanSpeedGet(EBOX_HANDLE *h);
const char *TARVEBox3xxxUniqueGet(EBOX_HANDLE *h);
int TARVEBox3xxxPowerControl(EBOX_HANDLE *h, int on);
int TARVEBox3xxxLedRaidReadyControl(EBOX_HANDLE *h, int state);
int TARVEBox3xxxLedDiskStatusControl(EBOX_HANDLE *h, int state, int disk);
int TARVEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *h, int state);
int TARVEBox3xxxFanControl(EBOX_HANDLE *h, int mode);
int TARVEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *h, int *pState);
int TARVEBox3xxxWait(EBOX_HANDLE *h);
int TARVEBox3xxxSignal(EBOX_HANDLE *h);
int TARVEBox3xxxPsuBuzzerMute(EBOX_HANDLE *h);
int TARVEBox3826PowerBtnDisableSet(EBOX_HANDLE *h, int disable);
int TARVEBox3826IsPowerBtnDisabled(EBOX_HANDLE *h);
int TARVEBox3826SwitchModeGet(EBOX_HANDLE *h);

int TARVEBox9705PinCmdGet(EBOX_HANDLE *h, int reg);
int TARVEBox9705ReadGPIO(EBOX_HANDLE *h, int reg, int *pValue);
int TARVEBox9705WriteGPIO(EBOX_HANDLE *h, int value);
int TARVEBox9705IsPowerOn(EBOX_HANDLE *h, const int *pInput);
int TARVEBox9705WhichFanErr(EBOX_HANDLE *h, const int *pInput);
int TARVEBox9705FanSpeedGet(EBOX_HANDLE *h);
const char *TARVEBox9705UniqueGet(EBOX_HANDLE *h);
int TARVEBox9705PowerControl(EBOX_HANDLE *h, int on);
int TARVEBox9705LedRaidReadyControl(EBOX_HANDLE *h, int state);
int TARVEBox9705LedDiskStatusControl(EBOX_HANDLE *h, int state, int disk);
int TARVEBox9705LedDiskStatusAllControl(EBOX_HANDLE *h, int state);
int TARVEBox9705FanControl(EBOX_HANDLE *h, int mode);
int TARVEBox9705RedundantPowerStatGet(EBOX_HANDLE *h, int *pState);
int TARVEBox9705PsuBuzzerMute(EBOX_HANDLE *h);
int TARVEBox9705PowerBtnDisableSet(EBOX_HANDLE *h, int disable);
int TARVEBox9705IsPowerBtnDisabled(EBOX_HANDLE *h);
int TARVEBox9705SwitchModeGet(EBOX_HANDLE *h);
int TARVEBox9705DeepSleepLedCtl(EBOX_HANDLE *h, int on);
int TARVEBox9705LedDiskLight(EBOX_HANDLE *h, int on);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using EBoxHostListOwner = Owner<EBOX_HOST_INFO, TARVEBoxHostInfoFree>;
}  /* namespace tarv */
#endif

#endif
