/*
 * Fills the share database from an open share configuration file. The build gathers the lines of
 * one section, a share's in a hash and a reserved one's in a list, and stores them when the next
 * header or the end of the file is reached. Both containers are reused and emptied between
 * sections. A section that cannot be stored is logged and left out, while running out of memory
 * ends the build. The file's time is recorded last, so a build that fails earlier does not mark
 * the database as matching the file.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/str.h"
#include "tarv/user.h"

namespace {

// One line of a share section into the hash; -1 for a line that is no pair and not
// empty (a comment, a line without "=", an empty key).
int SetShareLine(char *line, TLIBSZHASH **hash)
{
    if (line[0] == '#' || line[0] == ';') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    tarv::ListOwner pair(TLIBCSzListAlloc(256));
    if (pair.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The test for an empty line relies on the caller's trim: a blank line arrives as "", does not
    // split into a pair and is accepted as nothing to store.
    if (TLIBCStrSepPair(line, pair.addr()) != 0 || pair.p->nItem < 2) {
        if (line[0] == '\0')
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return TLIBCSzHashSetValue(hash, TLIBCSzListGet(pair.p, 0), TLIBCSzListGet(pair.p, 1)) < 0 ? -1 : 0;
}

}  // namespace

namespace tarv::share {

// Stores one collected section, taken from hash for a share and from list for a reserved one. -2
// is kept for running out of memory, so that the build can stop on it; other failures give -1 and
// cost just this section. The account databases are not used for a reserved section and may then
// be null.
int ShareDBSetOneWith(TARVSHAREDB *db, TLIBSZLIST *list, TLIBSZHASH *hash, const char *name, int type,
                      TARVGROUPDB *groupDb, TARVUSERDB *userDb)
{
    if (db == nullptr || list == nullptr || hash == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (type == TARV_SHARE_SECTION_SHARE) {
        if (hash->nUsed <= 0)
            return -1;  // an empty share section is not stored
        TARVSHARE *share = ShareAllocFromConfWith(name, hash, groupDb, userDb);
        if (share == nullptr) {
            TARV_LOG(LOG_ERR, "ShareAllocFromConf [%s] failed. tarverr=0x%04X", name, TLIBCErrGet());
            return TLIBCErrGet() == TLIB_ERR_OUT_OF_MEMORY ? -2 : -1;
        }
        const int rc = TARVShareDBSet(db, nullptr, share);
        if (rc != 0)
            TARV_LOG(LOG_ERR, "TARVShareDBSet failed. tarverr=0x%04X", TLIBCErrGet());
        // Taken before TARVShareFree, so that nothing this call does to the error record can
        // change the choice between -2 and -1.
        const int code = TLIBCErrGet();
        TARVShareFree(share);
        return rc == 0 ? 0 : (code == TLIB_ERR_OUT_OF_MEMORY ? -2 : -1);
    }
    if (type == TARV_SHARE_SECTION_RESERVED) {
        if (list->nItem <= 0)
            return -1;
        if (TLIBCListDBSet(db->pBdb, name, list) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCListDBSet [%s] failed. tarverr=0x%04X", name, TLIBCErrGet());
            return -1;
        }
        return 0;
    }
    TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);
    TARV_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", type);
    return -1;
}

}  // namespace tarv::share

// Stores a single section without databases from the caller: it opens them itself for a share, and
// folds -2 into -1.
int ShareDBSetOne(TARVSHAREDB *pDb, TLIBSZLIST *pList, TLIBSZHASH *pHash, const char *szName, int secType)
{
    if (pDb == nullptr || pList == nullptr || pHash == nullptr || szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (secType != TARV_SHARE_SECTION_SHARE)
        return tarv::share::ShareDBSetOneWith(pDb, pList, pHash, szName, secType, nullptr, nullptr) == 0 ? 0 : -1;
    TARVGROUPDB *groups = TARVGroupDBOpen();
    // The user database is opened only after the group one, so a null users covers a failure of
    // either. Both closes below run in that case too.
    TARVUSERDB *users = groups != nullptr ? TARVUserDBOpen() : nullptr;
    int rc = -1;
    if (users == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    else
        rc = tarv::share::ShareDBSetOneWith(pDb, pList, pHash, szName, secType, groups, users) == 0 ? 0 : -1;
    TARVUserDBClose(users);
    TARVGroupDBClose(groups);
    return rc;
}

// Empties the container that the given section type fills. A negative type empties nothing, so a
// caller has to reset before it sets its type to -1.
void ShareDBSectionValueReset(TLIBSZLIST *pList, TLIBSZHASH *pHash, int secType)
{
    if (pList == nullptr || pHash == nullptr || secType < 0)
        return;
    if (secType == TARV_SHARE_SECTION_SHARE && pHash->nUsed > 0)
        TLIBCSzHashClear(pHash);
    else if (secType == TARV_SHARE_SECTION_RESERVED && pList->nItem > 0)
        TLIBCSzListReset(pList);
}

int TARVShareDBBuild(FILE *fp, TARVSHAREDB *pDb)
{
    if (fp == nullptr || pDb == nullptr || pDb->pBdb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner reserved(TLIBCSzListAlloc(512));
    if (reserved.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    tarv::HashOwner section(TLIBCSzHashAlloc(1024));
    if (section.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The account databases every share section's lists are expanded with, opened once.
    // Without them no section could be built whole: the build fails and the cache it
    // would replace stays.
    struct Accounts {
        TARVGROUPDB *groups = nullptr;
        TARVUSERDB *users = nullptr;
        // Closes both databases on each way out of the build, early returns included.
        ~Accounts()
        {
            TARVUserDBClose(users);
            TARVGroupDBClose(groups);
        }
    } accounts;
    accounts.groups = TARVGroupDBOpen();
    accounts.users = accounts.groups != nullptr ? TARVUserDBOpen() : nullptr;
    if (accounts.users == nullptr) {
        TARV_LOG(LOG_ERR, "account databases cannot be opened, tarverr=0x%04X", TLIBCErrGet());
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }

    // -1 means that no section is being collected: before the first header, after an unreadable
    // header or after a bad line. Lines are then skipped and store has nothing to do.
    int type = -1;
    std::string name;
    // Stores the section collected so far and returns false only when memory ran out. With
    // sections "a" and "b" in the file, "a" is stored at the header of "b", and "b" after the
    // loop.
    auto store = [&](int line) -> bool {
        if (type < 0)
            return true;
        const int rc = tarv::share::ShareDBSetOneWith(pDb, reserved.p, section.p, name.c_str(), type,
                                                      accounts.groups, accounts.users);
        if (rc != 0)
            syslog(LOG_ERR, "%s:%d ShareDBSetOne() failed! tarverr=0x%04X", __FILE_NAME__, line, TLIBCErrGet());
        // Runs after a failed store as well, so that no leftovers slip into the next section.
        ShareDBSectionValueReset(reserved.p, section.p, type);
        return rc != -2;
    };

    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    for (;;) {
        // getline may move the buffer, so the owner gives it up for the call and takes back what p
        // holds afterwards, also when the read failed. cap describes the same buffer and has to
        // live as long as it does.
        char *p = buf.release();
        const ssize_t len = getline(&p, &cap, fp);
        buf.reset(p);
        if (len < 0)
            break;
        char *line = buf.get();
        if (TLIBCFileIsSectionLine(line, static_cast<int>(len)) == 1) {
            // Has to come before the header is parsed: name and type still describe the section
            // that just ended.
            if (!store(__LINE__))
                return -1;
            char parsed[495];
            if (TARVShareParseSectionName(line, parsed, sizeof parsed) != 0) {
                TARV_LOG(LOG_ERR, "Failed to parse section name[%s], tarverr=0x%04X", line, TLIBCErrGet());
                type = -1;
                continue;
            }
            name = parsed;
            type = TARVShareSectionTypeGet(parsed);
            // The name goes in as the first item, so a reserved section without lines still holds
            // one item and passes the empty test in ShareDBSetOneWith.
            if (type == TARV_SHARE_SECTION_RESERVED && TLIBCSzListPush(reserved.addr(), parsed) < 0) {
                TARV_LOG(LOG_ERR, "TLIBCSzListPush [%s] failed!! tarverr=0x%04X", parsed, TLIBCErrGet());
                type = -1;
            }
            continue;
        }
        if (type < 0)
            continue;
        // This also removes the newline that getline keeps, which would otherwise end up in the
        // stored text.
        TLIBCStrTrimSpace(line, nullptr);
        int rc;
        if (type == TARV_SHARE_SECTION_SHARE) {
            rc = SetShareLine(line, section.addr());
        } else if (type == TARV_SHARE_SECTION_RESERVED) {
            rc = TLIBCSzListPush(reserved.addr(), line) < 0 ? -1 : 0;
        } else {
            TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);
            TARV_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", type);
            rc = -1;
        }
        if (rc != 0) {
            // The whole section goes, what came before the bad line and what follows it.
            TARV_LOG(LOG_ERR, "Failed to set section data. section[%s], tarverr=0x%04X", name.c_str(), TLIBCErrGet());
            // The reset needs the old type to pick the container. With type at -1 afterwards, the
            // next header finds nothing to store.
            ShareDBSectionValueReset(reserved.p, section.p, type);
            type = -1;
        }
    }
    // The last section has no header after it to trigger the store.
    if (!store(__LINE__))
        return -1;
    // getline returns -1 at the end of the file and on an error alike; feof tells the two apart.
    if (!feof(fp)) {
        TARV_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    struct stat st;
    // The time comes from the open stream, so it belongs to the file that was read even if another
    // has taken its name since.
    if (fstat(fileno(fp), &st) != 0) {
        TARV_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    if (TLIBCBdbConfSyncTimeSet(pDb->pBdb, static_cast<int>(st.st_mtime)) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCBdbConfSyncTimeSet() failed!! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return 0;
}
