/*
 * Collects the disks of all expansion units into one string, each name followed by a blank.
 * HostEntries finds the host directories, each host's info file holds a device list, and
 * ListedNames splits it for EnumEunit to append. The result is 0 only when at least one name was
 * written and none was refused for lack of room.
 */
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/ebox.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace {

constexpr size_t kMaxName = 15;

// The disk names of one host's list "/dev/sdga,/dev/sdgb": read from the front up to the
// first item that is not "/dev/" and letters.
std::vector<std::string> ListedNames(const char *list)
{
    std::vector<std::string> names;
    const char *p = list;
    while (strncmp(p, "/dev/", 5) == 0) {
        const char *start = p + 5, *end = start;
        // The cast matters because isalpha is undefined for negative char values.
        while (isalpha(static_cast<unsigned char>(*end)))
            ++end;
        const size_t len = static_cast<size_t>(end - start);
        // In "/dev/sdga,/dev/sdg1" only "sdga" is taken: the '1' is neither a comma nor the end,
        // so the list stops there.
        if (len == 0 || len > kMaxName || (*end != ',' && *end != '\0'))
            break;
        names.emplace_back(start, len);
        if (*end == '\0')
            break;
        p = end + 1;
    }
    return names;
}

bool DeviceOpens(const std::string &name)
{
    // Opened for writing as well, so a device that allows only reading is left out when blCheck is
    // set.
    tarv::UniqueFd fd(open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC));
    return static_cast<bool>(fd);
}

std::vector<std::string> HostEntries()
{
    std::vector<std::string> hosts;
    struct dirent **entries = nullptr;
    // On failure scandir returns -1 and entries stays null, so the loop is skipped and the final
    // free does nothing. Otherwise each entry and the array itself must be freed here.
    int n = scandir(EBOX_SCSI_HOST_DIR, &entries, nullptr, alphasort);
    for (int i = 0; i < n; ++i) {
        if (fnmatch("host*", entries[i]->d_name, 0) == 0)
            hosts.emplace_back(entries[i]->d_name);
        free(entries[i]);
    }
    free(entries);
    return hosts;
}

int EnumEunit(int blCheck, char *szBuf, int cbBuf)
{
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    // Offset of the terminating NUL. With a 10-byte buffer "sdga " moves it to 5, and a second
    // four-letter name would need 5 + 4 + 2 = 11 bytes, so the call fails.
    size_t len = 0;
    bool any = false;
    for (const std::string &host : HostEntries()) {
        const std::string info = EBOX_SCSI_HOST_DIR + host + "/" + EBOX_INFO_FILE;
        char list[256];
        // A host without a device list is passed over; the others still count.
        if (TLIBCFileGetKeyValue(info.c_str(), DISK_EUNIT_DEVICE_LIST_KEY, list, sizeof(list), 0) <= 0)
            continue;
        for (const std::string &name : ListedNames(list)) {
            if (blCheck && !DeviceOpens(name))
                continue;
            // Room for the name, its blank and the NUL: a cut name would match other disks.
            if (len + name.size() + 2 > static_cast<size_t>(cbBuf)) {
                TLIBC_ERR_SET(DISK_ERR_BAD_FORM);
                return -1;
            }
            memcpy(szBuf + len, name.data(), name.size());
            len += name.size();
            szBuf[len++] = ' ';
            szBuf[len] = '\0';
            any = true;
        }
    }
    return any ? 0 : -1;
}

}  // namespace

int TARVExternalDiskPortEnumEunit(int blCheck, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        return EnumEunit(blCheck, szBuf, cbBuf);
    });
}
