// The element printers of the space map and its history copies.
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "space/space_internal.h"
#include "tarv/disk.h"
#include "tarv/partition.h"
#include "tarv/smartctl.h"

namespace tarv::space {
namespace {

// Every value is printed through %s or a number, so the text cannot be cut: the std::string
// grows to fit it.
__attribute__((format(printf, 2, 3))) int Print(SpaceMapOutput &output, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The text is formatted twice, and the first pass uses up its argument list, so the second
    // needs a copy taken before it.
    va_list again;
    va_copy(again, ap);
    // With no buffer and size 0 this only measures: the result is the length without the closing
    // NUL.
    const int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return -1;
    }
    // One byte more than the text, because vsnprintf also writes a NUL; the resize below drops it
    // so that it does not reach the file. For "</disk>" and a newline, 8 characters, the buffer is
    // 9 bytes and 8 are put out.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n));
    return output.out->Put(text) ? 0 : -1;
}

// Gives a temporary string. Callers take c_str() inside the Print call itself, where the temporary
// lives until the whole call is done; a pointer kept beyond that statement would dangle.
std::string Esc(const char *value) { return MapAttrEscape(value); }

// Names the array level and adds a suffix when at least one member is a hot spare: RAID 5 with one
// spare gives "raid5+spare". An unknown level returns empty before the spare check, so the suffix
// never stands alone.
std::string LevelText(const RAID_INFO *raid)
{
    std::string text;
    switch (raid->level) {
    case RAID_LEVEL_RAID0: text = "raid0"; break;
    case RAID_LEVEL_RAID1: text = "raid1"; break;
    case RAID_LEVEL_RAID5: text = "raid5"; break;
    case RAID_LEVEL_RAID6: text = "raid6"; break;
    case RAID_LEVEL_RAID10: text = "raid10"; break;
    case RAID_LEVEL_LINEAR: text = "linear"; break;
    default: return text;
    }
    if (TARVRaidDiskCount(raid->pMembers, RAID_DISK_HOTSPARE) > 0)
        text += "+spare";
    return text;
}

// An unknown status gives an empty text rather than null, since the result goes straight to a %s.
const char *DiskStatusText(int status)
{
    switch (status) {
    case RAID_DISK_NORMAL: return "normal";
    case RAID_DISK_FAILED: return "failed";
    case RAID_DISK_CRASHED: return "crashed";
    case RAID_DISK_REBUILDING: return "rebuilding";
    case RAID_DISK_HOTSPARE: return "spare";
    default: return "";
    }
}

// Writes one member disk, asking the system for its details at the time of the call. A disk whose
// record cannot be read is logged and left out with result 0, so one missing disk does not stop
// the whole document; -1 is kept for output that could not be written.
int DiskWrite(SpaceMapOutput &output, int indent, const RAID_DISK_LIST *member)
{
    char disk[128] = "";
    // Model, serial and layout belong to the whole disk, so the partition number is taken off the
    // member's path first. If that fails, the path itself is used, cut to 127 characters.
    if (TARVDiskPartitionNumRemove(member->szPath, disk, sizeof(disk)) != 0)
        snprintf(disk, sizeof(disk), "%s", member->szPath);
    tarv::DiskInfoOwner info;
    const int got = TARVDiskInfoGet(disk, tarv::Addr(info));
    if (got != 1 || info == nullptr) {
        TARV_LOG(LOG_ERR, "failed to get disk info: [%s]", member->szPath);
        return 0;
    }
    // The model is copied because the record it comes from is released on the next line.
    const std::string model = info->szModel;
    info.reset();
    char firm[64] = "";
    char serial[64] = "";
    if (SmartFirmAndSerialRead(disk, firm, sizeof(firm), serial, sizeof(serial)) != 0) {
        TARV_LOG(LOG_ERR, "SmartFirmAndSerialRead failed");
        // A failed read may have left part of a serial behind; an empty one is written instead.
        // The firmware text is needed only by the call.
        serial[0] = '\0';
    }
    int version = 0;
    // Any answer but 1 means no recognised RAID layout, and a number the call may have stored is
    // put back to 0.
    if (TARVPartitionCheckLayout(disk, PARTITION_KIND_RAID, &version) != 1)
        version = 0;
    if (SpaceMapIndentWrite(output, indent) != 0 ||
        Print(output, "<disk status=\"%s\" dev_path=\"%s\" model=\"%s\" serial=\"%s\" partition_version=\"%d\" slot=\"%d\">\n",
              DiskStatusText(member->status), Esc(member->szPath).c_str(), Esc(model.c_str()).c_str(),
              Esc(serial).c_str(), version, member->slot) != 0 ||
        SpaceMapIndentWrite(output, indent) != 0 || Print(output, "</disk>\n") != 0)
        return -1;
    return 0;
}

int TagWrite(SpaceMapOutput &output, int indent, const char *tag)
{
    return SpaceMapIndentWrite(output, indent) == 0 && Print(output, "%s\n", tag) == 0 ? 0 : -1;
}

// The element has attributes only, so its opening and closing tags stand at the same indent with
// nothing between them. The tag is printed as given, so callers must pass a plain element name;
// the two paths are escaped.
int LVWrite(SpaceMapOutput &output, int indent, const char *tag, const char *path, const char *devPath)
{
    if (SpaceMapIndentWrite(output, indent) != 0 ||
        Print(output, "<%s path=\"%s\" dev_path=\"%s\">\n", tag, Esc(path).c_str(), Esc(devPath).c_str()) != 0 ||
        SpaceMapIndentWrite(output, indent) != 0 || Print(output, "</%s>\n", tag) != 0)
        return -1;
    return 0;
}

// A volume or LUN on its own device gets one element; one in a VG, and every pool, a
// block of the VG's LVs of that type.
int ReferenceWrite(SpaceMapOutput &output, const SPACE_INFO *space)
{
    // Without a volume group the list is null, which the list printer takes as empty.
    const LVM_LV_INFO *lvs = space->pVG != nullptr ? space->pVG->lvList : nullptr;
    auto volumes = [&] {
        return SpaceMapVolumesBeginWrite(output, 3) == 0 &&
                       SpaceMapLVListWrite(output, 4, SPACE_TYPE_VOLUME, SpaceMapVolumeWrite, lvs) == 0 &&
                       SpaceMapVolumesEndWrite(output, 3) == 0
                   ? 0
                   : -1;
    };
    auto luns = [&] {
        return SpaceMapIscsiTrgsBeginWrite(output, 3) == 0 &&
                       SpaceMapLVListWrite(output, 4, SPACE_TYPE_ISCSI_LUN, SpaceMapIscsiTrgWrite, lvs) == 0 &&
                       SpaceMapIscsiTrgsEndWrite(output, 3) == 0
                   ? 0
                   : -1;
    };
    // The space type decides which blocks appear. A pool always gets both, even when they are
    // empty, while a volume or LUN space in a volume group gets just its own kind.
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
        if (space->pVG != nullptr)
            return volumes();
        return SpaceMapVolumeWrite(output, 3, space->szRefPath, space->szDevPath);
    case SPACE_TYPE_ISCSI_LUN:
        if (space->pVG != nullptr)
            return luns();
        return SpaceMapIscsiTrgWrite(output, 3, space->szRefPath, space->szDevPath);
    case SPACE_TYPE_STORAGE_POOL:
        return volumes() == 0 && luns() == 0 ? 0 : -1;
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return 0;
    default:
        // An unknown type is logged but not treated as a write failure: the caller still closes
        // the reference element, and the other spaces are still written.
        TARV_LOG(LOG_ERR, "unknown space type: %d", space->spaceType);
        return 0;
    }
}

// Writes what the space is built on. With a volume group, all its arrays are nested inside the lvm
// element; without one, only the first array record is written, directly under device. With
// neither, the device element stays empty.
int DeviceWrite(SpaceMapOutput &output, const SPACE_INFO *space)
{
    if (TagWrite(output, 2, "<device>") != 0)
        return -1;
    if (const LVM_VG_INFO *vg = space->pVG; vg != nullptr) {
        if (SpaceMapIndentWrite(output, 3) != 0 ||
            Print(output,
                  "<lvm path=\"%s\" uuid=\"%s\" designed_pv_counts=\"%d\" status=\"%s\" total_size=\"%llu\" "
                  "free_size=\"%llu\" pe_size=\"%llu\">\n",
                  Esc(vg->szPath).c_str(), Esc(vg->szUUID).c_str(), vg->designedPVs,
                  vg->blNormal ? "normal" : "crashed", static_cast<unsigned long long>(vg->totalSize),
                  static_cast<unsigned long long>(vg->freeSize), static_cast<unsigned long long>(vg->extentSize)) != 0 ||
            TagWrite(output, 4, "<raids>") != 0)
            return -1;
        // A list entry without an array record is passed over, so the raids element may hold fewer
        // entries than the list.
        for (const RAID_LIST *r = space->pRaidList; r != nullptr; r = r->next)
            if (r->pInfo != nullptr && SpaceMapRaidWrite(output, 5, r->pInfo) != 0)
                return -1;
        if (TagWrite(output, 4, "</raids>") != 0 || TagWrite(output, 3, "</lvm>") != 0)
            return -1;
    } else if (space->pRaidList != nullptr && space->pRaidList->pInfo != nullptr) {
        if (SpaceMapRaidWrite(output, 3, space->pRaidList->pInfo) != 0)
            return -1;
    }
    return TagWrite(output, 2, "</device>");
}

}  // namespace

int SpaceMapIndentWrite(SpaceMapOutput &output, int n)
{
    // A negative count must stop here: converted to size_t it would ask for an enormous string.
    if (n <= 0)
        return 0;
    return output.out->Put(std::string(static_cast<size_t>(n), '\t')) ? 0 : -1;
}

int SpaceMapVolumeWrite(SpaceMapOutput &output, int indent, const char *path, const char *devPath)
{
    return LVWrite(output, indent, "volume", path, devPath);
}

int SpaceMapIscsiTrgWrite(SpaceMapOutput &output, int indent, const char *path, const char *devPath)
{
    return LVWrite(output, indent, "iscsitrg", path, devPath);
}

int SpaceMapVolumesBeginWrite(SpaceMapOutput &output, int indent) { return TagWrite(output, indent, "<volumes>"); }
int SpaceMapVolumesEndWrite(SpaceMapOutput &output, int indent) { return TagWrite(output, indent, "</volumes>"); }
int SpaceMapIscsiTrgsBeginWrite(SpaceMapOutput &output, int indent) { return TagWrite(output, indent, "<iscsitrgs>"); }
int SpaceMapIscsiTrgsEndWrite(SpaceMapOutput &output, int indent) { return TagWrite(output, indent, "</iscsitrgs>"); }

int SpaceMapLVListWrite(SpaceMapOutput &output, int indent, int lvType, SpaceMapLVPrinter printer,
                        const LVM_LV_INFO *lvList)
{
    // Only LVs of the wanted type reach the printer, in list order. The first failed write ends
    // the walk, since anything after it would leave a gap in the document.
    for (const LVM_LV_INFO *lv = lvList; lv != nullptr; lv = lv->next)
        if (lv->type == lvType && printer(output, indent, lv->szRefPath, lv->szPath) != 0)
            return -1;
    return 0;
}

int SpaceMapRaidWrite(SpaceMapOutput &output, int indent, const RAID_INFO *raid)
{
    if (SpaceMapIndentWrite(output, indent) != 0 ||
        Print(output, "<raid path=\"%s\" uuid=\"%s\" level=\"%s\" version=\"%d.%d\">\n", Esc(raid->szPath).c_str(),
              Esc(raid->szUUID).c_str(), LevelText(raid).c_str(), raid->metaMajor, raid->metaMinor) != 0)
        return -1;
    // Disks are queried only for a history copy, so the plain map does no disk access here and its
    // raid element has no children.
    if (output.mode == kMapModeHistory) {
        if (TagWrite(output, indent + 1, "<disks>") != 0)
            return -1;
        for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next)
            if (DiskWrite(output, indent + 2, m) != 0)
                return -1;
        if (TagWrite(output, indent + 1, "</disks>") != 0)
            return -1;
    }
    return TagWrite(output, indent, "</raid>");
}

// Writes the spaces in list order. The conditions are joined so that they run in document order
// and stop at the first failure; a -1 therefore leaves a document cut off partway, which the
// caller must not put to use. An empty list still gives a complete document with an empty spaces
// element.
int SpaceMapSpaceWrite(SpaceMapOutput &output, const SPACE_INFO *list)
{
    if (Print(output, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n") != 0)
        return -1;
    for (const SPACE_INFO *s = list; s != nullptr; s = s->next) {
        if (SpaceMapIndentWrite(output, 1) != 0 ||
            Print(output, "<space path=\"%s\" reference=\"%s\" >\n", Esc(s->szDevPath).c_str(),
                  Esc(s->szRefPath).c_str()) != 0 ||
            DeviceWrite(output, s) != 0 || TagWrite(output, 2, "<reference>") != 0 || ReferenceWrite(output, s) != 0 ||
            TagWrite(output, 2, "</reference>") != 0 || TagWrite(output, 1, "</space>") != 0)
            return -1;
    }
    return Print(output, "</spaces>\n");
}

}  // namespace tarv::space
