/*
 * Turns a disk path into container, unit, position and partition number. The port class picks the
 * container and decides how the letters after "sd" are read. The result is built in a local record
 * and copied out last, so a failed call leaves the caller's record as it was.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/ebox.h"
#include "tarv/error.h"

namespace {

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// Counts from 1, so 'a' is 1 and 'z' is 26; 0 stands for no letter.
int LetterNumber(char c) { return IsLetter(c) ? c - 'a' + 1 : 0; }

}  // namespace

int TARVDiskPathParse(const char *szPath, DISK_LOCATION *pLocation)
{
    if (szPath == nullptr || pLocation == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const DISK_PORT_TYPE type = TARVExternalDiskPortCheck(szPath);
    if (type == DISK_PORT_ERROR) {
        TARV_LOG(LOG_ERR, "bad paramters: unknown device, disk path: %s", szPath);
        return -1;
    }
    const char *name = strncmp(szPath, "/dev/", 5) == 0 ? szPath + 5 : szPath;
    char disk[32];
    const int partNo = TARVDiskPartitionNumGet(name, disk, sizeof(disk));
    if (partNo < 0)
        return -1;
    const char *letters = strncmp(name, "sd", 2) == 0 ? name + 2 : name;

    DISK_LOCATION loc{};
    loc.partNo = partNo;
    // Boot and iSCSI devices, among others, have no container of their own and end up as internal.
    if (DiskPortContainerGet(type, &loc.container) != 0) {
        TARV_LOG(LOG_ERR, "Unknown diskType");
        loc.container = DISK_CONTAINER_INTERNAL;
    }
    // In "sdga" the first letter gives unit 7 and the second marks a disk inside the unit; plain
    // "sdc" gives 3 for both unit and position.
    if (type == DISK_PORT_EUNIT) {
        loc.unitLetter = LetterNumber(letters[0]);
        if (IsLetter(letters[1])) {
            // Two letters: the place of the disk in its unit's list.
            char unit[32];
            char path[sizeof(disk) + 5];
            snprintf(path, sizeof(path), "/dev/%s", disk);
            loc.position = 1 + TARVEBoxDiskUnitNameGet(path, unit, sizeof(unit));
        } else {
            loc.position = loc.unitLetter;
        }
    } else {
        loc.position = LetterNumber(letters[0]);
        loc.unitLetter = 0;
    }
    *pLocation = loc;
    return 0;
}
