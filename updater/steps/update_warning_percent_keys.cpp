#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>
#include <strings.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "updater/config_steps.h"

namespace {

constexpr int kValueSize = 32;

// Build 3767 gave the external-disk warning thresholds new places: the USB value moves
// to the eSATA key, the SD-card value to the USB key, the eSATA value to the SD-card key.
struct RotationGroup {
    const char *usb;
    const char *sdcard;
    const char *esata;
    // Set in the same rewrite as the moved values. The step runs again for the same
    // system (after a normal update and on the next start-up), and a second rotation
    // would scramble the values once more; this key tells a rotated file from an old one.
    const char *done;
};

constexpr RotationGroup kGroups[] = {
    {"usb_disk_warning_percent", "sdcard_warning_percent", "esata_disk_warning_percent",
     "disk_warning_percent_rotated"},
    {"usb_partition_warning_percent", "sdcard_partition_warning_percent", "esata_partition_warning_percent",
     "partition_warning_percent_rotated"},
};

bool ReadKey(const char *key, char (&value)[kValueSize])
{
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, value, kValueSize, 0) > 0)
        return true;
    TARV_LOG(LOG_ERR, "Failed to get key %s from file %s.", key, TLIB_INFO_CONF);
    return false;
}

bool Rotated(const RotationGroup &g)
{
    char value[kValueSize] = {0};
    return TLIBCFileGetKeyValue(TLIB_INFO_CONF, g.done, value, sizeof(value), 0) > 0 &&
           strcasecmp(value, "yes") == 0;
}

// All three values are read before anything is written, and all three are written in one
// rewrite of the file: a group is moved whole or not at all.
bool Rotate(const RotationGroup &g)
{
    if (Rotated(g))
        return true;
    char usb[kValueSize] = {0}, sdcard[kValueSize] = {0}, esata[kValueSize] = {0};
    if (!ReadKey(g.usb, usb) || !ReadKey(g.sdcard, sdcard) || !ReadKey(g.esata, esata))
        return false;

    TLIBSZHASH *set = TLIBCSzHashAlloc(8);
    bool ok = set != nullptr && TLIBCSzHashSetValue(&set, g.usb, sdcard) >= 0 &&
              TLIBCSzHashSetValue(&set, g.sdcard, esata) >= 0 && TLIBCSzHashSetValue(&set, g.esata, usb) >= 0 &&
              TLIBCSzHashSetValue(&set, g.done, "yes") >= 0 &&
              TLIBCFileSetKeys(TLIB_INFO_CONF, set, nullptr, TLIB_INFO_LINE_FORMAT) >= 0;
    if (set != nullptr)
        TLIBCSzHashFree(set);
    if (!ok)
        TARV_LOG(LOG_ERR, "Failed to Set key %s to file %s.", g.usb, TLIB_INFO_CONF);
    return ok;
}

}  // namespace

int UpdateWarningPercentKeys(void)
{
    for (const RotationGroup &g : kGroups)
        if (!Rotate(g))
            return -1;
    return 0;
}
