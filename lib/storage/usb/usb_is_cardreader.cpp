/*
 * Tells whether a disk is a card reader from a flag in sysfs or, where that flag does not exist,
 * from the device path recorded in a file. Errors and running out of memory answer 0, the same as
 * "no".
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/usb.h"

int TARVUSBIsCardreader(const char *szDiskName)
{
    if (szDiskName == nullptr)
        return 0;
    return tarv::OrOutOfMemory(0, [&] {
        const std::string device = std::string("/sys/block/") + szDiskName + "/device";
        const std::string flag = device + "/tarv_cardreader";
        struct stat st;
        // An existing flag decides alone: if it cannot be opened or does not begin with '1', the
        // recorded path is not consulted.
        if (stat(flag.c_str(), &st) == 0) {
            tarv::FilePtr fp(fopen(flag.c_str(), "re"));
            if (!fp) {
                TARV_LOG(LOG_ERR, "Failed to open %s: %s", flag.c_str(), strerror(errno));
                return 0;
            }
            return fgetc(fp.get()) == '1' ? 1 : 0;
        }
        // Else the hot-plug handling names the card reader's device by its sysfs path.
        char real[PATH_MAX];
        // The prefix must be present because the comparison below skips its four characters:
        // "/sys/devices/x" is compared as "/devices/x".
        if (realpath(device.c_str(), real) == nullptr || strncmp(real, "/sys", 4) != 0)
            return 0;
        tarv::FilePtr fp = tarv::file::OpenTable(USB_CARDREADER_FILE);
        if (!fp)
            return 0;
        tarv::file::LineReader reader(fp.get());
        std::string line;
        // Just the first line of the file is compared.
        if (!reader.Next(line))
            return 0;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line == real + 4 ? 1 : 0;
    });
}
