/*
 * Converts NFS rules between the basic form and the extended one, which adds the insecure option
 * and the security flavours. A rule conversion builds a new rule with its own client list and
 * converts the clients one by one, so source and result share no memory. Going to basic loses the
 * added options, and going back fills them with fixed values. Each form has its own free function.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "nfs/nfs_internal.h"

// Fills in what the basic form cannot say: insecure off and sys as the only flavour. A client that
// allowed only krb5 therefore comes back from a round trip with sys 1 and krb5 0. The next link is
// left alone.
int TARVNFSMapOptToExtOpt(const TARVNFSCLIENT *client, TARVNFSEXTCLIENT *out)
{
    if (client == nullptr || out == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A host without its end is refused, never cut into another host.
    if (!tarv::nfs::FitsField(client->szHost, sizeof(client->szHost)))
        return -1;
    // The length is that of the destination, so the two host fields must keep matching sizes.
    memcpy(out->szHost, client->szHost, sizeof(out->szHost));
    out->privilege = client->privilege;
    out->rootSquash = client->rootSquash;
    out->sync = client->sync;
    out->insecure = 0;
    out->krb5 = out->krb5i = out->krb5p = 0;
    out->sys = 1;
    return 0;
}

// Copies only the options both forms have; insecure and the four flavours are dropped.
int TARVNFSMapExtendOptToOpt(const TARVNFSEXTCLIENT *client, TARVNFSCLIENT *out)
{
    if (client == nullptr || out == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A host without its end is refused, never cut into another host.
    if (!tarv::nfs::FitsField(client->szHost, sizeof(client->szHost)))
        return -1;
    memcpy(out->szHost, client->szHost, sizeof(out->szHost));
    out->privilege = client->privilege;
    out->rootSquash = client->rootSquash;
    out->sync = client->sync;
    return 0;
}

// On success the caller owns *out and frees it with TARVNFSExtRuleFree; on failure *out is not
// written. A rule without clients gives a rule with an empty list.
int TARVNFSMapRuleToExtRule(const TARVNFSRULE *rule, TARVNFSEXTRULE **out)
{
    if (rule == nullptr || out == nullptr) {
        TARV_LOG(LOG_ERR, "Bad paramters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::nfs::FitsField(rule->szPath, sizeof(rule->szPath)))
        return -1;
    auto *ext = static_cast<TARVNFSEXTRULE *>(calloc(1, sizeof(TARVNFSEXTRULE)));
    if (ext == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate memory for: errno=%s", strerror(errno));
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memcpy(ext->szPath, rule->szPath, sizeof(ext->szPath));
    // Points at the link to fill next, first pClient and then the next of the last node, so
    // clients keep their order and the first needs no special case.
    TARVNFSEXTCLIENT **tail = &ext->pClient;
    for (const TARVNFSCLIENT *c = rule->pClient; c != nullptr; c = c->next) {
        auto *n = static_cast<TARVNFSEXTCLIENT *>(calloc(1, sizeof(TARVNFSEXTCLIENT)));
        if (n == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to allocate memory");
            TARV_LOG(LOG_ERR, "Failed to TARVNFSMapOptToExtOpt errno=%s", strerror(errno));
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARVNFSExtRuleFree(ext);
            return -1;
        }
        *tail = n;
        // The node is in the list before it is converted, so a failure below frees it along with
        // the rest; calloc has already ended the list after it.
        tail = &n->next;
        if (TARVNFSMapOptToExtOpt(c, n) != 0) {
            TARV_LOG(LOG_ERR, "Failed to TARVNFSMapOptToExtOpt errno=%s", strerror(errno));
            TARVNFSExtRuleFree(ext);
            return -1;
        }
    }
    *out = ext;
    return 0;
}

// Works as TARVNFSMapRuleToExtRule does, in the other direction: *out is written only on success,
// and the caller frees it with TARVNFSRuleFree.
int TARVNFSMapExtRuleToRule(const TARVNFSEXTRULE *rule, TARVNFSRULE **out)
{
    if (rule == nullptr || out == nullptr) {
        TARV_LOG(LOG_ERR, "Bad paramters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::nfs::FitsField(rule->szPath, sizeof(rule->szPath)))
        return -1;
    auto *basic = static_cast<TARVNFSRULE *>(calloc(1, sizeof(TARVNFSRULE)));
    if (basic == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate memory");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    memcpy(basic->szPath, rule->szPath, sizeof(basic->szPath));
    TARVNFSCLIENT **tail = &basic->pClient;
    for (const TARVNFSEXTCLIENT *c = rule->pClient; c != nullptr; c = c->next) {
        auto *n = static_cast<TARVNFSCLIENT *>(calloc(1, sizeof(TARVNFSCLIENT)));
        if (n == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to allocate memory");
            TARV_LOG(LOG_ERR, "Failed to TARVNFSMapExtendOptToOpt");
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            TARVNFSRuleFree(basic);
            return -1;
        }
        *tail = n;
        // Linked before conversion here too, so that TARVNFSRuleFree reaches this node on failure.
        tail = &n->next;
        if (TARVNFSMapExtendOptToOpt(c, n) != 0) {
            TARV_LOG(LOG_ERR, "Failed to TARVNFSMapExtendOptToOpt");
            TARVNFSRuleFree(basic);
            return -1;
        }
    }
    *out = basic;
    return 0;
}

// Frees the clients and then the rule; NULL is accepted.
void TARVNFSExtRuleFree(TARVNFSEXTRULE *rule)
{
    if (rule == nullptr)
        return;
    for (TARVNFSEXTCLIENT *c = rule->pClient; c != nullptr;) {
        // Read before the free, since the node is gone afterwards.
        TARVNFSEXTCLIENT *next = c->next;
        free(c);
        c = next;
    }
    free(rule);
}

// The same walk for the basic form, whose client nodes are another type.
void TARVNFSRuleFree(TARVNFSRULE *rule)
{
    if (rule == nullptr)
        return;
    for (TARVNFSCLIENT *c = rule->pClient; c != nullptr;) {
        TARVNFSCLIENT *next = c->next;
        free(c);
        c = next;
    }
    free(rule);
}
