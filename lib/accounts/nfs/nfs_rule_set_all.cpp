/*
 * Stores a path's rule in the main exports file and, where external volumes may be involved,
 * repeats it in a map file. There an external device is keyed by its GUID and partition number
 * instead of its path. A null rule travels the same route without conversion.
 */
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "nfs/nfs_internal.h"
#include "tarv/ebox.h"
#include "tarv/fs.h"

int tarv::nfs::NFSExportsMapSet(const char *path, const TARVNFSEXTRULE *rule)
{
    if (path == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char guid[64] = "";
    int partNo = 0;
    const int external = TARVFSExtDevGuidPartNumGet(path, guid, sizeof(guid), &partNo);
    if (external < 0)
        return -1;
    const char *key = path;
    char keyBuf[sizeof(TARVNFSEXTRULE::szPath)];
    if (external > 0) {
        // Partition 2 of GUID G gives "G|2"; partition 1 or 0 gives just "G|".
        const int len = partNo > 1 ? snprintf(keyBuf, sizeof(keyBuf), "%s|%d", guid, partNo)
                                   : snprintf(keyBuf, sizeof(keyBuf), "%s|", guid);
        if (len < 0 || static_cast<size_t>(len) >= sizeof(keyBuf)) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        key = keyBuf;
    }
    return NFSExportsRuleWrite(NFS_EXPORTS_MAP_FILE, key, rule);
}

int TARVNFSExtRuleSetAll(const char *path, const TARVNFSEXTRULE *rule)
{
    // The main file comes first: if it fails the map is not touched, while a later map failure
    // leaves this write standing.
    if (tarv::nfs::NFSExportsRuleWrite(NFS_EXPORTS_FILE, path, rule) != 0)
        return -1;
    if (TARVEBoxIsSupport() != 0 || (path != nullptr && (strncmp(path, "/volumeUSB", 10) == 0 ||
                                                         strncmp(path, "/volumeSATA", 11) == 0)))
        return tarv::nfs::NFSExportsMapSet(path, rule);
    return 0;
}

int TARVNFSRuleSetAll(const char *path, const TARVNFSRULE *rule)
{
    TARVNFSEXTRULE *ext = nullptr;
    if (rule != nullptr && TARVNFSMapRuleToExtRule(rule, &ext) != 0)
        return -1;
    const int rc = TARVNFSExtRuleSetAll(path, ext);
    TARVNFSExtRuleFree(ext);
    return rc;
}
