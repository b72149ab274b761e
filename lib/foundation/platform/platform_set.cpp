/*
 * Installs the table of platform calls that the library goes through, g_tarvPlatform. A caller's
 * table may be partial: each null entry is filled from the default table, and a null table brings
 * back all the defaults. The new table is put together in a local copy first and then assigned in
 * one statement. Calls do not add up: an entry left null goes back to the default, even if an
 * earlier call had replaced it.
 */
#include "platform_internal.h"

namespace {

// The slot, the given pointer and the fallback must have exactly the same type, so a line below
// that pairs two entries of different signatures does not compile.
template <typename Fn>
void Take(Fn &slot, Fn given, Fn fallback)
{
    slot = given != nullptr ? given : fallback;
}

}  // namespace

void TARVPlatformSet(const TARV_PLATFORM *platform)
{
    const TARV_PLATFORM *def = TARVPlatformDefaultGet();
    if (platform == nullptr) {
        g_tarvPlatform = *def;
        return;
    }
    // Only the Take lines below fill this copy. An entry added to TARV_PLATFORM needs its own line
    // here, or a caller's function for it is never installed.
    TARV_PLATFORM next;
    Take(next.boardOpen, platform->boardOpen, def->boardOpen);
    Take(next.boardIoctl, platform->boardIoctl, def->boardIoctl);
    Take(next.diskIoctl, platform->diskIoctl, def->diskIoctl);
    Take(next.eboxGpioWrite, platform->eboxGpioWrite, def->eboxGpioWrite);
    Take(next.eboxGpioRead, platform->eboxGpioRead, def->eboxGpioRead);
    Take(next.fileStat, platform->fileStat, def->fileStat);
    Take(next.fileFStat, platform->fileFStat, def->fileFStat);
    Take(next.fileLStat, platform->fileLStat, def->fileLStat);
    Take(next.fileUtimensat, platform->fileUtimensat, def->fileUtimensat);
    Take(next.fileCrtimeSet, platform->fileCrtimeSet, def->fileCrtimeSet);
    Take(next.systemUname, platform->systemUname, def->systemUname);
    Take(next.mdOpen, platform->mdOpen, def->mdOpen);
    Take(next.mdArrayInfo, platform->mdArrayInfo, def->mdArrayInfo);
    Take(next.mdSize, platform->mdSize, def->mdSize);
    Take(next.mdStatus, platform->mdStatus, def->mdStatus);
    Take(next.mdSyncStatus, platform->mdSyncStatus, def->mdSyncStatus);
    Take(next.mdDeviceNumbers, platform->mdDeviceNumbers, def->mdDeviceNumbers);
    Take(next.timeZoneSet, platform->timeZoneSet, def->timeZoneSet);
    Take(next.mtdOpen, platform->mtdOpen, def->mtdOpen);
    Take(next.mtdLayoutGet, platform->mtdLayoutGet, def->mtdLayoutGet);
    Take(next.mtdFormat, platform->mtdFormat, def->mtdFormat);
    Take(next.mtdPartition, platform->mtdPartition, def->mtdPartition);
    Take(next.mtdInfoGet, platform->mtdInfoGet, def->mtdInfoGet);
    Take(next.netIfIoctl, platform->netIfIoctl, def->netIfIoctl);
    Take(next.fileDosAttrFcntl, platform->fileDosAttrFcntl, def->fileDosAttrFcntl);
    Take(next.fileDosAttrPathSet, platform->fileDosAttrPathSet, def->fileDosAttrPathSet);
    Take(next.xattrList, platform->xattrList, def->xattrList);
    Take(next.xattrGet, platform->xattrGet, def->xattrGet);
    Take(next.xattrSet, platform->xattrSet, def->xattrSet);
    Take(next.xattrForkStat, platform->xattrForkStat, def->xattrForkStat);
    Take(next.xattrForkOpen, platform->xattrForkOpen, def->xattrForkOpen);
    Take(next.fsStatfs, platform->fsStatfs, def->fsStatfs);
    Take(next.shareFolderCall, platform->shareFolderCall, def->shareFolderCall);
    Take(next.clockMonotonic, platform->clockMonotonic, def->clockMonotonic);
    Take(next.clockPause, platform->clockPause, def->clockPause);
    g_tarvPlatform = next;
}
