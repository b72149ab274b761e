/*
 * Writes NFS rules into an exports file. The rule is checked first; then the file is rebuilt as
 * one text: existing entries are read through the loaded library and printed again, those of the
 * target are left out, and the new rule is added at the end. The text replaces the file only when
 * the rewrite commits. The printing functions append to a string and use the same syntax for old
 * and new entries.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/log.h"
#include "file/rewrite.h"
#include "nfs/nfs_internal.h"
#include "tarv/unicode.h"

namespace {

// EntryOf pairs this table with its own list of flags by index, so the order sys, krb5, krb5i,
// krb5p must be the same in both.
const TARV_SEC_FLAVOR kFlavors[] = {
    {"sys", NFS_FLAVOR_SYS},
    {"krb5", NFS_FLAVOR_KRB5},
    {"krb5i", NFS_FLAVOR_KRB5I},
    {"krb5p", NFS_FLAVOR_KRB5P},
};

void Appendf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// vasprintf allocates a buffer that fits the result, so no text is cut; its failure is thrown as
// bad_alloc, like that of a string that cannot grow.
void Appendf(std::string &out, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = nullptr;
    const int len = vasprintf(&text, format, ap);
    va_end(ap);
    if (len < 0)
        throw std::bad_alloc();
    out.append(text, static_cast<size_t>(len));
    free(text);
}

// pairs counts ranges, not numbers: {5, 5, 10, 20} with pairs 2 is printed as "5,10-20,". The last
// comma separates the list from the next option.
void IdList(std::string &out, const char *word, const int32_t *ids, int32_t pairs)
{
    out += word;
    for (int32_t i = 0; i < pairs; ++i) {
        const int32_t first = ids[2 * i], last = ids[2 * i + 1];
        if (first == last)
            Appendf(out, "%d,", first);
        else
            Appendf(out, "%d-%d,", first, last);
    }
}

// A host is written as it stands inside the exports syntax: one that holds a separator,
// an option bracket, a quote, an escape or a comment would add exports of its own.
bool HostIsPlain(const char *host)
{
    // Read as unsigned, so that UTF-8 bytes above 0x7f do not turn negative and count as control
    // characters.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(host); *p != '\0'; ++p) {
        if (*p < 0x20 || *p == 0x7f || *p == ' ' || *p == '(' || *p == ')' || *p == '"' || *p == '\\' ||
            *p == '#')
            return false;
    }
    return true;
}

// Everything a rule would write is checked before the file is touched.
bool RuleIsWritable(const TARVNFSEXTRULE *rule)
{
    // No rule means that entries are only removed, so there is nothing to check.
    if (rule == nullptr)
        return true;
    if (!tarv::nfs::FitsField(rule->szPath, sizeof(rule->szPath)))
        return false;
    for (const TARVNFSEXTCLIENT *c = rule->pClient; c != nullptr; c = c->next) {
        if (!tarv::nfs::FitsField(c->szHost, sizeof(c->szHost)))
            return false;
        if (!HostIsPlain(c->szHost)) {
            TARV_LOG(LOG_ERR, "Bad NFS client host: [%s]", c->szHost);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return false;
        }
    }
    return true;
}

// The export entry of one client of a rule, in a zeroed record.
void EntryOf(const TARVNFSEXTCLIENT &c, TARV_EXPORT_ENTRY &e, std::string &host)
{
    e = TARV_EXPORT_ENTRY{};
    host = c.szHost;
    // The entry points into host, so host must outlive the entry and stay unchanged while it is in
    // use.
    e.szHost = host.data();
    if (c.privilege == 0)
        e.flags |= NFSEXP_READONLY;
    // Both squash modes set the same flag and differ only in the anonymous user; ClientOf tells
    // them apart by that number when it reads the file back.
    switch (c.rootSquash) {
    case NFS_ROOT_SQUASH_1024:
        e.flags |= NFSEXP_ROOTSQUASH;
        e.anonUid = 1024;
        e.anonGid = 100;
        break;
    case NFS_ROOT_SQUASH_NONE:
        e.anonUid = 1025;
        e.anonGid = 100;
        break;
    case NFS_ROOT_SQUASH_1025:
        e.flags |= NFSEXP_ROOTSQUASH;
        e.anonUid = 1025;
        e.anonGid = 100;
        break;
    default:
        break;
    }
    if (c.sync == 0)
        e.flags |= NFSEXP_ASYNC;
    if (c.insecure == 1)
        e.flags |= NFSEXP_INSECURE_PORT;
    const int32_t allowed[] = {c.sys, c.krb5, c.krb5i, c.krb5p};
    int n = 0;
    // n moves only for an allowed flavour, so the list has no gaps; the printer stops at the first
    // empty slot. With sys and krb5p set, slots 0 and 1 are used and "sec=sys:krb5p," is printed.
    // With none set, no sec option is written.
    for (size_t i = 0; i < sizeof(kFlavors) / sizeof(kFlavors[0]); ++i) {
        if (allowed[i] == 1) {
            e.sec[n].pFlavor = &kFlavors[i];
            e.sec[n].flags = e.flags;
            ++n;
        }
    }
    e.flags &= ~(NFSEXP_ALLSQUASH | NFSEXP_NOHIDE | NFSEXP_FSID | NFSEXP_CROSSMOUNT | NFSEXP_NOACL);
    // These two are printed as "no_subtree_check" and "insecure_locks".
    e.flags |= NFSEXP_NOSUBTREECHECK | NFSEXP_NOAUTHNLM;
}

}  // namespace

namespace tarv::nfs {

// Starts the path on a new line and writes characters that have a meaning in the syntax as a
// backslash and three octal digits: a space becomes \040 and '#' becomes \043. The width is fixed
// so that a digit following in the path is not read as part of the escape. Other bytes, UTF-8
// included, pass unchanged.
void NFSPathEscape(std::string &out, const char *path)
{
    if (path == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return;
    }
    out += '\n';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p != '\0'; ++p) {
        if (*p < 0x20 || *p == 0x7f || *p == ' ' || *p == '"' || *p == '\\' || *p == '#')
            Appendf(out, "\\%03o", *p);
        else
            out += static_cast<char>(*p);
    }
}

// Prints one client with its options in brackets, to follow a path already printed. Each option
// ends in a comma, which works because the anonuid and anongid pair is always written last and
// closes the bracket. A read-write, synchronous client that squashes root starts with
// "rw,sync,no_wdelay,root_squash,".
void NFSExportEntryPrint(std::string &out, const TARV_EXPORT_ENTRY *e)
{
    if (e == nullptr)
        return;
    Appendf(out, "\t%s(", e->szHost != nullptr ? e->szHost : "");
    Appendf(out, "%s,", (e->flags & NFSEXP_READONLY) ? "ro" : "rw");
    out += (e->flags & NFSEXP_ASYNC) ? "async,no_wdelay," : "sync,no_wdelay,";
    if (e->flags & NFSEXP_NOHIDE)
        out += "nohide,";
    if (e->flags & NFSEXP_CROSSMOUNT)
        out += "crossmnt,";
    if (e->flags & NFSEXP_INSECURE_PORT)
        out += "insecure,";
    out += (e->flags & NFSEXP_ROOTSQUASH) ? "root_squash," : "no_root_squash,";
    if (e->flags & NFSEXP_ALLSQUASH)
        out += "all_squash,";
    // Named either way: the NFS server warns of every client that names neither.
    out += (e->flags & NFSEXP_NOSUBTREECHECK) ? "no_subtree_check," : "subtree_check,";
    if (e->flags & NFSEXP_NOAUTHNLM)
        out += "insecure_locks,";
    if (e->flags & NFSEXP_NOACL)
        out += "noacl,";
    if (e->flags & NFSEXP_FSID)
        Appendf(out, "fsid=%d,", e->fsid);
    if (e->szUUID != nullptr)
        Appendf(out, "fsid=%s,", e->szUUID);
    // An empty mount point is written as the bare word "mountpoint", another one as "mountpoint="
    // and its path.
    if (e->szMountPoint != nullptr)
        Appendf(out, "mountpoint%s%s,", e->szMountPoint[0] != '\0' ? "=" : "", e->szMountPoint);
    switch (e->fslocMethod) {
    case NFS_FSLOC_NONE:
        break;
    case NFS_FSLOC_REFER:
        Appendf(out, "refer=%s,", e->szFslocData != nullptr ? e->szFslocData : "");
        break;
    case NFS_FSLOC_REPLICAS:
        Appendf(out, "replicas=%s,", e->szFslocData != nullptr ? e->szFslocData : "");
        break;
    default:
        TARV_LOG(LOG_ERR, "unknown fsloc method for %s:%s", e->szHost != nullptr ? e->szHost : "", e->szPath);
        break;
    }
    // The first flavour follows "sec=", the others a colon.
    if (e->sec[0].pFlavor != nullptr) {
        Appendf(out, "sec=%s", e->sec[0].pFlavor->szName);
        for (int i = 1; i < TARV_EXPORT_SEC_MAX && e->sec[i].pFlavor != nullptr; ++i)
            Appendf(out, ":%s", e->sec[i].pFlavor->szName);
        out += ",";
    }
    if (e->pSquashUids != nullptr)
        IdList(out, "squash_uids=", e->pSquashUids, e->nSquashUids);
    if (e->pSquashGids != nullptr)
        IdList(out, "squash_gids=", e->pSquashGids, e->nSquashGids);
    Appendf(out, "anonuid=%d,anongid=%d)", e->anonUid, e->anonGid);
}

// Prints the path once and then each client on the same line; with no clients only the path is
// written.
void NFSExportRulePrint(std::string &out, const char *path, const TARVNFSEXTCLIENT *clients)
{
    if (path == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return;
    }
    NFSPathEscape(out, path);
    for (const TARVNFSEXTCLIENT *c = clients; c != nullptr; c = c->next) {
        TARV_EXPORT_ENTRY entry;
        std::string host;
        EntryOf(*c, entry, host);
        NFSExportEntryPrint(out, &entry);
    }
}

int NFSExportsRuleSet(const char *file, const char *target, const TARVNFSEXTRULE *rule)
{
    if (file == nullptr || file[0] == '\0' || target == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // In the exports map the target is a key, not a path, so only other files need a volume path.
    if (strcmp(file, NFS_EXPORTS_MAP_FILE) != 0 && !TARVNFSIsValidVolumePath(target)) {
        TARV_LOG(LOG_ERR, "Bad paramters: szTarget=%s", target);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!FitsField(target, sizeof(TARVNFSEXTRULE::szPath)) || !RuleIsWritable(rule))
        return -1;

    file::Rewrite rw;
    rw.createMode = 0644;
    rw.end = [&](file::RewriteOut &out) {
        std::string text;
        // A file that does not exist counts as empty, and the rule becomes its first entry. Any
        // other access error fails, because going on would replace entries that were not read.
        if (access(file, R_OK) != 0) {
            if (errno != ENOENT) {
                TARV_LOG(LOG_ERR, "%s NOT found, errno=%s", file, strerror(errno));
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
                return file::RewriteEnd::kFail;
            }
        } else {
            TARV_SETEXPORTENT_FN set = nullptr;
            TARV_GETEXPORTENT_FN get = nullptr;
            TARV_ENDEXPORTENT_FN end = nullptr;
            if (TARVNFSDlOpenFunc(&set, &get, &end) != 0)
                return file::RewriteEnd::kFail;
            set(file, "r");
            // The previous path whole: two long paths that share a beginning are two lines.
            std::string previous;
            bool first = true;
            while (const TARV_EXPORT_ENTRY *e = get(0, 1)) {
                // The library gives one entry per client, so the path is printed only when it
                // changes: two entries of /volume1/a and one of /volume1/b make two lines.
                const bool newPath = first || previous != e->szPath;
                first = false;
                previous = e->szPath;
                if (TLIBCUnicodeUTF8StrCaseCmp(e->szPath, target) == 0)
                    continue;
                if (newPath)
                    NFSPathEscape(text, e->szPath);
                NFSExportEntryPrint(text, e);
            }
            // Must come before the close, which may unload the code that end points to.
            end();
            TARVNFSDlCloseFunc();
        }
        // For a volume path the rule goes under its own szPath, which may differ from the target:
        // the old path's entries go out and the new path's come in within one rewrite. A map key
        // is written as the target itself.
        if (rule != nullptr)
            NFSExportRulePrint(text, TARVNFSIsValidVolumePath(target) ? rule->szPath : target, rule->pClient);
        return out.Put(text) ? file::RewriteEnd::kCommit : file::RewriteEnd::kFail;
    };
    const int rc = tarv::OrOutOfMemory(-1, [&] { return file::RewriteFile(file, rw); });
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "failed to rewrite %s " TLIBC_ERR_FMT, file, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int NFSExportsRuleWrite(const char *file, const char *target, const TARVNFSEXTRULE *rule)
{
    return NFSExportsRuleSet(file, target, rule) == 0 ? 0 : -1;
}

}  // namespace tarv::nfs
