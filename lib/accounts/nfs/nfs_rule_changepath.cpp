/*
 * Moves an NFS rule to another path: reads the rule of the old path, puts the new path into it and
 * stores it with the old path as the target.
 */
#include <cstring>

#include "common/log.h"
#include "nfs/nfs_internal.h"

int TARVNFSRuleChangePath(const char *file, const char *oldPath, const char *newPath)
{
    if (file == nullptr || file[0] == '\0' || !TARVNFSIsValidVolumePath(oldPath) ||
        !TARVNFSIsValidVolumePath(newPath)) {
        TARV_LOG(LOG_ERR, "Bad Parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A cut new path would export a parent folder of the share.
    if (!tarv::nfs::FitsField(newPath, sizeof(TARVNFSEXTRULE::szPath)))
        return -1;
    TARVNFSEXTRULE *rule = nullptr;
    const int found = TARVNFSExtRuleGet(file, oldPath, &rule);
    if (found < 0) {
        TARV_LOG(LOG_ERR, "Failed to get NFS rule by %s", oldPath);
        return -1;
    }
    // Having no rule to move is a success; rule is still NULL here, so the copy below must not be
    // reached.
    if (found == 0)
        return 0;
    // Fits with its NUL, since FitsField tested newPath against this same field.
    memcpy(rule->szPath, newPath, strlen(newPath) + 1);
    const int rc = TARVNFSExtRuleSetAll(oldPath, rule);
    TARVNFSExtRuleFree(rule);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "Failed to set path NFS rule from %s to %s", oldPath, newPath);
        return -1;
    }
    return 0;
}
