/* eSATA devices as the hot-plug handling records them in "/tmp/satatab". */
#ifndef TARV_SATA_H
#define TARV_SATA_H

#include "tarv/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when "/tmp/satatab" names a device (a first token of two or more characters), else 0;
 * a read error sets 0x0A00. */
int TARVSATADevEnum(void);
/* The first mounted volume of the eSATA disk (a name such as "sdf"): 0, also when it is not
 * mounted; -1 for bad arguments, a failed allocation or an unreadable mount table. */
int TARVSATAGetVolInfo(const char *szDiskName, DISK_VOL_INFO *pInfo);

#ifdef __cplusplus
}
#endif

#endif
