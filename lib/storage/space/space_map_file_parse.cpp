/*
 * Reads an XML map of storage spaces into a linked list of SPACE_INFO records.
 * TARVSpaceMapFileParse walks the "space" elements; for each one SpaceAttrsParse settles the space
 * type from the reference attribute, DeviceParse hangs the VG and RAID records on the space, and
 * ReferenceParse adds what the space carries. The record under construction is the shared state:
 * the reference step reads spaceType and pVG, so both must have been set by then. Text goes into
 * fixed-size fields, and a value too long for its field refuses the element. MapAttrEscape serves
 * the other direction and escapes text for an attribute value.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/space.h"

namespace {

using XmlText = std::unique_ptr<xmlChar, decltype([](xmlChar *p) { xmlFree(p); })>;
using XmlDoc = tarv::Owner<xmlDoc, xmlFreeDoc>;

// The node type is tested first because a child list also holds text nodes, such as the line
// breaks between elements.
bool Named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

const char *Name(const xmlAttr *attr) { return reinterpret_cast<const char *>(attr->name); }

// The attribute's text, entities of the map's escaping undone by the parser.
XmlText Value(const xmlAttr *attr)
{
    return XmlText(xmlNodeListGetString(attr->doc, attr->children, 1));
}

// Missing text reads as an empty string, so the result can go straight to strcmp, strlen or atoll.
// The pointer belongs to v and is valid only as long as v lives.
const char *Str(const XmlText &v) { return v ? reinterpret_cast<const char *>(v.get()) : ""; }

// A value that does not fit its field would name another device or volume: the element
// is refused rather than cut.
bool CopyField(char *field, size_t size, const char *value, const char *attr)
{
    const size_t len = strlen(value);
    // The terminator needs a byte too, so a length equal to the size is refused: a field of 128
    // bytes takes 127 characters. A refused value leaves the field untouched.
    if (len >= size) {
        TARV_LOG(LOG_ERR, "Too long attr: '%s'", attr);
        return false;
    }
    memcpy(field, value, len + 1);
    return true;
}

// Adds one logical volume to the group. The stored paths are rebuilt from the group's own path and
// name; devPath only supplies the part after its last slash. With a group vg1 at /dev/vg1,
// "/dev/vg1/volume_1" gives the name volume_1, the path /dev/vg1/volume_1 and the mapper path
// /dev/mapper/vg1-volume_1.
int SpaceMapLVParse(int lvType, const char *path, const char *devPath, LVM_VG_INFO *vg)
{
    // The group comes from the lvm element under device, so that element must have been parsed
    // before the reference.
    if (vg == nullptr) {
        TARV_LOG(LOG_ERR, "<reference> SHOULD not be in front of <devices>");
        return -1;
    }
    const char *slash = strrchr(devPath, '/');
    if (slash == nullptr) {
        TARV_LOG(LOG_ERR, "not lv path: %s", devPath);
        return -1;
    }
    LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
    if (lv == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc lv info");
        return -1;
    }
    lv->type = lvType;
    const char *name = slash + 1;
    bool ok = CopyField(lv->szRefPath, sizeof(lv->szRefPath), path, "path") &&
              CopyField(lv->szName, sizeof(lv->szName), name, "dev_path");
    if (ok) {
        const int n1 = snprintf(lv->szPath, sizeof(lv->szPath), "%s/%s", vg->szPath, name);
        const int n2 = snprintf(lv->szDmPath, sizeof(lv->szDmPath), "/dev/mapper/%s-%s", vg->szName, name);
        // snprintf returns the length it wanted to write, so a result at or above the field size
        // means the path was cut. A cut path is refused like any other overlong value.
        ok = n1 >= 0 && static_cast<size_t>(n1) < sizeof(lv->szPath) && n2 >= 0 &&
             static_cast<size_t>(n2) < sizeof(lv->szDmPath);
        if (!ok)
            TARV_LOG(LOG_ERR, "Too long attr: '%s'", "dev_path");
    }
    if (!ok) {
        TARVLVMLVInfoListFree(lv);
        return -1;
    }
    // From here the group's list owns the record; on the failure path above it was still unlinked
    // and had to be freed there.
    TARVLVMLVInfoListAppend(&vg->lvList, lv);
    return 0;
}

// Reads "path" and "dev_path" of a volume or iscsitrg element.
bool ReadRefAttrs(const xmlNode *node, char (&path)[257], char (&devPath)[128])
{
    // Both start empty, so an absent attribute reads as "". For a pool an absent dev_path is then
    // refused later, because SpaceMapLVParse finds no slash in it.
    path[0] = '\0';
    devPath[0] = '\0';
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        XmlText v = Value(a);
        if (strcmp(Name(a), "path") == 0) {
            if (!CopyField(path, sizeof(path), Str(v), "path"))
                return false;
        } else if (strcmp(Name(a), "dev_path") == 0) {
            if (!CopyField(devPath, sizeof(devPath), Str(v), "dev_path"))
                return false;
        } else {
            TARV_LOG(LOG_ERR, "Unknown attr: '%s'", Name(a));
            return false;
        }
    }
    return true;
}

// The same element means two things, told apart by spaceType: in a volume space it names the
// space's own reference path, in a pool it is one of the logical volumes of the group.
// ReadRefAttrs has filled both buffers by the time the type is looked at.
int SpaceMapVolumeParse(const xmlNode *node, SPACE_INFO *space)
{
    char path[257], devPath[128];
    if (!ReadRefAttrs(node, path, devPath))
        return -1;
    if (space->spaceType == SPACE_TYPE_VOLUME) {
        // Copies the whole 257-byte buffer, so szRefPath must be at least that large. It replaces
        // the value SpaceAttrsParse took from the reference attribute.
        memcpy(space->szRefPath, path, sizeof(path));
        return 0;
    }
    if (space->spaceType == SPACE_TYPE_STORAGE_POOL)
        return SpaceMapLVParse(SPACE_TYPE_VOLUME, path, devPath, space->pVG);
    TARV_LOG(LOG_ERR, "can not distinguish which space it is referenced: %d", space->spaceType);
    return -1;
}

// Counterpart of SpaceMapVolumeParse for LUNs: a LUN space takes the path as its reference, a pool
// gets a logical volume of LUN type.
int SpaceMapISCSITrgParse(const xmlNode *node, SPACE_INFO *space)
{
    char path[257], devPath[128];
    if (!ReadRefAttrs(node, path, devPath))
        return -1;
    if (space->spaceType == SPACE_TYPE_ISCSI_LUN) {
        memcpy(space->szRefPath, path, sizeof(path));
        return 0;
    }
    if (space->spaceType == SPACE_TYPE_STORAGE_POOL)
        return SpaceMapLVParse(SPACE_TYPE_ISCSI_LUN, path, devPath, space->pVG);
    TARV_LOG(LOG_ERR, "not iscsitrg tag");
    return -1;
}

// Matches by prefix, so text after the level name is ignored. Unknown text is logged and gives 0,
// and the RAID is still added to the space.
RAID_LEVEL LevelOf(const char *text)
{
    // "raid10" before "raid1", and "raid5+spare" is RAID 5.
    static const struct {
        const char *prefix;
        RAID_LEVEL level;
    } kLevels[] = {{"raid6", RAID_LEVEL_RAID6},   {"raid5", RAID_LEVEL_RAID5}, {"raid10", RAID_LEVEL_RAID10},
                   {"raid1", RAID_LEVEL_RAID1},   {"raid0", RAID_LEVEL_RAID0}, {"linear", RAID_LEVEL_LINEAR}};
    for (const auto &l : kLevels)
        if (strncmp(text, l.prefix, strlen(l.prefix)) == 0)
            return l.level;
    TARV_LOG(LOG_ERR, "bad parameters: raid_level='%s'", text);
    return 0;
}

int SpaceMapRaidParse(const xmlNode *node, SPACE_INFO *space)
{
    // The owner frees the record on each early return until the list has taken it over.
    tarv::RaidInfoOwner raid(TARVRaidInfoAlloc());
    if (raid == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        XmlText v = Value(a);
        const char *name = Name(a);
        // "version" is accepted so that it does not refuse the element, but its value is not
        // stored.
        const bool known = strcmp(name, "path") == 0 || strcmp(name, "uuid") == 0 || strcmp(name, "level") == 0 ||
                           strcmp(name, "version") == 0;
        if (!known) {
            TARV_LOG(LOG_ERR, "Unknown attr: '%s'", name);
            return -1;
        }
        // An attribute without text is skipped and its field stays as allocated; the element
        // itself is not refused.
        if (!v) {
            TARV_LOG(LOG_ERR, "bad parameters");
            continue;
        }
        bool ok = true;
        if (strcmp(name, "path") == 0)
            ok = CopyField(raid->szPath, sizeof(raid->szPath), Str(v), name);
        else if (strcmp(name, "uuid") == 0)
            ok = CopyField(raid->szUUID, sizeof(raid->szUUID), Str(v), name);
        else if (strcmp(name, "level") == 0)
            raid->level = LevelOf(Str(v));
        if (!ok)
            return -1;
    }
    // Must be read before the push, which makes the list non-empty. Only the push that starts the
    // list sets refCount, on the head node.
    const bool first = space->pRaidList == nullptr;
    if (TARVRaidListPush(&space->pRaidList, raid.get()) != 0) {
        TARV_LOG(LOG_ERR, "Failed to push RAID: '%s'", raid->szPath);
        return -1;
    }
    // The list holds the record now; without the release it would be freed here as well.
    raid.release();
    if (first)
        space->pRaidList->refCount = 1;
    return 0;
}

// A new VG record from an lvm element, or NULL when the element is refused.
LVM_VG_INFO *LvmParse(const xmlNode *node)
{
    LVM_VG_INFO *vg = TARVLVMVGInfoAlloc();
    if (vg == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return nullptr;
    }
    vg->refCount = 1;
    bool ok = true;
    // The loop ends at the first refused attribute, and the partly filled record is freed in one
    // place below it.
    for (const xmlAttr *a = node->properties; ok && a != nullptr; a = a->next) {
        XmlText v = Value(a);
        const char *name = Name(a);
        const char *value = Str(v);
        if (strcmp(name, "path") == 0) {
            ok = CopyField(vg->szPath, sizeof(vg->szPath), value, name);
            // The name is what follows "/dev/": "/dev/vg1" is 8 characters long and gives "vg1",
            // while "/dev/" alone gives an empty name. A path that does not begin with /dev is
            // logged and kept, but sets no name.
            if (ok && strncmp(value, "/dev", 4) == 0)
                ok = CopyField(vg->szName, sizeof(vg->szName), strlen(value) > 5 ? value + 5 : "", name);
            else if (ok)
                TARV_LOG(LOG_ERR, "Bad vg path: %s", value);
        } else if (strcmp(name, "designed_pv_counts") == 0) {
            vg->designedPVs = atoi(value);
        } else if (strcmp(name, "uuid") == 0) {
            ok = CopyField(vg->szUUID, sizeof(vg->szUUID), value, name);
        } else if (strcmp(name, "status") == 0) {
            vg->blNormal = strcmp(value, "normal") == 0 ? 1 : 0;
        } else if (strcmp(name, "total_size") == 0) {
            // atoll yields 0 for text that is not a number, so a missing or malformed size becomes
            // 0 and does not refuse the group.
            vg->totalSize = static_cast<uint64_t>(atoll(value));
        } else if (strcmp(name, "free_size") == 0) {
            vg->freeSize = static_cast<uint64_t>(atoll(value));
        } else if (strcmp(name, "pe_size") == 0) {
            vg->extentSize = static_cast<uint64_t>(atoll(value));
        } else {
            TARV_LOG(LOG_ERR, "Unknown attr: '%s'", name);
            ok = false;
        }
    }
    if (!ok) {
        TARVLVMVGInfoFree(vg);
        return nullptr;
    }
    return vg;
}

// Refused children are dropped and the space lives on without them: neither a NULL group nor a
// failed RAID stops the loop.
void DeviceParse(const xmlNode *device, SPACE_INFO *space)
{
    for (const xmlNode *c = device->children; c != nullptr; c = c->next) {
        if (Named(c, "lvm")) {
            LVM_VG_INFO *vg = LvmParse(c);
            if (vg == nullptr)
                continue;
            // A space holds one group. A later lvm element replaces the earlier one, which is
            // freed together with its record; the RAID list is kept and keeps growing.
            if (space->pVG != nullptr)
                TARVLVMVGInfoFree(space->pVG);
            space->pVG = vg;
            for (const xmlNode *raids = c->children; raids != nullptr; raids = raids->next) {
                if (!Named(raids, "raids"))
                    continue;
                for (const xmlNode *r = raids->children; r != nullptr; r = r->next)
                    if (Named(r, "raid"))
                        SpaceMapRaidParse(r, space);
            }
            // Runs after the nested raids are parsed, because the group's physical volumes are the
            // paths of the space's RAIDs. It covers the whole list, including RAIDs from raid
            // elements that came before this lvm element.
            for (RAID_LIST *n = space->pRaidList; n != nullptr; n = n->next)
                if (n->pInfo != nullptr)
                    TLIBCSzListPush(&vg->pvList, n->pInfo->szPath);
        } else if (Named(c, "raid")) {
            SpaceMapRaidParse(c, space);
        }
    }
}

// A single volume or iscsitrg directly under reference sets the space type itself. Inside the
// plural containers the type from the reference attribute stands, which is how the volumes of a
// pool reach SpaceMapLVParse.
void ReferenceParse(const xmlNode *reference, SPACE_INFO *space)
{
    for (const xmlNode *c = reference->children; c != nullptr; c = c->next) {
        if (Named(c, "volumes")) {
            for (const xmlNode *v = c->children; v != nullptr; v = v->next)
                if (Named(v, "volume"))
                    SpaceMapVolumeParse(v, space);
        } else if (Named(c, "volume")) {
            space->spaceType = SPACE_TYPE_VOLUME;
            SpaceMapVolumeParse(c, space);
        } else if (Named(c, "iscsitrgs")) {
            for (const xmlNode *t = c->children; t != nullptr; t = t->next)
                if (Named(t, "iscsitrg"))
                    SpaceMapISCSITrgParse(t, space);
        } else if (Named(c, "iscsitrg")) {
            space->spaceType = SPACE_TYPE_ISCSI_LUN;
            SpaceMapISCSITrgParse(c, space);
        }
    }
}

// The space's own attributes; false when the space is refused.
bool SpaceAttrsParse(const xmlNode *node, SPACE_INFO *space)
{
    for (const xmlAttr *a = node->properties; a != nullptr; a = a->next) {
        XmlText v = Value(a);
        const char *name = Name(a);
        const char *value = Str(v);
        if (strcmp(name, "path") == 0) {
            if (!CopyField(space->szDevPath, sizeof(space->szDevPath), value, name))
                return false;
        } else if (strcmp(name, "reference") == 0) {
            const char *ref = value;
            // The first match wins. "/volume1" passes the prefix test and is a volume space; a
            // value that fits none of the tests, even an empty one, makes an iSCSI LUN space.
            if (strncmp(value, "/volume", 7) == 0) {
                space->spaceType = SPACE_TYPE_VOLUME;
            } else if (strcmp(value, SPACE_MAP_REF_POOL) == 0) {
                // The enumeration puts the pool's own path here.
                space->spaceType = SPACE_TYPE_STORAGE_POOL;
            } else if (strcmp(value, SPACE_MAP_REF_UNUSED) == 0) {
                space->spaceType = SPACE_TYPE_UNUSED;
            } else if (strncmp(value, SPACE_MAP_REF_SSDCACHE, 10) == 0) {
                space->spaceType = SPACE_TYPE_SSD_CACHE;
                // Drops the 10 characters of the prefix and the one after them, so a value of 15
                // characters leaves the last 4. With 11 or fewer nothing remains and the reference
                // path is empty.
                ref = strlen(value) > 11 ? value + 11 : "";
            } else {
                space->spaceType = SPACE_TYPE_ISCSI_LUN;
            }
            // The pool path below is copied from szDevPath as it is at this moment, so the path
            // attribute has to precede reference in the element.
            if (!CopyField(space->szRefPath, sizeof(space->szRefPath), ref, name))
                return false;
            memcpy(space->szPoolPath, space->szDevPath, sizeof(space->szPoolPath));
        }
    }
    return true;
}

}  // namespace

// Returns the number of spaces put in the list, or -1 when the file as a whole cannot be used. The
// caller owns the list.
int TARVSpaceMapFileParse(const char *path, SPACE_INFO **list)
{
    if (path == nullptr || list == nullptr || strstr(path, ".xml") == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // No map file counts as no spaces. *list is not written on this path or on the error paths, so
    // the caller has to initialise it.
    if (access(path, F_OK) != 0)
        return 0;
    // No options: no entity is substituted and no external DTD is loaded.
    XmlDoc doc(xmlReadFile(path, nullptr, 0));
    if (!doc) {
        TARV_LOG(LOG_ERR, "Failed to parse %s\n", path);
        return -1;
    }
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to get root node from %s\n", path);
        return -1;
    }
    if (!Named(root, "spaces")) {
        TARV_LOG(LOG_ERR, "Bad root tag name %s\n", reinterpret_cast<const char *>(root->name));
        return -1;
    }
    SPACE_INFO *spaces = nullptr;
    int count = 0;
    for (const xmlNode *node = root->children; node != nullptr; node = node->next) {
        if (!Named(node, "space"))
            continue;
        // A fresh owner per element: each continue below frees the half-built space, and the
        // remaining spaces are still read.
        tarv::SpaceListOwner space(TARVSpaceInfoAlloc());
        if (space == nullptr) {
            XmlText name(xmlGetProp(node, reinterpret_cast<const xmlChar *>("path")));
            TARV_LOG(LOG_ERR, "Failed to alloc for space name='%s'", Str(name));
            continue;
        }
        if (!SpaceAttrsParse(node, space.get()))
            continue;
        // Children are handled in document order, so for a pool device has to stand before
        // reference.
        for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
            if (Named(c, "device"))
                DeviceParse(c, space.get());
            else if (Named(c, "reference"))
                ReferenceParse(c, space.get());
        }
        if (TARVSpaceInfoPush(&spaces, space.get()) != 0)
            continue;
        space.release();
        ++count;
    }
    *list = spaces;
    return count;
}

namespace tarv::space {

// One pass over the input, so the ampersands it inserts are not escaped again: a&b<c becomes
// a&amp;b&lt;c. Single quotes pass unchanged, which is why the attribute must be written in double
// quotes. NULL gives an empty string.
std::string MapAttrEscape(const char *value)
{
    std::string out;
    for (const char *p = value; p != nullptr && *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p;
        }
    }
    return out;
}

}  // namespace tarv::space
