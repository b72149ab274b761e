/*
 * Sets or removes one path's rule in a given exports file, passing on an extended copy of the
 * caller's rule, or null when removing.
 */
#include "common/log.h"
#include "nfs/nfs_internal.h"

int TARVNFSRuleSet(const char *file, const char *path, const TARVNFSRULE *rule)
{
    TARVNFSEXTRULE *ext = nullptr;
    if (rule != nullptr && TARVNFSMapRuleToExtRule(rule, &ext) != 0) {
        TARV_LOG(LOG_ERR, "TARVNFSMapRuleToExtRule faild");
        return -1;
    }
    const int rc = tarv::nfs::NFSExportsRuleSet(file, path, ext);
    TARVNFSExtRuleFree(ext);
    return rc < 0 ? -1 : 0;
}

int TARVNFSRuleRemove(const char *file, const char *path) { return TARVNFSRuleSet(file, path, nullptr); }
