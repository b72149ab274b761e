#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "bdb/indexed_cache.h"
#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/str.h"
#include "tarv/user.h"
#include "tarv/list.h"
#include "tarv/hash.h"

namespace {

std::string_view WithoutNewline(std::string_view line)
{
    while (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

std::string_view Trimmed(std::string_view line)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!line.empty() && space(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && space(line.back()))
        line.remove_suffix(1);
    return line;
}

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';'); }

// Whether a key is the parameter whose name, without blanks and in lower case, is form.
bool NameIs(std::string_view key, std::string_view form)
{
    std::string out;
    for (char c : key) {
        if (c != ' ' && c != '\t')
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return out == form;
}

// One line of a share section, continued lines joined, into the hash. Comments and empty
// lines are skipped, and so is a line that is no pair, as Samba skips it: -1 only when the
// pair cannot be stored.
int SetShareLine(std::string_view line, TLIBSZHASH **hash, const std::string &section)
{
    const std::string_view text = Trimmed(line);
    if (text.empty() || IsComment(text))
        return 0;
    const tarv::share::ConfPair pair = tarv::share::ConfSharePair(text);
    if (!pair.ok) {
        TARV_LOG(LOG_WARNING, "Ignoring badly formed line in section [%s]: %.*s", section.c_str(),
                 static_cast<int>(text.size()), text.data());
        return 0;
    }
    return TLIBCSzHashSetValue(hash, pair.key.c_str(), pair.value.c_str()) < 0 ? -1 : 0;
}

// What decides a share section's access from outside its own lines, read from the whole
// file before any section is stored.
struct FileFacts {
    std::map<std::string, int> given;  // Samba's key of each share section: how often it is given
    std::set<std::string> copied;      // Samba's keys of the sections a "copy" names
    // The share-level access keys [global] sets for every section that does not give them
    // itself, with the line that sets each; an "include" there may set any of them.
    std::map<std::string, std::string> global;

    // Why a share section must stay as written, "" when nothing outside it decides.
    std::string KeptReason(const std::string &name, TLIBSZHASH *hash) const
    {
        std::string key;
        if (tarv::share::SambaSectionKey(name, &key) != 0)
            return "";
        if (auto it = given.find(key); it != given.end() && it->second > 1)
            return "the section is given more than once, and Samba reads all of them as one";
        if (copied.count(key) != 0)
            return "another section copies its parameters";
        for (const auto &[k, line] : global) {
            if (TLIBCSzHashGetValue(hash, k.c_str()) == nullptr)
                return "[global] " + line + " decides its " + k;
        }
        return "";
    }
};

// Samba's reading of the lines: section headers, continued lines joined, comments skipped.
// Only the keys that FileFacts holds are taken.
FileFacts ReadFileFacts(const std::vector<std::string> &lines)
{
    FileFacts facts;
    bool global = false, open = false;
    std::string logical;
    bool continued = false;
    auto take = [&](const std::string &text) {
        const tarv::share::ConfPair pair = tarv::share::ConfSharePair(Trimmed(text));
        if (!pair.ok)
            return;
        const std::string line = pair.key + " = " + pair.value;
        if (pair.key == "copy") {
            std::string key;
            if (tarv::share::SambaSectionKey(pair.value, &key) == 0)
                facts.copied.insert(key);
        }
        if (!global)
            return;
        if (pair.key == "include" || pair.key == "copy" || NameIs(pair.key, "configfile")) {
            for (const char *k : tarv::share::kHeldAccessKeys)
                facts.global.emplace(k, line);
            return;
        }
        for (const char *k : tarv::share::kHeldAccessKeys) {
            if (pair.key == k)
                facts.global[k] = line;
        }
    };
    for (const std::string &physical : lines) {
        if (continued) {
            tarv::share::ConfLineJoin(&logical, physical);
            if (tarv::share::ConfLineContinues(logical))
                continue;
            continued = false;
            take(logical);
            continue;
        }
        if (TLIBCFileIsSectionLine(physical.c_str(), static_cast<int>(physical.size())) == 1) {
            char parsed[495];
            open = false;
            if (TARVShareParseSectionName(physical.c_str(), parsed, sizeof parsed) != 0)
                continue;
            open = true;
            global = strcasecmp(parsed, "global") == 0;
            std::string key;
            if (TARVShareSectionTypeGet(parsed) == TARV_SHARE_SECTION_SHARE &&
                tarv::share::SambaSectionKey(parsed, &key) == 0)
                ++facts.given[key];
            continue;
        }
        if (!open || IsComment(Trimmed(physical)))
            continue;
        logical = physical;
        if (tarv::share::ConfLineContinues(logical)) {
            continued = true;
            continue;
        }
        take(logical);
    }
    if (continued) {
        tarv::share::ConfLineJoin(&logical, "");
        take(logical);
    }
    return facts;
}

}  // namespace

namespace tarv::share {

int ShareDBSetOneWith(TARVSHAREDB *db, TLIBSZLIST *list, TLIBSZHASH *hash, const char *name, int type,
                      TARVGROUPDB *groupDb, TARVUSERDB *userDb, const char *keptReason)
{
    if (db == nullptr || list == nullptr || hash == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (type == TARV_SHARE_SECTION_SHARE) {
        if (hash->nUsed <= 0)
            return -3;  // an empty share section is no record
        TARVSHARE *share = ShareAllocFromConfWith(name, hash, groupDb, userDb, keptReason);
        if (share == nullptr) {
            TARV_LOG(LOG_ERR, "ShareAllocFromConf [%s] failed. tarverr=0x%04X", name, TLIBCErrGet());
            return TLIBCErrGet() == TLIB_ERR_OUT_OF_MEMORY ? -2 : -3;
        }
        // As the file stands: a share section named as a kept one before it stays a share.
        const int rc = ShareDBStore(db, nullptr, share);
        if (rc != 0)
            TARV_LOG(LOG_ERR, "TARVShareDBSet failed. tarverr=0x%04X", TLIBCErrGet());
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

int ShareDBSetOne(TARVSHAREDB *pDb, TLIBSZLIST *pList, TLIBSZHASH *pHash, const char *szName, int secType)
{
    if (pDb == nullptr || pList == nullptr || pHash == nullptr || szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (secType != TARV_SHARE_SECTION_SHARE)
        return tarv::share::ShareDBSetOneWith(pDb, pList, pHash, szName, secType, nullptr, nullptr) == 0 ? 0 : -1;
    TARVGROUPDB *groups = TARVGroupDBOpen();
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
    tarv::HashOwner section(TLIBCSzHashAlloc(1024));
    if (reserved.p == nullptr || section.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The account databases every share section's lists are expanded with, opened once.
    // Without them no section could be built whole: the build fails and the cache it
    // would replace stays.
    struct Accounts {
        TARVGROUPDB *groups = nullptr;
        TARVUSERDB *users = nullptr;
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

    int type = -1;
    std::string name;
    // The open share section's lines as they stand in the file, for a section that
    // cannot become a record: it is kept and written back unchanged.
    std::vector<std::string> raw;
    int keptCount = 0;
    auto keep = [&]() -> bool {
        tarv::ListOwner lines(TLIBCSzListAlloc(512));
        if (lines.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return false;
        }
        for (const std::string &l : raw) {
            if (TLIBCSzListPush(lines.addr(), l.c_str()) < 0)
                return false;
        }
        char key[32];
        snprintf(key, sizeof key, "%s%08d", tarv::share::kKeptSectionKey + 1, ++keptCount);
        if (TLIBCListDBSet(pDb->pBdb, key, lines.p) != 0) {
            TARV_LOG(LOG_ERR, "TLIBCListDBSet [%s] failed. tarverr=0x%04X", name.c_str(), TLIBCErrGet());
            return TLIBCErrGet() != TLIB_ERR_OUT_OF_MEMORY;
        }
        TARV_LOG(LOG_NOTICE, "section [%s] is no share; it stays in smb.conf as written", name.c_str());
        return true;
    };
    // Filled in once the file is read.
    const FileFacts *file = nullptr;
    auto store = [&](int line) -> bool {
        if (type < 0)
            return true;
        std::string why;
        if (type == TARV_SHARE_SECTION_SHARE && section.p->nUsed > 0 &&
            tarv::OrOutOfMemory(-1, [&] {
                why = file->KeptReason(name, section.p);
                return 0;
            }) != 0)
            return false;
        int rc = tarv::share::ShareDBSetOneWith(pDb, reserved.p, section.p, name.c_str(), type, accounts.groups,
                                                accounts.users, why.empty() ? nullptr : why.c_str());
        if (rc == -3)
            rc = keep() ? 0 : -2;
        if (rc != 0)
            syslog(LOG_ERR, "%s:%d ShareDBSetOne() failed! tarverr=0x%04X", __FILE_NAME__, line, TLIBCErrGet());
        ShareDBSectionValueReset(reserved.p, section.p, type);
        raw.clear();
        return rc != -2;
    };
    // A share line that ends with a backslash, waiting for the line it continues on.
    std::string logical;
    bool continued = false;
    // -1 when the build must fail (memory ran out), else 0; a section that cannot be read
    // is dropped.
    auto lineFailed = [&]() -> int {
        if (TLIBCErrGet() == TLIB_ERR_OUT_OF_MEMORY)
            return -1;
        TARV_LOG(LOG_ERR, "Failed to set section data. section[%s], tarverr=0x%04X", name.c_str(), TLIBCErrGet());
        ShareDBSectionValueReset(reserved.p, section.p, type);
        raw.clear();
        type = -1;
        return 0;
    };

    // The whole file first: whether a section is given twice, copied, or takes its access
    // from [global] is known only from the others.
    std::vector<std::string> lines;
    FileFacts facts;
    const int read = tarv::OrOutOfMemory(-1, [&] {
        tarv::MallocPtr<char> buf;
        size_t cap = 0;
        for (;;) {
            char *p = buf.release();
            const ssize_t len = getline(&p, &cap, fp);
            buf.reset(p);
            if (len < 0)
                break;
            lines.emplace_back(p, static_cast<size_t>(len));
        }
        facts = ReadFileFacts(lines);
        return 0;
    });
    if (read != 0)
        return -1;
    file = &facts;

    for (std::string &text : lines) {
        char *line = text.data();
        const ssize_t len = static_cast<ssize_t>(text.size());
        const std::string_view physical(line, static_cast<size_t>(len));
        if (type == TARV_SHARE_SECTION_SHARE && continued) {
            // Samba joins whatever line follows, a header or a comment too.
            raw.emplace_back(WithoutNewline(physical));
            tarv::share::ConfLineJoin(&logical, physical);
            if (tarv::share::ConfLineContinues(logical))
                continue;
            continued = false;
            if (SetShareLine(logical, section.addr(), name) != 0 && lineFailed() != 0)
                return -1;
            continue;
        }
        if (TLIBCFileIsSectionLine(line, static_cast<int>(len)) == 1) {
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
            if (type == TARV_SHARE_SECTION_RESERVED && TLIBCSzListPush(reserved.addr(), parsed) < 0) {
                TARV_LOG(LOG_ERR, "TLIBCSzListPush [%s] failed!! tarverr=0x%04X", parsed, TLIBCErrGet());
                type = -1;
            }
            if (type == TARV_SHARE_SECTION_SHARE)
                raw.emplace_back(WithoutNewline(physical));
            continue;
        }
        if (type < 0)
            continue;
        int rc;
        if (type == TARV_SHARE_SECTION_SHARE) {
            raw.emplace_back(WithoutNewline(physical));
            logical.assign(physical);
            if (!IsComment(Trimmed(logical)) && tarv::share::ConfLineContinues(logical)) {
                continued = true;
                continue;
            }
            rc = SetShareLine(logical, section.addr(), name);
        } else if (type == TARV_SHARE_SECTION_RESERVED) {
            TLIBCStrTrimSpace(line, nullptr);
            rc = TLIBCSzListPush(reserved.addr(), line) < 0 ? -1 : 0;
        } else {
            TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);
            TARV_LOG(LOG_ERR, "section type is unexpected! iSecType=%d", type);
            rc = -1;
        }
        // The whole section goes, what came before the bad line and what follows it.
        if (rc != 0 && lineFailed() != 0)
            return -1;
    }
    if (type == TARV_SHARE_SECTION_SHARE && continued) {
        tarv::share::ConfLineJoin(&logical, "");
        if (SetShareLine(logical, section.addr(), name) != 0 && lineFailed() != 0)
            return -1;
    }
    if (!store(__LINE__))
        return -1;
    if (!feof(fp)) {
        TARV_LOG(LOG_ERR, "Fail to read the end of the file. errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        TARV_LOG(LOG_ERR, "fstat() failed!! errno=%d/%m", errno);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    return tarv::bdbcache::RecordSyncTime(pDb->pBdb, static_cast<int>(st.st_mtime));
}
