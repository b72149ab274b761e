/*
 * Turns the enumerated volume spaces into a linked list of records, each filled from its parsed
 * mount path, its space entry and the file system's own figures. Records are prepended during the
 * walk, so the list is put in number order only at the end. The outcome is all or nothing: one
 * entry that can't be allocated or parsed discards the whole list. The caller owns the result and
 * releases it with TARVVolInfoListFree.
 */
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/log.h"
#include "tarv/fs.h"
#include "tarv/space.h"
#include "volume/volume_internal.h"

// Relinks the existing nodes, so pointers to them stay good. Relinking starts only once the vector
// is complete, which leaves the list untouched if growing it throws. Equal numbers may change
// places: 2a, 2b, 1 becomes 1, 2b, 2a.
TARVVOLINFOLIST *tarv::volume::VolInfoListSortByNumber(TARVVOLINFOLIST *list)
{
    if (list == nullptr || list->next == nullptr)
        return list;
    return tarv::OrOutOfMemory(list, [&] {
        std::vector<TARVVOLINFOLIST *> nodes;
        for (TARVVOLINFOLIST *v = list; v != nullptr; v = v->next)
            nodes.push_back(v);
        for (size_t i = 0; i < nodes.size(); ++i)
            for (size_t j = i + 1; j < nodes.size(); ++j)
                if (nodes[j]->number < nodes[i]->number)
                    std::swap(nodes[i], nodes[j]);
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            nodes[i]->next = nodes[i + 1];
        // The new last node may still point at a node now ahead of it, which would close a loop.
        nodes.back()->next = nullptr;
        return nodes.front();
    });
}

void TARVVolInfoListFree(TARVVOLINFOLIST *list)
{
    while (list != nullptr) {
        TARVVOLINFOLIST *next = list->next;
        free(list);
        list = next;
    }
}

TARVVOLINFOLIST *TARVVolumeMountVolInfoEnum(int onlyFirst)
{
    using namespace tarv::volume;
    SPACE_INFO *spaces = nullptr;
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME, &spaces) < 0) {
        TARV_LOG(LOG_ERR, "failed to enum volume info");
        return nullptr;
    }
    TARVVOLINFOLIST *result = nullptr;
    bool failed = false;
    // With onlyFirst the walk ends after the first space in enumeration order, which need not have
    // the lowest number.
    for (const SPACE_INFO *s = spaces; s != nullptr && !failed; s = onlyFirst ? nullptr : s->next) {
        auto *rec = static_cast<TARVVOLINFOLIST *>(calloc(1, sizeof(TARVVOLINFOLIST)));
        if (rec == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to calloc, errno=%m");
            failed = true;
            break;
        }
        VOLUME_NUM_INFO num{};
        if (TARVVolumeMountPathParse(s->szRefPath, &num) != 1) {
            TARV_LOG(LOG_ERR, "Failed to parse volume path: %s", s->szRefPath);
            // rec is not linked into result yet, so the cleanup at the end would miss it.
            free(rec);
            failed = true;
            break;
        }
        rec->number = num.number;
        rec->kind = num.kind;
        rec->container = s->containerType;
        CopyField(rec->szMountPath, s->szRefPath);
        CopyField(rec->szDevPath, s->szTopDev[0] != '\0' ? s->szTopDev : s->szDevPath);
        FS_INFO *fs = nullptr;
        if (FSInfoGet(s->szRefPath, &fs) >= 0 && fs != nullptr) {
            rec->mounted = 1;
            // An abnormal space counts as read-only even when its file system is mounted
            // read-write.
            rec->writable = (SpaceIsAbnormal(s) || fs->access != FS_ACCESS_RW) ? 0 : 1;
            rec->ullFree = fs->ullAvail;
            rec->ullTotal = fs->ullTotal;
            rec->fsType = fs->fsType;
        } else {
            rec->mounted = 0;
            rec->writable = 0;
            rec->fsType = FS_TYPE_UNKNOWN;
        }
        FSInfoFree(fs);
        rec->next = result;
        result = rec;
    }
    TARVSpaceInfoListFree(spaces);
    // Null comes back both here and when there are no volume spaces at all.
    if (failed) {
        TARVVolInfoListFree(result);
        return nullptr;
    }
    return VolInfoListSortByNumber(result);
}
