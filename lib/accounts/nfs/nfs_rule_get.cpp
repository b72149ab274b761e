/*
 * Reads the rule of one path from an exports file. The loaded library parses the file entry by
 * entry, each matching entry becomes a client, and the clients are collected in one extended rule;
 * the basic form is made from that by conversion. Both readers return 1 with a rule the caller
 * frees, 0 when the path has no entry and -1 on error. The checks for paths and field lengths here
 * also serve the writing side.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "nfs/nfs_internal.h"

namespace {

// The list ends at the first slot without a flavour or at its full length.
bool HasFlavor(const TARV_EXPORT_ENTRY &e, int32_t number)
{
    for (int i = 0; i < TARV_EXPORT_SEC_MAX && e.sec[i].pFlavor != nullptr; ++i) {
        if (e.sec[i].pFlavor->number == number)
            return true;
    }
    return false;
}

// A client of the entry, or NULL with the error record set.
TARVNFSEXTCLIENT *ClientOf(const TARV_EXPORT_ENTRY &e)
{
    const char *host = e.szHost != nullptr ? e.szHost : "";
    if (!tarv::nfs::FitsField(host, sizeof(TARVNFSEXTCLIENT::szHost))) {
        TARV_LOG(LOG_ERR, "Too long host: %.64s...", host);
        return nullptr;
    }
    auto *c = static_cast<TARVNFSEXTCLIENT *>(calloc(1, sizeof(TARVNFSEXTCLIENT)));
    if (c == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    memcpy(c->szHost, host, strlen(host) + 1);
    c->privilege = (e.flags & NFSEXP_READONLY) ? 0 : 1;
    // Without the squash flag the anonymous user is ignored. With it, 1024 is the first mode and
    // any other number, such as 500, reads as the 1025 mode.
    if ((e.flags & NFSEXP_ROOTSQUASH) == 0)
        c->rootSquash = NFS_ROOT_SQUASH_NONE;
    else
        c->rootSquash = e.anonUid == 1024 ? NFS_ROOT_SQUASH_1024 : NFS_ROOT_SQUASH_1025;
    c->sync = (e.flags & NFSEXP_ASYNC) ? 0 : 1;
    c->insecure = (e.flags & NFSEXP_INSECURE_PORT) ? 1 : 0;
    // An entry that lists no flavours leaves all four at 0.
    c->sys = HasFlavor(e, NFS_FLAVOR_SYS);
    c->krb5 = HasFlavor(e, NFS_FLAVOR_KRB5);
    c->krb5i = HasFlavor(e, NFS_FLAVOR_KRB5I);
    c->krb5p = HasFlavor(e, NFS_FLAVOR_KRB5P);
    return c;
}

}  // namespace

// Looks at no more than size bytes, so a field without its NUL is not read past its end. The NUL
// needs room too: a field of 8 takes at most 7 characters.
bool tarv::nfs::FitsField(const char *text, size_t size)
{
    if (text != nullptr && strnlen(text, size) < size)
        return true;
    TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
    return false;
}

// Compares only the first seven characters, so "/volume1/share" passes; NULL and an empty path
// give 0.
int TARVNFSIsValidVolumePath(const char *path)
{
    return path != nullptr && path[0] != '\0' && strncmp(path, "/volume", 7) == 0 ? 1 : 0;
}

// Writes *out only when it returns 1; the caller then frees the rule with TARVNFSExtRuleFree.
int TARVNFSExtRuleGet(const char *file, const char *path, TARVNFSEXTRULE **out)
{
    if (file == nullptr || file[0] == '\0' || out == nullptr || path == nullptr ||
        (strcmp(file, NFS_EXPORTS_MAP_FILE) != 0 && !TARVNFSIsValidVolumePath(path))) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::nfs::FitsField(path, sizeof(TARVNFSEXTRULE::szPath)))
        return -1;
    TARV_SETEXPORTENT_FN set = nullptr;
    TARV_GETEXPORTENT_FN get = nullptr;
    TARV_ENDEXPORTENT_FN end = nullptr;
    if (TARVNFSDlOpenFunc(&set, &get, &end) != 0)
        return -1;
    auto *rule = static_cast<TARVNFSEXTRULE *>(calloc(1, sizeof(TARVNFSEXTRULE)));
    if (rule == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARVNFSDlCloseFunc();
        return -1;
    }
    memcpy(rule->szPath, path, strlen(path) + 1);
    set(file, "r");
    TARVNFSEXTCLIENT **tail = &rule->pClient;
    bool failed = false;
    // A path has one entry per client, so the loop goes on after a match and keeps the clients in
    // file order.
    while (const TARV_EXPORT_ENTRY *e = get(0, 1)) {
        if (strcmp(e->szPath, path) != 0)
            continue;
        TARVNFSEXTCLIENT *c = ClientOf(*e);
        if (c == nullptr) {
            failed = true;
            // Leaves the loop instead of returning, so that the library is still ended and closed
            // before the partial rule is freed.
            break;
        }
        *tail = c;
        tail = &c->next;
    }
    end();
    TARVNFSDlCloseFunc();
    if (failed) {
        TARVNFSExtRuleFree(rule);
        return -1;
    }
    // An empty client list means that no entry matched, so the prepared rule is dropped.
    if (rule->pClient == nullptr) {
        TARVNFSExtRuleFree(rule);
        return 0;
    }
    *out = rule;
    return 1;
}

int TARVNFSRuleGet(const char *file, const char *path, TARVNFSRULE **out)
{
    if (file == nullptr || file[0] == '\0' || !TARVNFSIsValidVolumePath(path) || out == nullptr) {
        TARV_LOG(LOG_ERR, "Bad paramters: szTargetPath=%s", path != nullptr ? path : "(null)");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVNFSEXTRULE *ext = nullptr;
    const int rc = TARVNFSExtRuleGet(file, path, &ext);
    // Passes on both "not found" and failure; ext was not set in either case.
    if (rc != 1)
        return rc;
    TARVNFSRULE *basic = nullptr;
    const int mapped = TARVNFSMapExtRuleToRule(ext, &basic);
    // The basic rule is a separate copy, so the extended one can go whether or not the mapping
    // worked.
    TARVNFSExtRuleFree(ext);
    if (mapped != 0) {
        TARV_LOG(LOG_ERR, "TARVNFSMapExtRuleToRule faild");
        return -1;
    }
    *out = basic;
    return 1;
}
