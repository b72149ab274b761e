// "valid users" of a hand-written smb.conf section. The share record has no field for it:
// the dump writes the read and write lists together as "valid users", so a rebuilt record
// holds in its lists exactly the users Samba let in, and no one else.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bdb/indexed_cache.h"
#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/unicode.h"
#include "tarv/user.h"
#include "tarv/wins.h"

namespace tarv::share {

namespace {

bool SameName(const std::string &a, const std::string &b) { return TLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str()) == 0; }

bool Names(const std::vector<std::string> &members, const std::string &name)
{
    for (const std::string &m : members) {
        if (SameName(m, name))
            return true;
    }
    return false;
}

void AddOnce(std::vector<std::string> *list, const std::string &name)
{
    if (!Names(*list, name))
        list->push_back(name);
}

bool IsNobody(const std::string &m) { return strcasecmp(m.c_str(), "nobody") == 0; }

// The members of a raw list without "nobody", which the dump writes around every list.
std::vector<std::string> RawMembers(const char *value)
{
    std::vector<std::string> out;
    if (value == nullptr)
        return out;
    for (std::string &m : ConfListMembers(value)) {
        if (!IsNobody(m))
            out.push_back(std::move(m));
    }
    return out;
}

// The comma list the expansion gave, as members.
std::vector<std::string> Split(const std::string &list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start)
            out.push_back(list.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// A member Samba resolves at connect time in a way the account databases cannot: a
// substitution (%U, %S ...), a Unix-only or netgroup-only group, a domain name while the
// appliance reports no domain.
bool Unresolvable(const std::string &m, bool domain)
{
    if (m.find('%') != std::string::npos)
        return true;
    const std::string_view name = m[0] == '@' ? std::string_view(m).substr(1) : std::string_view(m);
    if (m[0] == '+' || m[0] == '&' || (!name.empty() && (name[0] == '+' || name[0] == '&')))
        return true;
    return !domain && m.find('\\') != std::string::npos;
}

// A SID as Samba takes one ("S-" and a number), with or without a group mark before it:
// Samba looks it up in the user's token.
bool IsSid(const std::string &m)
{
    const size_t at = m.find_first_not_of("@+&");
    if (at == std::string::npos || m.size() < at + 3)
        return false;
    return (m[at] == 'S' || m[at] == 's') && m[at + 1] == '-' && m[at + 2] >= '0' && m[at + 2] <= '9';
}

// Samba resolves domain names only where the appliance is a domain member with Samba on.
bool DomainMember()
{
    char domainName[1024];
    int blDomain = 0, blSamba = 0;
    ErrorKeep keep;
    if (WINIQuery1(domainName, sizeof domainName, &blDomain, &blSamba) != 0)
        return false;
    return blDomain && blSamba;
}

enum class Tri { kNo, kYes, kUnknown };

// Group membership as Samba sees it (the group's member list, or the user's primary
// group), read from the account databases of the rebuild.
class Membership {
public:
    Membership(TARVGROUPDB *groups, TARVUSERDB *users) : groups_(groups), users_(users) {}

    Tri InGroup(const std::string &user, const std::string &group)
    {
        const Group &g = GroupOf(group);
        if (!g.known)
            return Tri::kUnknown;
        // The system finds a user's groups by the member names as they stand: "Alice" in
        // the group file is not the user alice.
        for (const std::string &m : g.members) {
            if (m == user)
                return Tri::kYes;
        }
        unsigned gid = 0;
        if (!GidOf(user, &gid))
            return Tri::kUnknown;
        return g.hasGid && gid == g.gid ? Tri::kYes : Tri::kNo;
    }

    // The users of a group as far as the databases know them; false for a group they do
    // not know. Users missing here only lose access.
    bool Users(const std::string &group, std::vector<std::string> *out)
    {
        const Group &g = GroupOf(group);
        if (!g.known)
            return false;
        // Only the members that are a user by that very name: another one, written into
        // a list, would be found by Samba in any case.
        for (const std::string &m : g.members) {
            std::string stored;
            if (StoredUser(m, &stored) && stored == m)
                AddOnce(out, m);
        }
        if (g.hasGid) {
            for (const auto &[name, gid] : Primary()) {
                if (gid == g.gid)
                    AddOnce(out, name);
            }
        }
        return true;
    }

private:
    struct Group {
        bool known = false, hasGid = false;
        unsigned gid = 0;
        std::vector<std::string> members;
    };

    static bool Upper(const std::string &name, std::string *key)
    {
        char buf[512];
        if (tarv::bdbcache::UpperName(name.c_str(), buf, sizeof buf) < 0)
            return false;
        *key = buf;
        return true;
    }

    // The members of each group of the group file as they stand there: the database holds
    // them in the stored case of their users, while the system finds a user's groups by
    // the names the file gives. Empty when the file cannot be read.
    const std::map<std::string, std::vector<std::string>> &FileMembers()
    {
        if (fileRead_)
            return fileMembers_;
        fileRead_ = true;
        std::ifstream in(kGroupFile);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            const size_t c = b == std::string::npos ? b : line.find(':', b + 1);
            if (c == std::string::npos)
                continue;
            std::string members = line.substr(c + 1);
            while (!members.empty() && (members.back() == '\r' || members.back() == ' '))
                members.pop_back();
            fileMembers_.emplace(line.substr(0, a), Split(members));
        }
        return fileMembers_;
    }

    // "name:password:gid:members" as the group database stores it.
    const Group &GroupOf(const std::string &name)
    {
        std::string key;
        if (!Upper(name, &key))
            return unknown_;
        auto it = groupCache_.find(key);
        if (it != groupCache_.end())
            return it->second;
        Group g;
        std::string value;
        ErrorKeep keep;
        if (tarv::bdbcache::GetStored(groups_->pDb[TARV_GROUP_DB_NAME], key.c_str(), static_cast<int>(key.size()) + 1,
                                      &value) == 0) {
            value = value.substr(0, value.find('\0'));
            const size_t a = value.find(':');
            const size_t b = a == std::string::npos ? a : value.find(':', a + 1);
            const size_t c = b == std::string::npos ? b : value.find(':', b + 1);
            if (c != std::string::npos) {
                g.known = true;
                const std::string gid = value.substr(b + 1, c - b - 1);
                char *end = nullptr;
                const unsigned long n = strtoul(gid.c_str(), &end, 10);
                g.hasGid = !gid.empty() && gid[0] != '-' && end != nullptr && *end == '\0';
                g.gid = static_cast<unsigned>(n);
                g.members = Split(value.substr(c + 1));
                const auto raw = FileMembers().find(value.substr(0, a));
                if (raw != FileMembers().end())
                    g.members = raw->second;
            }
        }
        return groupCache_.emplace(key, std::move(g)).first->second;
    }

    // The user's record in the user database, looked up by its upper-cased key.
    bool UserValue(const std::string &user, std::string *value)
    {
        std::string key;
        if (!Upper(user, &key))
            return false;
        ErrorKeep keep;
        return tarv::bdbcache::GetStored(users_->pDb[TARV_USER_DB_NAME], key.c_str(),
                                         static_cast<int>(key.size()) + 1, value) == 0;
    }

    bool StoredUser(const std::string &user, std::string *stored)
    {
        std::string value;
        if (!UserValue(user, &value))
            return false;
        unsigned gid = 0;
        Unpack(value, stored, &gid);
        return !stored->empty();
    }

    bool GidOf(const std::string &user, unsigned *gid)
    {
        std::string value;
        return UserValue(user, &value) && Unpack(value, nullptr, gid);
    }

    static bool Unpack(const std::string &value, std::string *name, unsigned *gid)
    {
        void *buf = nullptr;
        int cb = 0;
        const std::string line = value.substr(0, value.find('\0'));
        if (UserDBPasswdUnpack(line.c_str(), &buf, &cb) != 0) {
            free(buf);
            return false;
        }
        tarv::MallocPtr<void> hold(buf);
        const auto *pw = static_cast<const USERDBPASSWD *>(buf);
        if (name != nullptr)
            *name = pw->szName;
        *gid = pw->gid;
        // A directory user's primary group is not in the cache ("-1").
        return pw->gid != UINT32_MAX;
    }

    // Every user with the primary group of each, read once.
    const std::vector<std::pair<std::string, unsigned>> &Primary()
    {
        if (scanned_)
            return primary_;
        scanned_ = true;
        TLIBBDB *db = users_->pDb[TARV_USER_DB_NAME];
        ErrorKeep keep;
        if (db == nullptr || TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST) != 0)
            return primary_;
        for (;;) {
            void *key = nullptr, *value = nullptr;
            int cbKey = 0, cbValue = 0;
            const int got = TLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue);
            std::string v;
            if (got == 0)
                v.assign(static_cast<const char *>(value), static_cast<size_t>(cbValue));
            TLIBCBdbFree(key);
            TLIBCBdbFree(value);
            if (got != 0 || (db->cursorType != TLIB_BDB_CURSOR_NEXT &&
                             TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT) != 0))
                break;
            std::string name;
            unsigned gid = 0;
            if (Unpack(v, &name, &gid))
                primary_.emplace_back(std::move(name), gid);
        }
        return primary_;
    }

    static constexpr const char *kGroupFile = "/etc/group";

    TARVGROUPDB *groups_;
    TARVUSERDB *users_;
    bool fileRead_ = false;
    std::map<std::string, std::vector<std::string>> fileMembers_;
    Group unknown_;
    std::map<std::string, Group> groupCache_;
    bool scanned_ = false;
    std::vector<std::pair<std::string, unsigned>> primary_;
};

// "valid users" expanded: its users and its groups (without the "@").
struct Valid {
    std::vector<std::string> users, groups;
};

class Narrowing {
public:
    Narrowing(const Valid &valid, Membership &members) : valid_(valid), members_(members) {}

    // Whether valid users lets the user in.
    Tri Admits(const std::string &user)
    {
        if (Names(valid_.users, user))
            return Tri::kYes;
        bool unknown = false;
        for (const std::string &g : valid_.groups) {
            const Tri t = members_.InGroup(user, g);
            if (t == Tri::kYes)
                return t;
            unknown = unknown || t == Tri::kUnknown;
        }
        return unknown ? Tri::kUnknown : Tri::kNo;
    }

    // A list as far as valid users lets its members in: a group valid users does not name
    // gives way to the users of valid users in it.
    std::vector<std::string> Filter(const std::vector<std::string> &list)
    {
        std::vector<std::string> out;
        for (const std::string &m : list) {
            if (m[0] != '@') {
                const Tri t = Admits(m);
                if (t == Tri::kYes)
                    AddOnce(&out, m);
                undecided = undecided || t == Tri::kUnknown;
                continue;
            }
            const std::string group = m.substr(1);
            if (Names(valid_.groups, group)) {
                AddOnce(&out, m);
                continue;
            }
            for (const std::string &u : valid_.users)
                Take(u, group, &out);
            for (const std::string &h : valid_.groups) {
                std::vector<std::string> users;
                if (!members_.Users(h, &users)) {
                    undecided = true;
                    continue;
                }
                for (const std::string &u : users)
                    Take(u, group, &out);
            }
        }
        return out;
    }

    bool undecided = false;

private:
    void Take(const std::string &user, const std::string &group, std::vector<std::string> *out)
    {
        const Tri t = members_.InGroup(user, group);
        if (t == Tri::kYes)
            AddOnce(out, user);
        undecided = undecided || t == Tri::kUnknown;
    }

    const Valid &valid_;
    Membership &members_;
};

// Whether the read list (its expanded members and its raw text) may make the user a reader:
// kNo only when it surely does not.
Tri ReadListHolds(const std::string &user, const std::vector<std::string> &readers, bool readersWild,
                  Membership &members)
{
    if (readersWild)
        return Tri::kUnknown;
    bool unknown = false;
    for (const std::string &r : readers) {
        if (r[0] != '@') {
            if (SameName(r, user))
                return Tri::kYes;
            continue;
        }
        const Tri t = members.InGroup(user, r.substr(1));
        if (t == Tri::kYes)
            return t;
        unknown = unknown || t == Tri::kUnknown;
    }
    return unknown ? Tri::kUnknown : Tri::kNo;
}

}  // namespace

bool ValidUsersAreTheLists(const char *valid, const char *writeList, const char *readList)
{
    const std::vector<std::string> v = RawMembers(valid);
    std::vector<std::string> lists;
    for (const char *l : {writeList, readList}) {
        for (const std::string &m : RawMembers(l))
            AddOnce(&lists, m);
    }
    if (valid == nullptr || ConfListMembers(valid).empty())
        return true;  // no valid users at all: Samba lets everyone in
    // The expansion drops a substitution, a "+" or "&" group or a SID from the lists, and
    // then from the valid users the dump writes: such lists are never "the same". (A
    // domain name is dropped from both only where no domain can resolve it.)
    for (const std::string &m : v) {
        if (Unresolvable(m, true) || IsSid(m))
            return false;
    }
    for (const std::string &m : v) {
        if (!Names(lists, m))
            return false;
    }
    for (const std::string &m : lists) {
        if (!Names(v, m))
            return false;
    }
    return true;
}

bool ListNamesUnresolvable(const char *value)
{
    const std::vector<std::string> members = RawMembers(value);
    if (members.empty())
        return false;
    const bool domain = DomainMember();
    for (const std::string &m : members) {
        if (Unresolvable(m, domain))
            return true;
    }
    return false;
}

bool ListNamesSid(const char *value)
{
    for (const std::string &m : RawMembers(value)) {
        if (IsSid(m))
            return true;
    }
    return false;
}

int ListNamesOtherCase(const char *value, TARVGROUPDB *groups, TARVUSERDB *users, std::string *member)
{
    return OrOutOfMemory(-1, [&] {
        for (const std::string &m : RawMembers(value)) {
            // Substitutions, "+" and "&" groups and domain names are decided elsewhere.
            if (m.find_first_of("%\\+&") != std::string::npos)
                continue;
            const bool group = m[0] == '@';
            const std::string name = group ? m.substr(1) : m;
            char upper[512], stored[512];
            if (name.empty() || tarv::bdbcache::UpperName(name.c_str(), upper, sizeof upper) < 0)
                continue;
            ErrorKeep keep;
            const int found =
                group ? TARVGroupDBCheckExists(groups, upper, static_cast<int>(strlen(upper)), stored, sizeof stored)
                      : TARVUserDBCheckExists(users, upper, static_cast<int>(strlen(upper)), stored, sizeof stored);
            // Samba finds a user by the name in lower case first, then as it stands, then in
            // upper case: those find the stored user, any other spelling finds none.
            auto ascii = [&name](int (*to)(int)) {
                std::string out = name;
                for (char &c : out)
                    c = static_cast<char>(to(static_cast<unsigned char>(c)));
                return out;
            };
            const bool same = name == stored || (!group && (ascii(tolower) == stored || ascii(toupper) == stored));
            if (found == 1 && !same) {
                *member = m;
                return 1;
            }
        }
        return 0;
    });
}

int ValidUsersNarrow(const ValidUsersIn &in, ValidUsersOut *out)
{
    const bool domain = DomainMember();
    const std::vector<std::string> raw = RawMembers(in.valid);
    for (const std::string &m : raw) {
        if (Unresolvable(m, domain))
            return 1;
    }
    Valid valid;
    if (!raw.empty()) {
        std::string joined;
        for (const std::string &m : raw)
            joined += (joined.empty() ? "" : ",") + m;
        char *expanded = nullptr;
        int cb = 0;
        ErrorKeep keep;
        const int rc = TARVUserGetValidUserList2(joined.c_str(), &expanded, &cb, in.groups, in.users);
        const tarv::MallocPtr<char> hold(expanded);
        if (rc != 0 && TLIBCErrGet() == TLIB_ERR_OUT_OF_MEMORY) {
            keep.Dismiss();
            return -1;
        }
        // Names the databases do not hold let no one in.
        for (const std::string &m : Split(rc == 0 && expanded != nullptr ? expanded : ""))
            (m[0] == '@' ? valid.groups : valid.users).push_back(m[0] == '@' ? m.substr(1) : m);
    }

    Membership members(in.groups, in.users);
    Narrowing narrowing(valid, members);
    const std::vector<std::string> rw = narrowing.Filter(Split(in.rw));
    const std::vector<std::string> ro = narrowing.Filter(Split(in.ro));

    // The read list the section was written with; a member the expansion cannot resolve
    // may make anyone a reader.
    const std::vector<std::string> readers = Split(in.ro);
    bool readersWild = false;
    for (const std::string &m : RawMembers(in.rawRo))
        readersWild = readersWild || Unresolvable(m, domain);
    std::vector<std::string> carriedRw, carriedRo;
    auto named = [&](const std::string &m) { return Names(rw, m) || Names(ro, m); };
    for (const std::string &u : valid.users) {
        if (named(u))
            continue;
        if (!in.writeable) {
            AddOnce(&carriedRo, u);
            continue;
        }
        AddOnce(ReadListHolds(u, readers, readersWild, members) == Tri::kNo ? &carriedRw : &carriedRo, u);
    }
    for (const std::string &g : valid.groups) {
        const std::string m = "@" + g;
        if (named(m))
            continue;
        if (!in.writeable) {
            AddOnce(&carriedRo, m);
            continue;
        }
        if (readers.empty() && !readersWild) {
            AddOnce(&carriedRw, m);
            continue;
        }
        // A reader of the read list stays a reader: the group reads, and writes only through
        // those of its users that surely are no reader, as the group database has them now.
        AddOnce(&carriedRo, m);
        std::vector<std::string> users;
        if (!members.Users(g, &users)) {
            narrowing.undecided = true;
            continue;
        }
        for (const std::string &u : users) {
            if (!named(u) && ReadListHolds(u, readers, readersWild, members) == Tri::kNo)
                AddOnce(&carriedRw, u);
        }
    }

    auto join = [](const std::vector<std::string> &list) {
        std::string s;
        for (const std::string &m : list)
            s += (s.empty() ? "" : ",") + m;
        return s;
    };
    out->rw = join(rw);
    out->ro = join(ro);
    out->carriedRw = join(carriedRw);
    out->carriedRo = join(carriedRo);
    out->undecided = narrowing.undecided;
    return 0;
}

int ValidUsersGroupsAsUsers(std::string *list, TARVGROUPDB *groups, TARVUSERDB *users, bool *undecided)
{
    return OrOutOfMemory(-1, [&] {
        Membership members(groups, users);
        std::vector<std::string> out;
        for (const std::string &m : Split(*list)) {
            if (m != "@users") {
                AddOnce(&out, m);
                continue;
            }
            std::vector<std::string> held;
            if (!members.Users(m.substr(1), &held))
                *undecided = true;
            for (const std::string &u : held)
                AddOnce(&out, u);
        }
        std::string joined;
        for (const std::string &m : out)
            joined += (joined.empty() ? "" : ",") + m;
        *list = joined;
        return 0;
    });
}

}  // namespace tarv::share
