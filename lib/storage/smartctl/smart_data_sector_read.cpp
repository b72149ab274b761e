/*
 * Reads the values sector straight into the caller's struct through the disk's command interface,
 * then brings its 16-bit words into host order. SAS disks get -1 here.
 */
#include <cstddef>

#include "tarv/smartctl.h"

namespace {

// Works on a copy, so a struct field can be swapped without taking its address.
unsigned short Swapped(unsigned short word)
{
    SmartWordByteSwap(&word);
    return word;
}

}  // namespace

int SmartDataSectorRead(const char *szDevPath, int fd, SMART_VALUES *pValues)
{
    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    if (iface == TARVSmartctlSASCommandInterface)
        return -1;
    if (iface(fd, SMART_CMD_READ_VALUES, reinterpret_cast<char *>(pValues)) != 0)
        return -1;
    // The disk stores its words little-endian.
    if (SmartIsBigEndian()) {
        // Only 16-bit words need this; single bytes read the same on either host. Bytes 10 00 read
        // as 0x1000 on a big-endian host become 0x0010.
        pValues->revision = Swapped(pValues->revision);
        pValues->offlineCollectionTime = Swapped(pValues->offlineCollectionTime);
        pValues->smartCapability = Swapped(pValues->smartCapability);
        for (SMART_ATTRIBUTE &attr : pValues->attributes)
            attr.flags = Swapped(attr.flags);
    }
    return 0;
}

// The sector lands on these structs as raw bytes, so padding or a moved field would make later
// fields read the wrong data. These checks stop the build instead.
static_assert(sizeof(SMART_ATTRIBUTE) == 12, "attribute entries are 12 bytes on the disk");
static_assert(sizeof(SMART_VALUES) == SMART_SECTOR_SIZE, "the values sector is one sector");
static_assert(sizeof(SMART_THRESHOLDS) == SMART_SECTOR_SIZE, "the thresholds sector is one sector");
static_assert(offsetof(SMART_VALUES, offlineCollectionTime) == 364 && offsetof(SMART_VALUES, smartCapability) == 368 &&
                  offsetof(SMART_VALUES, checksum) == 511,
              "the values sector keeps the disk's field offsets");
