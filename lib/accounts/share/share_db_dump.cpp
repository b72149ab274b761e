/*
 * Writes the share database back out as smb.conf text. DumpRecords walks the records in key order
 * and picks a writer by key: stored section lines go out almost as they are, while a share record
 * is unpacked, checked and spelled out as parameters. All of it is appended to one string in
 * memory, so the file is replaced only after the whole walk has succeeded. Last, the new file's
 * modification time is recorded in the database. The walk uses the handle's own cursor and moves
 * it.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bdb/indexed_cache.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/share.h"

namespace {

constexpr const char *kTmp = "/usr/tarv/etc/smb.conf.tmp";

// A user list between two "nobody", each member written so that Samba reads it whole.
std::string Wrapped(const char *list)
{
    // The comma after the list depends on the list being nonempty, so that an empty one does not
    // put an empty member between the two nobody entries.
    return std::string("nobody,") + tarv::share::ConfListText(list) + (list[0] != '\0' ? "," : "") + "nobody";
}

// A stored section as lines: a reserved section holds its name and then its parameters,
// a section that is no share holds its lines as they stood in the file (header included).
int SectionLinesDump(std::string &out, const void *value, int cbValue, bool reserved)
{
    if (value == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = TLIBCListDBUnpack(value, cbValue);
    // A section stores at least one line, its name or its header, so an empty list counts as
    // damage.
    if (list == nullptr || list->nItem < 1) {
        TARV_LOG(LOG_ERR, "errno=%d TLIBCListDBUnpack() failed!!", TLIBCErrGet());
        TLIBCSzListFree(list);
        return -1;
    }
    for (int i = 0; i < list->nItem; ++i) {
        const char *line = TLIBCSzListGet(list, i);
        // Items global and workgroup=HOME of a reserved section become the line [global] and a
        // tabbed workgroup=HOME.
        if (!reserved)
            out += std::string(line) + "\n";
        else if (i == 0)
            out += std::string("[") + line + "]\n";
        else
            out += std::string("\t") + line + "\n";
    }
    TLIBCSzListFree(list);
    return 0;
}

int GeneralSectionDump(std::string &out, const void *value, int cbValue)
{
    if (value == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVSHARE *unpacked = nullptr;
    const int rc = tarv::share::ShareDBUnPackBounded(static_cast<const TARVSHAREPACK *>(value), cbValue, &unpacked);
    // The owner takes over the unpacked record before rc is looked at, so every return below frees
    // it.
    const tarv::ShareOwner owner(unpacked);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "TARVShareDBUnPack() failed!! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    const TARVSHARE *share = owner.get();
    // A line break would start a parameter of its own, a trailing backslash would join
    // the next line to the path: such a record is never written.
    if (!tarv::share::ShareRecordIsWritable(share)) {
        TARV_LOG(LOG_ERR, "share [%s] holds a line break or a trailing backslash", share->szName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    std::string valid;
    // The valid users are the union of both lists: alice read-only and bob read-write give
    // alice,bob. The comma is added only when both lists have members.
    if (share->szROList[0] != '\0' && share->szRWList[0] != '\0')
        valid = std::string(share->szROList) + "," + share->szRWList;
    else
        valid = share->szROList[0] != '\0' ? share->szROList : share->szRWList;
    if (RemoveSameUsers(valid.data()) < 0) {
        TARV_LOG(LOG_ERR, "RemoveSameUsers() failed! tarverr=0x%04X, szUserList=[%s]", TLIBCErrGet(), valid.c_str());
        return -1;
    }
    // RemoveSameUsers edits the characters in place and cannot shorten the std::string itself, so
    // the length is cut back to the new terminator.
    valid.resize(strlen(valid.c_str()));
    char guest[32], writeable[32];
    if (ShareFTypeSetToConf(share->fType, guest, writeable, sizeof guest, sizeof writeable) != 0) {
        TARV_LOG(LOG_ERR, "ShareFTypeSetToConf() failed! tarverror=0x%04X, session[%s], fType=%d", TLIBCErrGet(),
                 share->szName, share->fType);
        return -1;
    }
    const uint32_t st = share->status;
    const bool encrypted = st & TARV_SHARE_STATUS_ENCRYPTED;
    const bool locked = st & TARV_SHARE_STATUS_LOCKED;
    auto yesNo = [](bool b) { return b ? "yes" : "no"; };
    out += std::string("[") + share->szName + "]\n";
    // For a blocked share the deny list is kept under forbidden, since invalid users is taken up
    // by an entry that shuts out the users group.
    if (st & TARV_SHARE_STATUS_BLOCKED) {
        out += "\tforbidden=" + Wrapped(share->szDenyList) + "\n";
        out += "\tinvalid users=nobody,@users,nobody\n";
    } else {
        out += "\tinvalid users=" + Wrapped(share->szDenyList) + "\n";
    }
    out += "\tvalid users=" + Wrapped(valid.c_str()) + "\n";
    out += std::string("\tcomment=\"") + share->szComment + "\"\n";
    out += std::string("\tpath=") + share->szPath + "\n";
    out += std::string("\tguest ok=") + guest + "\n";
    // A locked encrypted share is written as browseable=no whatever its own flag says, so the
    // encryption value carries that flag: set gives show, clear gives no. Unlocked, a set flag
    // gives browseable=yes with encryption=yes, and a clear one gives browseable=no with
    // encryption=hide.
    if (encrypted && locked)
        out += "\tbrowseable=no\n";
    else
        out += std::string("\tbrowseable=") + yesNo(share->blBrowseable) + "\n";
    if (encrypted) {
        if (locked)
            out += std::string("\tencryption=") + (share->blBrowseable ? "show" : "no") + "\n";
        else
            out += std::string("\tencryption=") + (share->blBrowseable ? "yes" : "hide") + "\n";
        if (st & TARV_SHARE_STATUS_AUTODECRYPT)
            out += "\tautodecrypt=yes\n";
        // Any length other than 16 is written as 32, 0 included.
        out += share->lenEncKey == 16 ? "\tlenEncKey=16\n" : "\tlenEncKey=32\n";
    }
    out += std::string("\tfileindex=") + yesNo(st & TARV_SHARE_STATUS_FILEINDEX) + "\n";
    out += std::string("\tmediaindex=") + yesNo(st & TARV_SHARE_STATUS_MEDIAINDEX) + "\n";
    out += std::string("\tedit tarvacl=") + yesNo(st & TARV_SHARE_STATUS_EDIT_ACL) + "\n";
    out += std::string("\tenable recycle bin=") + yesNo(st & TARV_SHARE_STATUS_RECYCLE) + "\n";
    out += std::string("\trecycle bin admin only=") + yesNo(st & TARV_SHARE_STATUS_RECYCLE_ADMIN) + "\n";
    out += std::string("\thide unreadable=") + yesNo(st & TARV_SHARE_STATUS_HIDE_UNREADABLE) + "\n";
    // ftpDisable is a bit set: 5 (1 + 4) writes yes for list and download and no for modify.
    out += std::string("\tftp disable list=") + yesNo(share->ftpDisable & 1) + "\n";
    out += std::string("\tftp disable modify=") + yesNo(share->ftpDisable & 2) + "\n";
    out += std::string("\tftp disable download=") + yesNo(share->ftpDisable & 4) + "\n";
    // The two lists are also written apart, because the merged valid users no longer tell which
    // right a member has.
    out += "\tread list=" + Wrapped(share->szROList) + "\n";
    out += "\twrite list=" + Wrapped(share->szRWList) + "\n";
    out += std::string("\twriteable=") + writeable + "\n";
    return 0;
}

// Every record in key order into out; the "#" keys (reserved sections, bookkeeping) lead.
int DumpRecords(TLIBBDB *db, std::string &out)
{
    if (TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCBdbCursorSetType() failed, tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    for (;;) {
        void *key = nullptr, *value = nullptr;
        int cbKey = 0, cbValue = 0;
        const int got = TLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue);
        // The first read uses the FIRST type; without the switch to NEXT the loop would read that
        // same record again and again.
        if (got == 0 && db->cursorType != TLIB_BDB_CURSOR_NEXT &&
            TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCBdbCursorSetType() failed, tarverr=0x%04X", TLIBCErrGet());
            TLIBCBdbFree(key);
            TLIBCBdbFree(value);
            return -1;
        }
        // The end of the records also arrives as a nonzero result, and only its error code tells
        // it from a real failure.
        if (got != 0) {
            TLIBCBdbFree(key);
            TLIBCBdbFree(value);
            return TLIBCErrGet() == TLIB_ERR_DB_END ? 0 : -1;
        }
        // A share's key is stored with its NUL, which the string must not include; cbKey bounds
        // the scan in case there is none.
        const std::string k(static_cast<char *>(key), strnlen(static_cast<char *>(key), static_cast<size_t>(cbKey)));
        int rc = 0;
        if (k.empty()) {
            TARV_LOG(LOG_WARNING, "TLIBCBdbCursorGet() get a NULL key!");
        } else if (k.starts_with(tarv::share::kKeptSectionKey)) {
            if ((rc = SectionLinesDump(out, value, cbValue, false)) != 0)
                TARV_LOG(LOG_ERR, "ReservedSectionDump() failed! key=%s, tarverr=0x%04X", k.c_str(), TLIBCErrGet());
        } else if (k[0] == '#') {
            // The type is asked for the name behind the #. Bookkeeping keys fall through with rc
            // still 0 and write nothing.
            if (TARVShareSectionTypeGet(k.c_str() + 1) == TARV_SHARE_SECTION_RESERVED &&
                (rc = SectionLinesDump(out, value, cbValue, true)) != 0)
                TARV_LOG(LOG_ERR, "ReservedSectionDump() failed! key=%s, tarverr=0x%04X", k.c_str(), TLIBCErrGet());
        } else if ((rc = GeneralSectionDump(out, value, cbValue)) != 0) {
            TARV_LOG(LOG_ERR, "GeneralSectionDump() failed!! key=%s, tarverr=0x%04X", k.c_str(), TLIBCErrGet());
        }
        TLIBCBdbFree(key);
        TLIBCBdbFree(value);
        if (rc != 0)
            return -1;
    }
}

}  // namespace

// Returns 0 only when both the file and the recorded time are written. A -1 does not always mean
// that smb.conf is unchanged, since the last steps run after the new file is in place.
int TARVShareDBDump(TARVSHAREDB *pDb)
{
    if (pDb == nullptr || pDb->pBdb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string text;
    if (tarv::OrOutOfMemory(-1, [&] { return DumpRecords(pDb->pBdb, text); }) != 0)
        return -1;

    // The directory is root's own: the temporary file keeps its fixed name. A power cut
    // leaves the old file or the whole new one, never an empty smb.conf.
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    rewrite.tempName = kTmp;
    rewrite.end = [&text](tarv::file::RewriteOut &out) {
        return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    // RewriteFile reports through this local which step failed, and the branches below choose the
    // log line by it.
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    if (tarv::file::RewriteFile(TARV_SHARE_SMB_CONF, rewrite) < 0) {
        // The flush line is for the writing out alone; opening and moving into place tell
        // their own failure.
        if (tarv::file::IsOpenStep(failed))
            TARV_LOG(LOG_ERR, "open for rewriting [%s] failed, errno=%d/%m", TARV_SHARE_SMB_CONF, errno);
        else if (failed == tarv::file::RewriteStep::kRename)
            TARV_LOG(LOG_ERR, "rename() [%s] -> [%s] failed, errno=%d/%m", kTmp, TARV_SHARE_SMB_CONF, errno);
        else if (failed == tarv::file::RewriteStep::kDirectorySync)
            TARV_LOG(LOG_ERR, "sync of the folder of [%s] failed, errno=%d/%m", TARV_SHARE_SMB_CONF, errno);
        else
            TARV_LOG(LOG_ERR, "fflush failed!! errno=%d/%m", errno);
        return -1;
    }

    // The cache now matches the file it wrote: record that file's time.
    struct stat st{};
    int rc = 0;
    // The time is read only after the rewrite, because replacing the file gives it a new
    // modification time.
    if (stat(TARV_SHARE_SMB_CONF, &st) != 0) {
        TARV_LOG(LOG_ERR, "stat() [%s] failed, errno=%d/%m", TARV_SHARE_SMB_CONF, errno);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        rc = -1;
    } else if (tarv::bdbcache::RecordSyncTime(pDb->pBdb, static_cast<int>(st.st_mtime)) != 0) {
        rc = -1;
    }
    if (rc != 0)
        TARV_LOG(LOG_ERR, "ShareDbConfSyncTimeSet() failed! tarverr=0x%04X", TLIBCErrGet());
    return rc;
}
