// Steps shared by the mounted-volume functions.
#ifndef TARV_LIB_VOLUME_INTERNAL_H
#define TARV_LIB_VOLUME_INTERNAL_H

#include "tarv/volume.h"

namespace tarv::volume {

// The first n components of an absolute path ("/volumeUSB1/usbshare1-2" for n 2) into
// buf, which must hold the whole path; 0, or -1 with 0x0D00 when the path has fewer.
int VolumeMountPathPrefixGet(const char *path, int n, char *buf, int size);

// The record of a USB or eSATA volume mounted exactly at mountPath; 0, or -1 (0x0600 when
// it is not mounted there).
int VolumeMountVolInfoFromFSInfo(const char *mountPath, const VOLUME_NUM_INFO *numInfo, TARVVOLINFOLIST *out);

// Ascending volume number; the new head.
TARVVOLINFOLIST *VolInfoListSortByNumber(TARVVOLINFOLIST *list);

// A text into one of the record's 32-byte fields, cut to fit.
void CopyField(char (&field)[32], const char *text);

}  // namespace tarv::volume

#endif
