/*
 * Stores advanced Samba options in [global] of the file named by TARV_WIN_SMBINFO_CONF.
 * TARVWinSetAdvConf checks the free-text fields, loads the present section into a hash, lets the
 * domain and file helpers overwrite the keys of the requested part, and then rewrites the file
 * from that hash. The helpers change only the hash, so an error in either leaves the file as it
 * was. The settings struct is passed by value throughout, so ending its strings does not touch the
 * caller's copy.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_section.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

const char *YesNo(int flag) { return flag ? "yes" : "no"; }

// A false result ends the caller's && chain at once. Keys set before it stay in the hash, which
// TARVWinSetAdvConf then drops unwritten.
bool Set(TLIBSZHASH **ppHash, const char *key, const char *value)
{
    if (TLIBCSzHashSetValue(ppHash, key, value) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return false;
    }
    return true;
}

}  // namespace

// The comparison is exact, letter case included; a null argument or an absent key gives 0, the
// same as a different value.
int WinAdvConfKeyValueIs(TLIBSZHASH *pHash, const char *szKey, const char *szValue)
{
    if (pHash == nullptr || szKey == nullptr || szValue == nullptr)
        return 0;
    const char *v = TLIBCSzHashGetValue(pHash, szKey);
    return v != nullptr && strcmp(v, szValue) == 0 ? 1 : 0;
}

int WinAdvConfFileKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash)
{
    char level[16];
    snprintf(level, sizeof level, "%d", conf.logLevel);
    conf.szVetoFiles[sizeof conf.szVetoFiles - 1] = '\0';
    // blWideLinks drives two keys, because Samba may ignore "wide links" while unix extensions are
    // on unless "allow insecure widelinks" is set too. "vfs objects" is replaced as a whole: any
    // blVfsDirsort other than 1 stores an empty value.
    const bool ok = Set(ppHash, "follow symlinks", YesNo(conf.blFollowSymlinks)) &&
                    Set(ppHash, "wide links", YesNo(conf.blWideLinks)) &&
                    Set(ppHash, "allow insecure widelinks", YesNo(conf.blWideLinks)) &&
                    Set(ppHash, "msdfs root", YesNo(conf.blMsdfsRoot)) &&
                    Set(ppHash, "vfs objects", conf.blVfsDirsort == 1 ? "dirsort" : "") &&
                    Set(ppHash, "enable veto files", YesNo(conf.blEnableVetoFiles)) &&
                    Set(ppHash, "reset on zero vc", YesNo(conf.blResetOnZeroVc)) &&
                    Set(ppHash, "log level", level) && Set(ppHash, "veto files", conf.szVetoFiles);
    return ok ? 0 : -1;
}

int WinAdvConfDomainKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash)
{
    tarv::ListOwner nics(TLIBCSzListAlloc(1024));
    int cbJoined = 1024;
    // Zeroed, so it is already an empty string: when no interface is named, "register nic" is
    // stored empty.
    tarv::MallocPtr<char> joined(static_cast<char *>(calloc(1, static_cast<size_t>(cbJoined))));
    if (nics.p == nullptr || joined == nullptr)
        return -1;
    conf.szRegisterNic[sizeof conf.szRegisterNic - 1] = '\0';
    // A list such as "eth0,eth1" is split, its names are checked, and it is joined again with
    // commas. A failed check returns before any domain key is set.
    if (conf.szRegisterNic[0] != '\0') {
        if (TLIBCStrSep(conf.szRegisterNic, ",", nics.addr()) < 0 || TARVWinCheckNic(nics.p) < 0)
            return -1;
        // The join gets the address of the buffer pointer and of its size, so it may put another
        // block in place. Ownership is given up for the call and taken back before rc is tested,
        // so the early return frees the right block.
        char *buf = joined.release();
        const int rc = TLIBCSzListJoin(nics.p, ",", &buf, &cbJoined);
        joined.reset(buf);
        if (rc < 0)
            return -1;
    }
    char groups[16];
    snprintf(groups, sizeof groups, "%d", conf.winbindExpandGroups);
    const bool ok = Set(ppHash, "enable nt4 enum", YesNo(conf.blEnableNt4Enum)) &&
                    Set(ppHash, "server signing", YesNo(conf.blServerSigning)) &&
                    Set(ppHash, "advanced_domain_option", YesNo(conf.blAdvancedDomainOption)) &&
                    Set(ppHash, "register nic", joined.get()) && Set(ppHash, "winbind expand groups", groups);
    return ok ? 0 : -1;
}

int TARVWinSetAdvConf(TARVWINADVCONF conf, TARV_WIN_ADVCONF_PART part)
{
    // The part is tested as a bit mask further down, but only these three values are accepted.
    if (part != TARV_WIN_ADVCONF_FILE && part != TARV_WIN_ADVCONF_DOMAIN && part != TARV_WIN_ADVCONF_ALL) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Samba reads this file as root: a line break would add options of its own.
    conf.szVetoFiles[sizeof conf.szVetoFiles - 1] = '\0';
    // Both arrays need their NUL before the check, because the conversion to string_view scans for
    // it.
    conf.szRegisterNic[sizeof conf.szRegisterNic - 1] = '\0';
    if (!tarv::wins::SafeConfValue(conf.szVetoFiles, false) || !tarv::wins::SafeConfValue(conf.szRegisterNic, false)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::HashOwner global(TLIBCSzHashAlloc(1024));
    // Starting from the stored section keeps what is not being changed: a call for the file part
    // alone writes "register nic" back with its old value.
    if (global.p == nullptr || TLIBCFileGetSection(TARV_WIN_SMBINFO_CONF, "global", global.addr()) < 0)
        return -1;
    if (part & TARV_WIN_ADVCONF_DOMAIN) {
        if (WinAdvConfDomainKeysSet(conf, global.addr()) != 0)
            return -1;
    }
    if (part & TARV_WIN_ADVCONF_FILE) {
        if (WinAdvConfFileKeysSet(conf, global.addr()) != 0)
            return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string section;
        // The text is built in full before the rewrite begins, so a failure here leaves the file
        // alone.
        if (!tarv::file::SectionText("global", global.p, "    %s=%s\n", section))
            return -1;
        // The file holds [global] alone, as the section adder writes it into an empty file.
        tarv::file::Rewrite rewrite;
        // Commits only if both the leading line break and the section were written; a short write
        // ends in kFail instead.
        rewrite.end = [&](tarv::file::RewriteOut &out) {
            return out.Put("\n") && out.Put(section) ? tarv::file::RewriteEnd::kCommit
                                                     : tarv::file::RewriteEnd::kFail;
        };
        // RewriteFile reports success as 1; other results become -1.
        return tarv::file::RewriteFile(TARV_WIN_SMBINFO_CONF, rewrite) == 1 ? 0 : -1;
    });
}
