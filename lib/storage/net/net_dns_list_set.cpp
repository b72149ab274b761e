/*
 * Writes a list of name servers as the static resolver file and then switches the DNS mode to
 * static, which puts that file to use. Entries are all checked before the write, so one bad
 * address leaves the file untouched.
 */
#include <string>

#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/net.h"

int TLIBNetDNSListSet(TLIBSZLIST *pList)
{
    if (pList == nullptr || pList->nItem <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        const char *server = TLIBCSzListGet(pList, i);
        if (server == nullptr || *server == '\0' || TLIBNetIPAddrFamilyGet(server) == 0) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    const bool written = tarv::OrOutOfMemory(false, [&] {
        std::string text;
        for (int i = 0; i < pList->nItem; ++i)
            text += std::string("nameserver\t") + TLIBCSzListGet(pList, i) + "\n";
        // A new list each time, owner-only as before, whatever stood at the name.
        tarv::file::Rewrite rewrite;
        rewrite.createMode = 0600;
        rewrite.fresh = true;
        rewrite.replaceLink = true;
        rewrite.end = [&text](tarv::file::RewriteOut &out) {
            return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
        };
        return tarv::file::RewriteFile(TARV_RESOLV_CONF_STATIC, rewrite) == 1;
    });
    if (!written)
        return -1;
    // The file has to be written before this call: the update it triggers takes the static list as
    // its source and deletes it afterwards.
    return TLIBNetDNSModeSet("static") < 0 ? -1 : 0;
}
