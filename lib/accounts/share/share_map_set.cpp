/*
 * Stores the smb.conf section of an external share in the share map. Without a guid the values sit
 * under the share's name; with one they sit under the guid, and the name's own section merely
 * points there. The values are read and the share is judged before the map is touched, then
 * sections are added or replaced. On a rename pShare carries the new name and szName the old one,
 * and smb.conf must already hold the new name.
 */
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/share.h"

namespace {

constexpr const char *kShareMap = "/usr/tarv/etc/share_right.map";
constexpr const char *kLine = "\t%s=%s\n";

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool IsExternalPath(const char *path)
{
    return path != nullptr && (StartsWith(path, "/volumeUSB") || StartsWith(path, "/volumeSATA"));
}

int MapSet(const char *szName, const TARVSHARE *pShare, const char *szGuid)
{
    // The comparison minds case, so going from "usb1" to "USB1" is a rename too.
    const char *newName =
        pShare != nullptr && pShare->szName != nullptr && strcmp(pShare->szName, szName) != 0 ? pShare->szName : nullptr;
    const bool mediaIndexed = pShare != nullptr && (pShare->status & TARV_SHARE_STATUS_MEDIAINDEX) != 0;

    // conf is the record to store, current is what the map holds now, and pointer is the section
    // that leads from a name to its guid.
    tarv::HashOwner conf(TLIBCSzHashAlloc(1024)), current(TLIBCSzHashAlloc(1024)), pointer(TLIBCSzHashAlloc(1024));
    if (conf.p == nullptr || current.p == nullptr || pointer.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate hash, errno=0x%04X", TLIBCErrGet());
        return -1;
    }
    const char *confName = newName != nullptr ? newName : szName;
    const int got = TLIBCFileGetSection(TARV_SHARE_SMB_CONF, confName, conf.addr());
    // An empty section is refused like a missing one, since there would be nothing to store.
    if (got <= 0) {
        TARV_LOG(LOG_ERR, "Failed to get %s from /usr/tarv/etc/smb.conf, ret=%d, errno=0x%04X", confName, got,
                 TLIBCErrGet());
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    // Only external shares are mapped: without a path, on a USB or eSATA volume, or of an
    // external reserved name.
    const char *path = TLIBCSzHashGetValue(conf.p, "path");
    // Returning 0 means the share needs no mapping; the caller cannot tell this from a stored one.
    if (path != nullptr && !IsExternalPath(path) && ShareMapIsExternalName(szName, nullptr) != 1)
        return 0;
    // Under a guid key the section title no longer tells the share's name, and TARVShareMapGet
    // refuses a record without this value.
    if (TLIBCSzHashSetValue(conf.addr(), "display name", confName) < 0)
        return -1;

    if (TLIBCFileExist(kShareMap) != 1) {
        // A new empty map in place of whatever stands at the name.
        tarv::file::Rewrite empty;
        empty.createMode = 0644;
        empty.fresh = true;
        empty.replaceLink = true;
        empty.end = [](tarv::file::RewriteOut &) { return tarv::file::RewriteEnd::kCommit; };
        if (tarv::file::RewriteFile(kShareMap, empty) != 1) {
            TARV_LOG(LOG_ERR, "Failed to create /usr/tarv/etc/share_right.map, errno=%m");
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
    }

    std::string guid = szGuid != nullptr ? szGuid : "";
    // When the caller gives no guid, the one in the old name's pointer is reused. Otherwise the
    // update would write a full section over the pointer and leave the record under the guid
    // stale.
    if (guid.empty() && IsExternalPath(path)) {
        tarv::HashOwner own(TLIBCSzHashAlloc(1024));
        if (own.p != nullptr && TLIBCFileGetSection(kShareMap, szName, own.addr()) > 0)
            if (const char *g = TLIBCSzHashGetValue(own.p, "guid"); g != nullptr)
                guid = g;
    }
    if (!guid.empty() && TLIBCSzHashSetValue(pointer.addr(), "guid", guid.c_str()) < 0)
        return -1;
    // With szName "usb1" and guid "G" the section examined is "G"; without a guid it is "usb1".
    const std::string key = guid.empty() ? std::string(szName) : guid;
    if (TLIBCFileGetSection(kShareMap, key.c_str(), current.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get section[%s] from /usr/tarv/etc/share_right.map, tarverr=0x%04X", key.c_str(),
                 TLIBCErrGet());
        return -1;
    }

    // Nothing is stored under the key yet, so sections are added instead of replaced.
    if (current.p->nUsed == 0) {
        const std::string section = guid.empty() ? std::string(confName) : guid;
        if (mediaIndexed && TLIBCSzHashSetValue(conf.addr(), "indexed", "yes") < 0)
            return -1;
        // On a rename an older section of the new name goes first.
        if (newName != nullptr && guid.empty())
            TLIBCFileRemoveSection(kShareMap, newName);
        int r = TLIBCFileAddSection(kShareMap, section.c_str(), conf.p, kLine);
        if (r <= 0) {
            TARV_LOG(LOG_ERR, "Failed to add section on /usr/tarv/etc/share_right.map:[%s], ret=%d, tarverr=0x%04X",
                     section.c_str(), r, TLIBCErrGet());
            return -1;
        }
        // Share "usb1" with guid "G" ends up as [G] with the values and [usb1] with guid=G. When
        // guid and name are equal this must be skipped: it would remove the record just added and
        // put a pointer to itself in its place.
        if (!guid.empty() && guid != confName) {
            TLIBCFileRemoveSection(kShareMap, confName);
            r = TLIBCFileAddSection(kShareMap, confName, pointer.p, kLine);
            if (r <= 0) {
                TARV_LOG(LOG_ERR,
                         "Failed to add section on /usr/tarv/etc/share_right.map:[%s], ret=%d, tarverr=0x%04X",
                         confName, r, TLIBCErrGet());
                return -1;
            }
        }
        return 0;
    }

    // An "indexed" mark in the map survives an update. The section is rewritten from conf, so a
    // "yes" held by the map alone would be lost without this.
    const char *wasIndexed = TLIBCSzHashGetValue(current.p, "indexed");
    if ((mediaIndexed || (wasIndexed != nullptr && strcasecmp(wasIndexed, "yes") == 0)) &&
        TLIBCSzHashSetValue(conf.addr(), "indexed", "yes") < 0)
        return -1;
    // An older section of the new name has to go before the current one is renamed to it, or the
    // name would stand twice.
    if (newName != nullptr)
        TLIBCFileRemoveSection(kShareMap, newName);
    int r;
    // The record is written first and the pointer only when that worked. Renaming "usb1" to "usb2"
    // with guid "G" puts the values in [G], which keeps its title, and passes "usb2" as the new
    // title for [usb1].
    if (!guid.empty() && guid != szName) {
        r = TLIBCFileSetSection(kShareMap, guid.c_str(), nullptr, conf.p, kLine);
        if (r > 0)
            r = TLIBCFileSetSection(kShareMap, szName, newName, pointer.p, kLine);
    } else {
        r = TLIBCFileSetSection(kShareMap, szName, newName, conf.p, kLine);
    }
    if (r <= 0) {
        TARV_LOG(LOG_ERR, "Failed to set section on %s:[%s], ret=%d, tarverr=0x%04X", kShareMap, szName, r,
                 TLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

// pShare and szGuid may be null: no rename and no index mark from the record, and no guid from the
// caller.
int TARVShareMapSet(const char *szName, const TARVSHARE *pShare, const char *szGuid)
{
    if (szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] { return MapSet(szName, pShare, szGuid); });
}
