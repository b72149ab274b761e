/*
 * Prepares the run's patch items for a flash update by matching each with its FIS record and its
 * file in the patch directory. The erase block size is read first, because all block counts depend
 * on it. An item with a new image gets that image's length and block balance; one without a file,
 * or whose boot loader is unchanged, gets the record's values from UPDTInitPatchItem. A negative
 * balance is no error here: UPDTMSysDoPatch answers it by re-partitioning.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "common/shell_quote.h"
#include "flash_internal.h"
#include "updater/config_update.h"

namespace {

// Whether the boot loader's image differs from what "/dev/mtd0" holds. The image is
// padded with 0xFF to the device's length in a private temporary file (mkstemp), which
// is removed on every path; a checksum that cannot be computed counts as unchanged.
bool RedBootNeedsUpdate(const std::string &image)
{
    // UPDTFileCksumGet writes up to 15 characters and a NUL into each of these.
    char devSum[16], devLen[16];
    const bool haveDev = UPDTFileCksumGet(UPDT_MSYS_DEVICE, devSum, devLen) == 0;

    // mkstemp writes the final name into this array, so it cannot be a constant string.
    char tmp[] = "/tmp/imgbuffXXXXXX";
    tarv::UniqueFd fd(mkstemp(tmp));
    if (!fd) {
        TARV_LOG(LOG_ERR, "fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d",
                 image.c_str(), -1);
        // A copy that cannot be prepared counts as changed, so the image is written; only a failed
        // checksum counts as unchanged.
        return true;
    }
    struct Remove {
        const char *path;
        ~Remove() { unlink(path); }
    } remove{tmp};

    // cp fills the existing file in place, so the descriptor opened above still refers to it and
    // can be used to measure and pad it.
    const std::string cmd = "/bin/cp " + tarv::ShellQuote(image) + " " + tarv::ShellQuote(tmp);
    const int rc = UPDTExecute(cmd.c_str());
    struct mtd_info_user info = {};
    if (rc != 0 || TARVMTDGetDeviceInfo(UPDT_MSYS_DEVICE, &info, sizeof(info)) != 0) {
        TARV_LOG(LOG_ERR, "fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d",
                 image.c_str(), rc == 0 ? -1 : rc);
        return true;
    }
    // The seek gives the image's length and also leaves the position at the end, where the padding
    // has to go.
    const off_t have = lseek(fd.get(), 0, SEEK_END);
    if (have < 0)
        return true;
    // The device's checksum covers its whole length, so a shorter image could not match without
    // padding. An image of 0x30000 bytes for a device of 0x40000 gets 0x10000 bytes of 0xFF, the
    // value of erased flash. A longer image is left as it is, and its length then differs.
    if (static_cast<uint64_t>(have) < info.size) {
        const std::vector<unsigned char> pad(static_cast<size_t>(info.size - static_cast<uint64_t>(have)), 0xFF);
        if (!tarv::WriteAll(fd.get(), pad.data(), pad.size()))
            return true;
    }
    char imgSum[16], imgLen[16];
    const bool haveImg = UPDTFileCksumGet(tmp, imgSum, imgLen) == 0;
    return haveDev && haveImg && (strcmp(devSum, imgSum) != 0 || strcmp(devLen, imgLen) != 0);
}

}  // namespace

int UPDTInitPatchInfo(UPDT_RUN *run, const UPDT_FIS_ENTRY *fis, int count)
{
    if (run == nullptr || fis == nullptr || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    struct mtd_info_user info = {};
    // The erase size of this one device is used for every partition.
    const char *dirDevice = SzUPDTGetDeviceByName(run, "FIS Directory");
    if (dirDevice == nullptr || TARVMTDGetDeviceInfo(dirDevice, &info, sizeof(info)) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to get device info", __func__, __LINE__);
        return -1;
    }
    run->eraseBlockSize = info.erasesize;
    if (run->eraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): gEraseBlockSize == 0", __func__, __LINE__);
        return -1;
    }
    const uint32_t erase = run->eraseBlockSize;

    const int dirIdx = GetIdxByName("FIS Directory", fis, count);
    const int bootIdx = GetIdxByName("RedBoot", fis, count);
    if (dirIdx < 0 || bootIdx < 0) {
        syslog(LOG_ERR, "%s(%d): flashsize == 0", __func__, __LINE__);
        return -1;
    }
    const uint64_t dirBase = fis[dirIdx].flashBase, dirSize = fis[dirIdx].size, bootBase = fis[bootIdx].flashBase;
    // The directory must lie above the boot loader, or the unsigned subtraction would wrap around.
    if (dirBase <= bootBase || dirSize == 0 || dirBase + dirSize - bootBase == 0) {
        syslog(LOG_ERR, "%s(%d): ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", __func__, __LINE__,
               static_cast<unsigned long>(dirBase), static_cast<unsigned long>(bootBase),
               static_cast<unsigned long>(dirSize));
        syslog(LOG_ERR, "%s(%d): flashsize == 0", __func__, __LINE__);
        return -1;
    }
    // The flash runs from the start of RedBoot to the end of the FIS directory: bases 0x50000000
    // and 0x503F0000 with a directory of 0x10000 bytes give 0x400000.
    const uint64_t flashSize = dirBase + dirSize - bootBase;
    syslog(LOG_INFO, "flashsize = 0x%08X, eraseblock = 0x%08X", static_cast<unsigned>(flashSize), erase);

    uint64_t total = 0;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        UPDT_PATCH_INFO &item = run->patchInfo[i];
        // Items and FIS records need not be in the same order, so each item is matched by name.
        const int idx = GetIdxByName(item.szItemName, fis, count);
        if (idx < 0) {
            syslog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", __func__, __LINE__, i, item.szItemName);
            return -1;
        }
        const UPDT_FIS_ENTRY &entry = fis[idx];
        const std::string path = updt::flash::PatchFile(*run, item.szFileName);
        const std::optional<uint64_t> length = updt::flash::FileLength(path);
        // A missing file is logged but does not fail the preparation: the item describes the
        // present content and is marked as not to be written.
        if (!length) {
            syslog(LOG_ERR, "%s(%d): file [%s] not included in the patch package ", __func__, __LINE__,
                   item.szFileName);
            if (UPDTInitPatchItem(run, &item, &entry) != 0)
                return -1;
            continue;
        }
        // The name is tested first, so the costly comparison through a temporary file runs only
        // for the boot loader's image.
        if (strcmp(item.szFileName, UPDT_REDBOOT_IMAGE) == 0 && !RedBootNeedsUpdate(path)) {
            syslog(LOG_INFO, "Skipping %s due to the checksum matches", item.szFileName);
            if (UPDTInitPatchItem(run, &item, &entry) != 0)
                return -1;
            continue;
        }
        const uint64_t blocks = updt::flash::Units(*length, erase);
        item.dataSize = static_cast<uint32_t>(*length);
        item.partitionSize = entry.size;
        // Signed arithmetic lets an image larger than its partition show as a negative balance: a
        // partition of 3 blocks and an image of 4 give -1.
        item.balance = static_cast<int32_t>(static_cast<int64_t>(entry.size / erase) - static_cast<int64_t>(blocks));
        item.flashStart = entry.flashBase;
        item.blockDelta = 0;
        item.present = 1;
        total += blocks;
        syslog(LOG_INFO,
               "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] balance[%d] "
               "fneedupdate[%d]",
               item.szItemName, item.szFileName, item.flashStart, item.partitionSize,
               static_cast<unsigned long>(*length), static_cast<int>(blocks), item.balance, item.present);
    }
    // Moving blocks between partitions can cure a negative balance, but not new images that
    // together need more blocks than the whole flash has.
    if (total > flashSize / erase) {
        syslog(LOG_ERR, "%s(%d): the binary size exceeds flash size limit(total = %d)", __func__, __LINE__,
               static_cast<int>(total));
        return -1;
    }
    return 0;
}
