/*
 * Sorts a device name into its port class. Boot and iSCSI devices are known by prefix; for "sd"
 * names the third letter becomes a bit that is tested against four masks from the defaults file.
 * The masks are process-wide and loaded on first need. A hit in the eSATA mask is then checked
 * against the disks listed by the expansion units.
 */
#include <syslog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/conf.h"
#include "tarv/file.h"

namespace {

// The port masks of the factory defaults, read again while the USB mask stays zero.
uint64_t g_usbMask, g_esataMask, g_internalMask, g_cacheMask;

// Values are hexadecimal: "5" sets bits 0 and 2, which stand for "sda" and "sdc".
uint64_t ReadMask(const char *key, bool &present)
{
    char value[64] = {};
    present = TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, key, value, sizeof(value), 0) > 0;
    return present ? strtoull(value, nullptr, 16) : 0;
}

bool LoadMasks()
{
    bool present;
    uint64_t usb = ReadMask(DISK_PORT_CFG_USB, present);
    if (!present) {
        TARV_LOG(LOG_ERR, "Get %s key from %s Error", DISK_PORT_CFG_USB,
                 TLIB_INFO_DEFAULTS_CONF);
        return false;
    }
    g_usbMask = usb;
    // Only the USB key is required; another missing key gives mask 0, and no letter then falls in
    // that class.
    g_esataMask = ReadMask(DISK_PORT_CFG_ESATA, present);
    g_internalMask = ReadMask(DISK_PORT_CFG_INTERNAL, present);
    g_cacheMask = ReadMask(DISK_PORT_CFG_CACHE, present);
    return true;
}

}  // namespace

DISK_PORT_TYPE TARVExternalDiskPortCheck(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        TARV_LOG(LOG_ERR, "device path should not be NULL");
        return DISK_PORT_ERROR;
    }
    char disk[32];
    if (TARVDiskPartitionNumRemove(szDevPath, disk, sizeof(disk)) != 0)
        return DISK_PORT_ERROR;
    const char *name = disk;
    // Skips "/dev" and the slash after it, so "/dev/sdb" becomes "sdb"; a bare "/dev" leaves an
    // empty name.
    if (const char *dev = strstr(disk, "/dev"); dev != nullptr) {
        name = dev + 4;
        if (*name != '\0')
            ++name;
    }

    // Answered before the masks are needed, so the boot device is recognised even when the
    // defaults file cannot be read; iSCSI names are not.
    if (strncmp(name, "tarvboot", 8) == 0)
        return DISK_PORT_BOOT;
    if (g_usbMask == 0 && !LoadMasks())
        return DISK_PORT_ERROR;
    if (strncmp(name, "isd", 3) == 0)
        return DISK_PORT_ISCSI;
    // Only a letter can stand for a port bit: "sd" alone or "sdA" names no port.
    if (strncmp(name, "sd", 2) != 0 || name[2] < 'a' || name[2] > 'z') {
        TARV_LOG(LOG_DEBUG, "expected sdx or /dev/sdx, not %s, not match any port type",
                 name);
        return DISK_PORT_ERROR;
    }

    const uint64_t bit = uint64_t{1} << (name[2] - 'a');
    // Letters behind a unit share its port: "sdga" and "sdgb" both test bit 6, for 'g'. The units
    // are listed without opening their disks, and if that listing fails the port counts as plain
    // eSATA.
    if (g_esataMask & bit) {
        char units[1024];
        if (TARVExternalDiskPortEnumEunit(0, units, sizeof(units)) == 0 && strstr(units, name) != nullptr)
            return DISK_PORT_EUNIT;
        return DISK_PORT_ESATA;
    }
    if (g_internalMask & bit)
        return DISK_PORT_INTERNAL;
    if (g_usbMask & bit)
        return DISK_PORT_USB;
    if (g_cacheMask & bit)
        return DISK_PORT_CACHE;
    return DISK_PORT_OTHER;
}
