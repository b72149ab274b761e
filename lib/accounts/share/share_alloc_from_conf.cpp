#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/user.h"

namespace {

bool IsYes(TLIBSZHASH *hash, const char *key)
{
    const char *v = TLIBCSzHashGetValue(hash, key);
    return v != nullptr && strcmp(v, "yes") == 0;
}

// Everyone access from least to most.
int Rank(int fType) { return fType == TARV_SHARE_FTYPE_RW ? 2 : fType == TARV_SHARE_FTYPE_RO ? 1 : 0; }

}  // namespace

namespace tarv::share {

TARVSHARE *ShareAllocFromConfWith(const char *name, TLIBSZHASH *hash, TARVGROUPDB *groupDb, TARVUSERDB *userDb,
                                  const char *keptReason)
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

    // A section whose access Samba decides by something the record cannot hold stays as
    // written: Samba goes on granting exactly what it says. Every such section is logged
    // here, once, with its reason.
    auto keptAsWritten = [name](const std::string &reason) -> TARVSHARE * {
        TARV_LOG(LOG_NOTICE, "share [%s]: %s", name, reason.c_str());
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return nullptr;
    };
    if (keptReason != nullptr)
        return OrOutOfMemory(nullptr, [&] { return keptAsWritten(keptReason); });

    // "" when the section's own lines can become a record, else why not. SIDs, members the
    // expansion cannot resolve and names in another case than their account's would be
    // dropped or written in the stored case: in "invalid users" or the read list that lets
    // users in, in "valid users" it shuts out those Samba admitted. A write list only loses
    // the writers it cannot resolve, and valid users that do not resolve are decided with
    // the lists below (a domain name a record was given stays a share's).
    std::string reason;
    const int decided = OrOutOfMemory(-1, [&] {
        for (const char *key : kUnheldAccessKeys) {
            if (const char *v = TLIBCSzHashGetValue(hash, key); v != nullptr) {
                reason = std::string(key) + " = " + v + " decides access the record cannot hold";
                return 0;
            }
        }
        for (const char *key : {"invalid users", "forbidden", "valid users", "write list", "read list"}) {
            const char *v = TLIBCSzHashGetValue(hash, key);
            if (v == nullptr)
                continue;
            std::string member;
            if (ListNamesSid(v)) {
                reason = std::string(key) + " = " + v + " names a SID";
            } else if (strcmp(key, "write list") != 0 && strcmp(key, "valid users") != 0 &&
                       ListNamesUnresolvable(v)) {
                reason = std::string(key) + " = " + v + " names members that cannot be resolved";
            } else {
                const int other = ListNamesOtherCase(v, groupDb, userDb, &member);
                if (other < 0)
                    return -1;
                if (other > 0)
                    reason = std::string(key) + " = " + v + " names " + member + " in another case than its account";
            }
            if (!reason.empty())
                return 0;
        }
        return 0;
    });
    if (decided < 0)
        return nullptr;
    if (!reason.empty())
        return keptAsWritten(reason);

    // Samba's members ("John Smith" in quotes is one name, "alice, bob" and "alice bob" are
    // two) as the comma lists the expansion takes.
    std::string lists[3];
    for (int i = 0; i < 3; ++i) {
        char *out = nullptr;
        int cb = 0;
        int rc = -1;
        if (raw[i] != nullptr) {
            const std::string members = ConfListJoined(raw[i]);
            rc = TARVUserGetValidUserList2(members.c_str(), &out, &cb, groupDb, userDb);
        }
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

    const char *guest = TLIBCSzHashGetValue(hash, "guest ok");
    const char *writeable = TLIBCSzHashGetValue(hash, "writeable");
    const int g = guest != nullptr ? ConfBool(guest) : 0;
    const int w = writeable != nullptr ? ConfBool(writeable) : 0;

    // A "valid users" that is not the lists together narrows them: the record keeps only
    // whom Samba let in. The users it alone names are carried into the lists after the
    // everyone access is taken, which they never decide.
    const char *valid = TLIBCSzHashGetValue(hash, "valid users");
    const bool narrowed = !ValidUsersAreTheLists(valid, raw[1], raw[2]);
    ValidUsersOut v;
    if (narrowed) {
        ValidUsersIn in{valid, raw[2], lists[1], lists[2], w == 1, groupDb, userDb};
        const int rc = OrOutOfMemory(-1, [&] { return ValidUsersNarrow(in, &v); });
        if (rc < 0)
            return nullptr;
        if (rc > 0)
            return keptAsWritten(std::string("valid users = ") + valid + " names members that cannot be resolved");
        lists[1] = v.rw;
        lists[2] = v.ro;
    }

    // Everyone access: the first list that names the group users, else the pair. Only a
    // member that is the group: "x@users.lan" is a directory user.
    auto fromLists = [&lists]() {
        static const int kFromList[3] = {TARV_SHARE_FTYPE_NONE, TARV_SHARE_FTYPE_RW, TARV_SHARE_FTYPE_RO};
        for (int i = 0; i < 3; ++i) {
            const std::string &l = lists[i];
            for (size_t at = l.find("@users"); at != std::string::npos; at = l.find("@users", at + 1)) {
                if ((at == 0 || l[at - 1] == ',') && (at + 6 == l.size() || l[at + 6] == ','))
                    return kFromList[i];
            }
        }
        return -1;
    };
    int fType = fromLists();
    if (fType < 0) {
        // Samba's defaults: no guest access, read-only. Guest access comes only from the
        // pairs that name it; any other pair, or a value Samba would not take, gives none.
        fType = g >= 0 && w >= 0 ? ShareFTypeGetFromConf(g ? "yes" : "no", w ? "yes" : "no") : -1;
        if (fType < 0) {
            TARV_LOG(LOG_ERR, "errno=%d unknown error!! guest ok = %s, writeable = %s", TLIBCErrGet(),
                     guest != nullptr ? guest : "NULL", writeable != nullptr ? writeable : "NULL");
            fType = TARV_SHARE_FTYPE_NONE;
        }
    }
    if (narrowed) {
        // "@users" in a list never gives the guest more than "guest ok" and "writeable" did.
        const int pair = g == 1 ? (w == 1 ? TARV_SHARE_FTYPE_RW : TARV_SHARE_FTYPE_RO) : TARV_SHARE_FTYPE_NONE;
        if (Rank(pair) < Rank(fType))
            fType = pair;
        for (const auto &[to, carried] : {std::pair{1, &v.carriedRw}, std::pair{2, &v.carriedRo}}) {
            if (!carried->empty())
                lists[to] += (lists[to].empty() ? "" : ",") + *carried;
        }
        // The next rebuild reads the dumped lists alone: where "@users" in them would give
        // another everyone access than this one, the group stands there as its users.
        const int again = fromLists();
        if (again >= 0 && again != fType) {
            for (int i = 1; i < 3; ++i) {
                if (ValidUsersGroupsAsUsers(&lists[i], groupDb, userDb, &v.undecided) != 0)
                    return nullptr;
            }
        }
        if (v.undecided)
            TARV_LOG(LOG_NOTICE, "share [%s]: list members that valid users = %s may not let in are left out", name,
                     valid);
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
