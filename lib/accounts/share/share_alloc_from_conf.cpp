#include <strings.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/unicode.h"
#include "tarv/user.h"

namespace {

bool IsYes(TLIBSZHASH *hash, const char *key)
{
    const char *v = TLIBCSzHashGetValue(hash, key);
    return v != nullptr && strcmp(v, "yes") == 0;
}

bool Names(const std::vector<std::string> &members, const std::string &name)
{
    for (const std::string &m : members) {
        if (TLIBCUnicodeUTF8StrCaseCmp(m.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// The members of "valid users" that neither the write list nor the read list names
// ("nobody", which the library writes around every list, stands for no one), joined by ",".
// A section may give its users by "valid users" alone; they keep their access through the
// record's lists, which are all a dump writes.
std::string ValidUsersBeyondLists(const char *valid, const char *writeList, const char *readList)
{
    if (valid == nullptr)
        return "";
    std::vector<std::string> listed;
    for (const char *list : {writeList, readList}) {
        if (list != nullptr) {
            for (std::string &m : tarv::share::ConfListMembers(list))
                listed.push_back(std::move(m));
        }
    }
    std::string out;
    for (const std::string &m : tarv::share::ConfListMembers(valid)) {
        if (strcasecmp(m.c_str(), "nobody") == 0 || Names(listed, m))
            continue;
        out += (out.empty() ? "" : ",") + m;
    }
    return out;
}

}  // namespace

namespace tarv::share {

TARVSHARE *ShareAllocFromConfWith(const char *name, TLIBSZHASH *hash, TARVGROUPDB *groupDb, TARVUSERDB *userDb)
{
    if (name == nullptr || hash == nullptr || hash->nUsed <= 0 || groupDb == nullptr || userDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const char *comment = TLIBCSzHashGetValue(hash, "comment");
    const char *path = TLIBCSzHashGetValue(hash, "path");
    const char *raw[3] = {TLIBCSzHashGetValue(hash, "invalid users"), TLIBCSzHashGetValue(hash, "write list"),
                          TLIBCSzHashGetValue(hash, "read list")};
    if (const char *forbidden = TLIBCSzHashGetValue(hash, "forbidden"); forbidden != nullptr)
        raw[0] = forbidden;

    // Samba's members ("John Smith" in quotes is one name, "alice, bob" and "alice bob" are
    // two) as the comma lists the expansion takes; users that "valid users" alone gives
    // write where the section is writeable, else read.
    std::string members[3];
    for (int i = 0; i < 3; ++i) {
        if (raw[i] != nullptr)
            members[i] = ConfListJoined(raw[i]);
    }
    const std::string beyond = ValidUsersBeyondLists(TLIBCSzHashGetValue(hash, "valid users"), raw[1], raw[2]);
    if (!beyond.empty()) {
        const char *w = TLIBCSzHashGetValue(hash, "writeable");
        const int to = w != nullptr && ConfBool(w) == 1 ? 1 : 2;
        members[to] += (members[to].empty() ? "" : ",") + beyond;
        if (raw[to] == nullptr)
            raw[to] = "";
    }

    std::string lists[3];
    for (int i = 0; i < 3; ++i) {
        char *out = nullptr;
        int cb = 0;
        int rc = -1;
        if (raw[i] != nullptr)
            rc = TARVUserGetValidUserList2(members[i].c_str(), &out, &cb, groupDb, userDb);
        if (rc == 0 && out != nullptr)
            lists[i] = out;
        free(out);
        if (rc != 0) {
            // A record without its users would drop them from smb.conf at the next dump.
            if (raw[i] != nullptr && TLIBCErrGet() == TLIB_ERR_OUT_OF_MEMORY)
                return nullptr;
            TARV_LOG(LOG_NOTICE, "TARVUserGetValidUserList2 error. sz[%d]=[%s]", i, raw[i] != nullptr ? raw[i] : "");
        }
    }

    static const int kFromList[3] = {TARV_SHARE_FTYPE_NONE, TARV_SHARE_FTYPE_RW, TARV_SHARE_FTYPE_RO};
    int fType = -1;
    for (int i = 0; i < 3 && fType < 0; ++i) {
        if (lists[i].find("@users") != std::string::npos)
            fType = kFromList[i];
    }
    if (fType < 0) {
        // Samba's defaults: no guest access, read-only. Guest access comes only from the
        // pairs that name it; any other pair, or a value Samba would not take, gives none.
        const char *guest = TLIBCSzHashGetValue(hash, "guest ok");
        const char *writeable = TLIBCSzHashGetValue(hash, "writeable");
        const int g = guest != nullptr ? ConfBool(guest) : 0;
        const int w = writeable != nullptr ? ConfBool(writeable) : 0;
        fType = g >= 0 && w >= 0 ? ShareFTypeGetFromConf(g ? "yes" : "no", w ? "yes" : "no") : -1;
        if (fType < 0) {
            TARV_LOG(LOG_ERR, "errno=%d unknown error!! guest ok = %s, writeable = %s", TLIBCErrGet(),
                     guest != nullptr ? guest : "NULL", writeable != nullptr ? writeable : "NULL");
            fType = TARV_SHARE_FTYPE_NONE;
        }
    }

    int browseable = 1;
    if (const char *b = TLIBCSzHashGetValue(hash, "browseable"); b != nullptr)
        browseable = ConfBool(b) == 0 ? 0 : 1;
    uint32_t status = TARVShareDefaultStatusGet(name);
    int lenEncKey = 32;
    const char *encryption = TLIBCSzHashGetValue(hash, "encryption");
    if (!(status & TARV_SHARE_STATUS_SERVICE) && encryption != nullptr) {
        const struct {
            const char *value;
            uint32_t bits;
            int browseable;
        } kEncryption[] = {{"yes", 0x2, 1}, {"hide", 0x2, 0}, {"show", 0x3, 1}, {"no", 0x3, 0}};
        for (const auto &e : kEncryption) {
            if (strcmp(encryption, e.value) == 0) {
                status |= e.bits;
                browseable = e.browseable;
            }
        }
        if (IsYes(hash, "autodecrypt"))
            status |= TARV_SHARE_STATUS_AUTODECRYPT;
        const char *len = TLIBCSzHashGetValue(hash, "lenEncKey");
        lenEncKey = len != nullptr && strcmp(len, "16") == 0 ? 16 : 32;
    }
    const struct {
        const char *key;
        uint32_t bit;
    } kStatusKeys[] = {
        {"fileindex", TARV_SHARE_STATUS_FILEINDEX},
        {"mediaindex", TARV_SHARE_STATUS_MEDIAINDEX},
        {"edit tarvacl", TARV_SHARE_STATUS_EDIT_ACL},
        {"enable recycle bin", TARV_SHARE_STATUS_RECYCLE},
        {"recycle bin admin only", TARV_SHARE_STATUS_RECYCLE_ADMIN},
        {"hide unreadable", TARV_SHARE_STATUS_HIDE_UNREADABLE},
    };
    for (const auto &k : kStatusKeys) {
        if (IsYes(hash, k.key))
            status |= k.bit;
    }
    int ftpDisable = 0;
    if (IsYes(hash, "ftp disable list"))
        ftpDisable |= TARV_SHARE_FTP_DISABLE_LIST;
    if (IsYes(hash, "ftp disable modify"))
        ftpDisable |= TARV_SHARE_FTP_DISABLE_MODIFY;
    if (IsYes(hash, "ftp disable download"))
        ftpDisable |= TARV_SHARE_FTP_DISABLE_DOWNLOAD;

    TARVSHARE t{};
    t.szName = const_cast<char *>(name);
    t.szComment = const_cast<char *>(comment);
    t.szPath = const_cast<char *>(path);
    t.szDenyList = lists[0].data();
    t.szRWList = lists[1].data();
    t.szROList = lists[2].data();
    t.fType = fType;
    t.blBrowseable = browseable;
    t.ftpDisable = ftpDisable;
    t.status = status;
    t.lenEncKey = lenEncKey;
    return TARVShareAlloc(&t);
}

}  // namespace tarv::share

TARVSHARE *ShareAllocFromConf(const char *szName, TLIBSZHASH *pHash)
{
    if (szName == nullptr || pHash == nullptr || pHash->nUsed <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    TARVGROUPDB *groups = TARVGroupDBOpen();
    if (groups == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    TARVUSERDB *users = TARVUserDBOpen();
    if (users == nullptr) {
        TARVGroupDBClose(groups);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    TARVSHARE *share = tarv::share::ShareAllocFromConfWith(szName, pHash, groups, users);
    TARVGroupDBClose(groups);
    TARVUserDBClose(users);
    return share;
}
