/*
 * Finds out whether a disk is attached through the Marvell SATA driver by reading the driver name
 * of its SCSI host in sysfs. Returns 1 for a match, 0 for none, and -1 for a bad path or when no
 * host entry is found.
 */
#include <glob.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/smartctl.h"

int TARVDiskIsMvSOCDriver(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Accepts a path or a bare name: "/dev/sda" and "sda" both give sda.
    const char *slash = strrchr(szDevPath, '/');
    const char *name = slash != nullptr ? slash + 1 : szDevPath;
    char pattern[4096];
    int n = snprintf(pattern, sizeof(pattern), "/sys/block/%s/device/../../scsi_host/host*/proc_name", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pattern)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    glob_t found;
    memset(&found, 0, sizeof(found));
    // The host number is not known beforehand, so a wildcard finds it. The struct was zeroed
    // above, so globfree is valid on this path too.
    if (glob(pattern, 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
        globfree(&found);
        TARV_LOG(LOG_ERR, "Can't get sata chip name from pattern %s", pattern);
        return -1;
    }
    static const char kMarvell[] = "mvSata\n";
    int result = 0;
    // Stops at the first match. Files that cannot be opened or read are skipped, so they alone
    // give 0, not -1.
    for (size_t i = 0; i < found.gl_pathc && result == 0; ++i) {
        std::unique_ptr<FILE, int (*)(FILE *)> fp(fopen(found.gl_pathv[i], "re"), fclose);
        if (!fp) {
            TARV_LOG(LOG_ERR, "can't open %s", found.gl_pathv[i]);
            continue;
        }
        char line[16];
        if (fgets(line, sizeof(line), fp.get()) == nullptr)
            continue;
        // The newline in the constant rules out longer names: "mvSata2" differs where the newline
        // is expected.
        if (strncmp(line, kMarvell, strlen(line)) == 0)
            result = 1;
    }
    globfree(&found);
    return result;
}
