/*
 * Fills a TARVWINADVCONF from the "global" section of the file at TARV_WIN_SMBINFO_CONF. The
 * structure is zeroed first and the section is read into a hash, so a flag or text whose key is
 * absent stays zero or empty. A null argument or a failed hash allocation returns -1.
 */
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

void CopyText(TLIBSZHASH *hash, const char *key, char (&field)[1024])
{
    if (const char *v = TLIBCSzHashGetValue(hash, key); v != nullptr) {
        // strncpy adds no terminator when the value is 1023 characters or longer, so the last byte
        // is set by hand.
        strncpy(field, v, sizeof field - 1);
        field[sizeof field - 1] = '\0';
    }
}

}  // namespace

int TARVWinGetAdvConf(TARVWINADVCONF *pConf)
{
    if (pConf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(pConf, 0, sizeof *pConf);
    tarv::HashOwner global(TLIBCSzHashAlloc(1024));
    if (global.p == nullptr)
        return -1;
    // A result of zero or less is no error: the caller gets success and the zeroed structure.
    if (TLIBCFileGetSection(TARV_WIN_SMBINFO_CONF, "global", global.addr()) <= 0)
        return 0;
    TLIBSZHASH *h = global.p;
    auto yes = [h](const char *key) { return WinAdvConfKeyValueIs(h, key, "yes"); };
    pConf->blFollowSymlinks = yes("follow symlinks");
    pConf->blWideLinks = yes("wide links");
    pConf->blMsdfsRoot = yes("msdfs root");
    if (const char *v = TLIBCSzHashGetValue(h, "log level"); v != nullptr)
        pConf->logLevel = atoi(v);
    pConf->blEnableVetoFiles = yes("enable veto files");
    CopyText(h, "veto files", pConf->szVetoFiles);
    pConf->blServerSigning = yes("server signing");
    pConf->blVfsDirsort = WinAdvConfKeyValueIs(h, "vfs objects", "dirsort");
    pConf->blEnableNt4Enum = yes("enable nt4 enum");
    pConf->blResetOnZeroVc = yes("reset on zero vc");
    pConf->blAdvancedDomainOption = yes("advanced_domain_option");
    const char *expand = TLIBCSzHashGetValue(h, "winbind expand groups");
    const int groups = expand != nullptr ? atoi(expand) : 0;
    // Only 1 to 99 is accepted. "0", "100", text that atoi reads as 0 and an absent key all give
    // 1.
    pConf->winbindExpandGroups = groups >= 1 && groups <= 99 ? groups : 1;
    CopyText(h, "register nic", pConf->szRegisterNic);
    return 0;
}
