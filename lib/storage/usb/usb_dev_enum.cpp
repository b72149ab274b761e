/*
 * Lists the names of attached devices of the requested kinds from a device table and returns their
 * count. The same pass measures and fills: with a null buffer it just adds up the bytes needed, so
 * a caller can ask for the size first and call again with the memory. Disks are listed only if
 * their device node opens.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/usb.h"

namespace {

bool StartsWith(std::string_view s, const char *prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// The device node opens: a disk that was unplugged still listed is passed over.
bool NodeOpens(std::string_view name)
{
    std::string path = "/dev/";
    path.append(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

}  // namespace

int TARVUSBDevEnum(int kindMask, void *pBuf, int cbBuf, int *pcbNeeded)
{
    constexpr int kSelect = USB_DEV_KIND_DISK | USB_DEV_KIND_PRINTER | USB_DEV_KIND_IP | USB_DEV_KIND_ESATA;
    if (pcbNeeded == nullptr || (kindMask & kSelect) == 0 || (pBuf == nullptr && cbBuf > 0) || cbBuf < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pcbNeeded = 0;
    return tarv::OrOutOfMemory(-1, [&] {
        const bool esata = (kindMask & USB_DEV_KIND_ESATA) != 0;
        // The eSATA bit chooses the table, and one call reads one table. A table that cannot be
        // opened counts as an empty list.
        tarv::FilePtr fp = tarv::file::OpenTable(esata ? SATA_DEV_TAB : USB_DEV_TAB);
        if (!fp)
            return 0;
        auto *base = static_cast<char *>(pBuf);
        char *end = base != nullptr ? base + cbBuf : nullptr;
        int count = 0;
        long long needed = 0;
        tarv::file::LineReader reader(fp.get());
        std::string_view line;
        while (reader.Next(line)) {
            // Without a separator find_first_of gives npos, and the whole line is the name.
            const std::string_view name = line.substr(0, line.find_first_of(" =\t\n"));
            if (name.size() < 2)
                continue;
            const bool ip = StartsWith(name, "ip");
            if (ip && !(kindMask & USB_DEV_KIND_IP))
                continue;
            const bool sd = StartsWith(name, "sd");
            const bool usbDisk = (sd || StartsWith(name, "usb")) && (kindMask & USB_DEV_KIND_DISK);
            const bool sataDisk = sd && esata;
            if ((usbDisk || sataDisk) && !NodeOpens(name))
                continue;
            const bool printer = StartsWith(name, "lp") && (kindMask & USB_DEV_KIND_PRINTER);
            if (!printer && !(ip && (kindMask & USB_DEV_KIND_IP)) && !usbDisk && !sataDisk)
                continue;
            // An entry costs its text, a NUL and one pointer: "sda" takes 3 + 1 + 8 = 12 bytes
            // with 64-bit pointers.
            needed += static_cast<long long>(name.size() + 1 + sizeof(char *));
            if (needed > INT32_MAX) {
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                return -1;
            }
            *pcbNeeded = static_cast<int>(needed);
            if (base != nullptr) {
                // Checked before anything is written, so the pointers growing from the front
                // cannot meet the names growing from the back. On this failure *pcbNeeded covers
                // the entries up to this one, not the whole table.
                if (needed > cbBuf) {
                    TARV_LOG(LOG_ERR, "not enough memory");
                    TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                    return -1;
                }
                // In a 100-byte buffer "sda" goes to offset 96 and "sdb" to 92, while their
                // pointers take offsets 0 and 8.
                end -= name.size() + 1;
                memcpy(end, name.data(), name.size());
                end[name.size()] = '\0';
                char *slot = end;
                // Copied bytewise because the caller's buffer need not be aligned for pointers.
                memcpy(base + static_cast<size_t>(count) * sizeof(char *), &slot, sizeof(slot));
            }
            ++count;
        }
        if (reader.Failed()) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        return count;
    });
}
