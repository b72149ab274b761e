/*
 * Flashes the board's BIOS from the image when the image's ROM id is higher than the board's. The
 * running kernel decides which tool and module are used; the module is linked under the name the
 * tool expects before the tool is first run, to query both ids and then to flash. The image, the
 * tool and the links are named without a directory, so the caller must already be in the directory
 * that holds them. The result is 1 after a flash, 0 when none is needed and -1 on failure.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/log.h"
#include "proc/run.h"
#include "tarv/platform.h"
#include "updater/updater.h"

namespace {

constexpr char kBiosImage[] = "bios.ROM";
constexpr char kModuleLink[] = "amifldrv_mod.o";
constexpr char kOtherModule64[] = "amifldrv_mod64.o";
constexpr char kSystemModule[] = "/lib/modules/amifldrv_mod.o";
constexpr char kIdPrefix[] = "1AAAA";
constexpr char kBoardIdLine[] = "ROM ID of current system";
constexpr char kImageIdLine[] = "ROM ID in file";

constexpr int kFlashRuns = 3;
constexpr size_t kLineSize = 4096;
constexpr size_t kMaxOutput = 1 << 20;
// The tool is the board vendor's; these bounds only keep a hung tool from hanging the
// update. A flash normally takes about a minute.
constexpr int kQueryTimeoutMs = 2 * 60 * 1000;
// This bounds a single run; with kFlashRuns attempts a tool that hangs each time holds the update
// for about an hour.
constexpr int kFlashTimeoutMs = 20 * 60 * 1000;

bool AllExist(std::initializer_list<const char *> files)
{
    for (const char *f : files)
        if (access(f, F_OK) != 0) {
            TARV_LOG(LOG_ERR, "Bios upgrade needed file is not exist");
            return false;
        }
    return true;
}

// A missing file counts as removed. Both callers go on to symlink(), which fails on a name that
// exists, so a link left by an earlier run has to go first.
bool RemoveIfThere(const char *path) { return unlink(path) == 0 || errno == ENOENT; }

// The tool and its kernel module for the running kernel.
bool ChooseToolAndModule(const utsname &names, const char *&tool, const char *&module)
{
    // The 32-bit pair is chosen by machine name alone; the kernel release is not looked at.
    if (strstr(names.machine, "x86_64") == nullptr) {
        tool = "afulnx_32";
        module = "amifldrv_mod32.o";
        return AllExist({kBiosImage, module, tool});
    }
    TARV_LOG(LOG_ERR, "Kernel Version: %s\n", names.release);
    tool = "afulnx_64";
    if (strstr(names.release, "2.6.32") != nullptr) {
        module = "amifldrv_mod64_2_6_32.o";
        return AllExist({kBiosImage, module, tool});
    }
    if (strstr(names.release, "3.2.11") != nullptr) {
        module = "amifldrv_mod64_3_2_11.o";
        return AllExist({kBiosImage, module, tool});
    }
    if (!AllExist({kBiosImage, tool}))
        return false;
    module = kOtherModule64;
    // The module built for the installed kernel wins over the one the patch carries.
    if (access(kSystemModule, F_OK) == 0) {
        // A module the patch carries under this name is deleted to make way for the link. The
        // fixed name linked later then points to this link, and through it to the system's module.
        if (!RemoveIfThere(kOtherModule64) || symlink(kSystemModule, kOtherModule64) != 0) {
            TARV_LOG(LOG_ERR, "fail to link bios module");
            return false;
        }
    } else if (access(kOtherModule64, F_OK) != 0) {
        TARV_LOG(LOG_ERR, "Bios upgrade needed kernel module is not exist");
        return false;
    }
    return true;
}

// Splits the output the way a 4096-byte line reader sees it, newlines dropped.
std::vector<std::string> Lines(const std::string &out)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        size_t len = (end == std::string::npos ? out.size() : end + 1) - pos;
        // One byte is left for the terminator, as fgets does. A line of 5000 bytes with its
        // newline comes out as a piece of 4095 bytes and one of 904, so a marker that straddles
        // the cut is not found.
        if (len > kLineSize - 1)
            len = kLineSize - 1;
        std::string line = out.substr(pos, len);
        pos += len;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Runs the tool with args and reads the id from the first line that holds marker;
// which is "old" (the board) or "new" (the image) for the log lines.
bool ReadRomId(const char *tool, const std::vector<std::string> &args, const char *marker, const char *which,
               long long &id)
{
    std::vector<std::string> argv = {std::string("./") + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    const tarv::proc::RunResult run = tarv::proc::RunForOutput(argv, kMaxOutput, kQueryTimeoutMs);
    const std::string &out = run.out;
    // Only the way the run ended is tested here, not the exit status; whether the query worked is
    // judged by the output below.
    if (run.end != tarv::proc::RunEnd::kExited) {
        TARV_LOG(LOG_ERR, "failed to get %s BIOS version", which);
        return false;
    }
    // Kept for the log when no line holds the marker, since the tool's last line is the likeliest
    // to say why.
    std::string last;
    for (const std::string &line : Lines(out)) {
        last = line;
        if (line.find(marker) == std::string::npos)
            continue;
        size_t at = line.find(kIdPrefix);
        if (at == std::string::npos) {
            TARV_LOG(LOG_ERR, "can't get %s bios version, no prefix %s in %s", which,
                     kIdPrefix, line.c_str());
            return false;
        }
        // The number starts right after the prefix, is read as decimal despite leading zeros, and
        // ends at the first character that is not a digit: "1AAAA0123" gives 123. With no digits
        // after the prefix the id is 0.
        id = strtoll(line.c_str() + at + strlen(kIdPrefix), nullptr, 10);
        return true;
    }
    TARV_LOG(LOG_ERR, "failed to get %s BIOS version, last message from %s: %s", which,
             tool, last.c_str());
    return false;
}

bool Flash(const char *tool)
{
    const std::vector<std::string> argv = {std::string("./") + tool, kBiosImage, "/p", "/b", "/n", "/c", "/x", "/Q"};
    // A failed run is simply started again, and the first success ends the loop.
    for (int run = 0; run < kFlashRuns; ++run) {
        if (tarv::proc::RunForOutput(argv, 0, kFlashTimeoutMs).Succeeded())
            return true;
    }
    return false;
}

}  // namespace

int UPDTBiosUpgrade(void)
{
    // The flash tool reaches the ROM through the memory device.
    if (mknod("/dev/mem", S_IFCHR | 0640, makedev(1, 1)) != 0 && errno != EEXIST) {
        TARV_LOG(LOG_ERR, "fail to mknod /dev/mem, errno=%d", errno);
        return -1;
    }

    struct utsname names;
    memset(&names, 0, sizeof(names));
    if (TARVPlatformGet()->systemUname(&names) != 0) {
        TARV_LOG(LOG_ERR, "fail to get architecture type");
        return -1;
    }

    const char *tool = nullptr;
    const char *module = nullptr;
    if (!ChooseToolAndModule(names, tool, module))
        return -1;

    // The tool loads its module under one fixed name.
    if (!RemoveIfThere(kModuleLink) || symlink(module, kModuleLink) != 0) {
        TARV_LOG(LOG_ERR, "fail to rename bios module");
        return -1;
    }

    long long boardId = 0;
    long long imageId = 0;
    if (!ReadRomId(tool, {"/s"}, kBoardIdLine, "old", boardId))
        return -1;
    if (!ReadRomId(tool, {kBiosImage, "/u"}, kImageIdLine, "new", imageId))
        return -1;
    // Equal ids are enough to skip the flash, so an image is not written over the same version.
    if (boardId >= imageId)
        return 0;

    if (Flash(tool)) {
        TARV_LOG(LOG_ERR, "BIOS upgrade finished!");
        return 1;
    }
    TARV_LOG(LOG_ERR, "fail execute %s %s", tool, kBiosImage);
    return -1;
}
