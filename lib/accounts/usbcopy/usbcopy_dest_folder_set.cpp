/*
 * Stores the destination share of a copy type, then signals whether a pending copy of that type
 * would fit there. Only the key write is done under the tarvinfo lock. Once it has succeeded the
 * result is 0, whatever becomes of the notice: the file of the pending copy is read once, and its
 * device and mount path entries decide whether sizes are compared.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_key_line.h"
#include "proc/tool.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "usbcopy/dest_folder_set.h"
#include "usbcopy/usbcopy_internal.h"

namespace {

// The notice asked for after a camera was detected (refused by USBCopyLedNotify).
constexpr int kCameraNotice = 40;

// The file of a pending copy lies in "/tmp": only a regular file of root's, not reached
// through a symbolic link, counts; anything else means no copy is pending.
std::string ApplyingFile()
{
    // O_NONBLOCK keeps the open from hanging on a FIFO. The checks use the open descriptor, so the
    // file checked is the file read.
    tarv::UniqueFd fd(open(TARV_USBCOPY_APPLYING_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0)
        return {};
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd.get(), chunk, sizeof chunk);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// The first value of key in the text, as the key=value reader gives it; empty when it is
// absent or longer than limit - 1 bytes.
std::string ValueOf(const std::string &text, const char *key, size_t limit)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (tarv::file::IsComment(line))
            continue;
        const tarv::file::KeyLine kl = tarv::file::SplitKeyLine(line);
        // A matching key without a value is passed over and the search goes on, whereas an
        // overlong value ends it with an empty result.
        if (kl.key != key || !kl.HasValue())
            continue;
        std::string value = kl.Value(line);
        return value.size() < limit ? value : std::string();
    }
    return {};
}

bool CameraDetected()
{
    tarv::proc::ToolSpec spec;
    spec.argv = {"/usr/tarv/bin/tarvusbcam", "--detect"};
    return tarv::proc::RunTool(spec).status == 0;
}

}  // namespace

namespace tarv::usbcopy {

int DestFolderSet(int type, const char *szName, const char *szPath)
{
    const tarv::usbcopy::TypeKeys *keys = tarv::usbcopy::KeysOf(type);
    if (keys == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const char *name = szName != nullptr ? szName : "";
        const std::string sharePath = szPath != nullptr ? szPath : "";

        if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_EX | LOCK_NB, 5) != 0) {
            TARV_LOG(LOG_ERR, "Failed to lock tarvinfo");
            return -1;
        }
        const int written = TLIBCFileSetKeyValue(TLIB_INFO_CONF, keys->dest, name, TLIB_INFO_LINE_FORMAT);
        // Unlocking comes before the result is checked, so a failed write does not leave the lock
        // held.
        TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
        if (written < 0)
            return -1;

        // With no destination there is nothing to measure, so the copy is reported as not fitting.
        if (name[0] == '\0') {
            USBCopyLedNotify(TARV_USBCOPY_LED_NOT_FITS);
            return 0;
        }
        const std::string applying = ApplyingFile();
        // No usable device entry means no copy of this type is pending; a camera is looked for
        // instead.
        if (ValueOf(applying, keys->dev, 64).empty()) {
            if (CameraDetected())
                USBCopyLedNotify(kCameraNotice);
            return 0;
        }
        const std::string mountPath = ValueOf(applying, keys->path, 4096);
        struct statfs dest, dev;
        // The destination is already saved, so sizes that can't be read only drop the notice.
        if (mountPath.empty() || statfs(sharePath.c_str(), &dest) != 0 || statfs(mountPath.c_str(), &dev) != 0)
            return 0;
        // Blocks reserved for root count as used, because f_bavail leaves them out. With 1000
        // blocks of 4096 bytes and 300 available, used is 700 * 4096 = 2867200. The casts widen
        // the operands before the multiplication.
        const uint64_t used = (static_cast<uint64_t>(dev.f_blocks) - static_cast<uint64_t>(dev.f_bavail)) *
                              static_cast<uint64_t>(dev.f_bsize);
        const uint64_t space = static_cast<uint64_t>(dest.f_bavail) * static_cast<uint64_t>(dest.f_bsize);
        // An exact match counts as not fitting, so the destination must have at least one byte to
        // spare.
        USBCopyLedNotify(used >= space ? TARV_USBCOPY_LED_NOT_FITS : TARV_USBCOPY_LED_FITS);
        return 0;
    });
}

}  // namespace tarv::usbcopy
