/* S.M.A.R.T. access and disk temperature. */
#ifndef TARV_SMARTCTL_H
#define TARV_SMARTCTL_H

#ifdef __cplusplus
extern "C" {
#endif

/* The command codes every command interface understands. */
typedef enum _tag_SMART_COMMAND_ {
    SMART_CMD_ENABLE = 0,
    SMART_CMD_READ_VALUES = 1,
    SMART_CMD_READ_THRESHOLDS = 2,
    SMART_CMD_READ_LOG = 3,
    SMART_CMD_CHECK_POWER_MODE = 4,
    SMART_CMD_SET_IDLE = 5,
    SMART_CMD_STANDBY = 6,
    SMART_CMD_IDENTIFY = 7,
    SMART_CMD_IDENTIFY_PACKET = 8,
    SMART_CMD_PROBE = 9,
    /* SAS only */
    SCSI_INQUIRY = 10,
    SCSI_SERIAL_NUMBER = 11,
    SCSI_TEMPERATURE = 15,
    SCSI_MODE_SELECT = 18,
    SCSI_MOD_SENSE_CURRENT = 19,
    SCSI_MOD_SENSE_CHANGABLE = 20
} SMART_COMMAND;

#define SMART_SECTOR_SIZE 512
#define SMART_ATTRIBUTE_COUNT 30

/* One entry of the attribute table, 12 bytes as the disk stores it. */
typedef struct __attribute__((packed)) _tag_SMART_ATTRIBUTE_ {
    unsigned char id;
    unsigned short flags;
    unsigned char current;
    unsigned char worst;
    unsigned char raw[6]; /* least significant byte first */
    unsigned char reserved;
} SMART_ATTRIBUTE;

/* The values sector (512 bytes); the bytes sum to 0 modulo 256 when intact. */
typedef struct __attribute__((packed)) _tag_SMART_VALUES_ {
    unsigned short revision;
    SMART_ATTRIBUTE attributes[SMART_ATTRIBUTE_COUNT];
    unsigned char offlineStatus;
    unsigned char selfTestStatus;
    unsigned short offlineCollectionTime; /* bytes 364-365 */
    unsigned char vendor366;
    unsigned char offlineCapability;
    unsigned short smartCapability; /* bytes 368-369 */
    unsigned char reserved[141];
    unsigned char checksum;
} SMART_VALUES;

typedef struct __attribute__((packed)) _tag_SMART_THRESHOLD_ {
    unsigned char id;
    unsigned char threshold;
    unsigned char reserved[10];
} SMART_THRESHOLD;

/* The thresholds sector (512 bytes), same checksum rule. */
typedef struct __attribute__((packed)) _tag_SMART_THRESHOLDS_ {
    unsigned short revision;
    SMART_THRESHOLD thresholds[SMART_ATTRIBUTE_COUNT];
    unsigned char reserved[149];
    unsigned char checksum;
} SMART_THRESHOLDS;

/* A command interface: open descriptor, command code, data buffer; 0 or -1. Data
 * commands fill 512 bytes; SMART_CMD_CHECK_POWER_MODE stores one byte. */
typedef int (*SMART_COMMAND_INTERFACE)(int fd, SMART_COMMAND cmd, char *data);

int TARVSmartctlATACommandInterface(int fd, SMART_COMMAND cmd, char *data);
int TARVSmartctlSATCommandInterface(int fd, SMART_COMMAND cmd, char *data);
int TARVSmartctlMarvellCommandInterface(int fd, SMART_COMMAND cmd, char *data);
int TARVSmartctlSASCommandInterface(int fd, SMART_COMMAND cmd, char *data);

/* The interface of a disk: 1 SAT, 2 SAS by controller kind, else Marvell or ATA. */
SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szDevPath);
/* The disk's controller kind: 0 for every disk on this platform (1 SAT, 2 SAS). */
int TARVDiskControllerKindGet(const char *szDevPath);
/* 1 when the disk hangs on the Marvell on-chip SATA driver, 0 when not, -1 unknown. */
int TARVDiskIsMvSOCDriver(const char *szDevPath);
/* 1 when the kernel reports the disk's state as running, else 0. */
int DiskDeviceIsRunning(const char *szDevPath);

int TARVSmartctlEnable(const char *szDevPath, int fd);
int SmartDataSectorRead(const char *szDevPath, int fd, SMART_VALUES *pValues);
/* Reads the values sector and, when pThresholds is not NULL, the thresholds sector. */
int SmartDataRead(const char *szDevPath, SMART_VALUES *pValues, SMART_THRESHOLDS *pThresholds);
/* Firmware revision (cbFirm > 8) and serial number (cbSerial > 20) of a disk. */
int SmartFirmAndSerialRead(const char *szDevPath, char *szFirm, int cbFirm, char *szSerial, int cbSerial);

int SmartAttr194TempGet(const SMART_VALUES *pValues);
int SmartAttr190TempGet(const SMART_VALUES *pValues);
/* szBuf holds at least 16 bytes. */
long long TARVSmartctlAttribRawValueParse(char *szBuf, const SMART_ATTRIBUTE *pAttr);
/* szBuf holds at least 24 bytes; szFormat is a raw-format name such as "raw64". */
long long TARVSmartctlAttribRawValueFormat(char *szBuf, const SMART_ATTRIBUTE *pAttr, const char *szFormat);
/* Degrees Celsius of a disk ("/dev/sda"), -1 when it cannot be read. */
int TARVDiskTemperatureGet(const char *szDevPath);

/* szDst holds at least length + 1 bytes. */
void SmartIdentifyStringCopy(char *szDst, const char *src, int length);
void SmartWordByteSwap(unsigned short *pWord);
unsigned char SmartSectorChecksum(const void *pSector);
int SmartIsBigEndian(void);

#ifdef __cplusplus
}
#endif

#endif
