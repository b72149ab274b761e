// How Samba reads the parts of an smb.conf share section that the share record holds, so
// that the record and Samba's parser agree on every section the library reads or writes.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "share/share_internal.h"

namespace tarv::share {

namespace {

bool IsConfSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Samba splits list values at these; only a double-quoted stretch keeps them.
constexpr std::string_view kListSeparators = " \t,;\n\r";

// Samba compares parameter names ignoring case and every blank.
std::string NameForm(std::string_view key)
{
    std::string out;
    for (char c : key) {
        if (!IsConfSpace(c))
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

struct KeyForm {
    const char *form;  // NameForm of the written name
    const char *key;   // the key the record is read from
    bool inverse;      // the value is the opposite boolean
    bool list;
};

// The keys the record is read from, with Samba's synonyms of them.
constexpr KeyForm kKeys[] = {
    {"comment", "comment", false, false},
    {"path", "path", false, false},
    {"directory", "path", false, false},
    {"invalidusers", "invalid users", false, true},
    {"forbidden", "forbidden", false, true},
    {"writelist", "write list", false, true},
    {"readlist", "read list", false, true},
    {"validusers", "valid users", false, true},
    {"guestok", "guest ok", false, false},
    {"public", "guest ok", false, false},
    {"writeable", "writeable", false, false},
    {"writable", "writeable", false, false},
    {"writeok", "writeable", false, false},
    {"readonly", "writeable", true, false},
    {"browseable", "browseable", false, false},
    {"browsable", "browseable", false, false},
    {"encryption", "encryption", false, false},
    {"autodecrypt", "autodecrypt", false, false},
    {"lenenckey", "lenEncKey", false, false},
    {"fileindex", "fileindex", false, false},
    {"mediaindex", "mediaindex", false, false},
    {"edittarvacl", "edit tarvacl", false, false},
    {"enablerecyclebin", "enable recycle bin", false, false},
    {"recyclebinadminonly", "recycle bin admin only", false, false},
    {"hideunreadable", "hide unreadable", false, false},
    {"ftpdisablelist", "ftp disable list", false, false},
    {"ftpdisablemodify", "ftp disable modify", false, false},
    {"ftpdisabledownload", "ftp disable download", false, false},
    // Keys that decide who reaches the share, which the record has no field for: read under
    // one name each, so that a section giving one is known whatever spelling it uses.
    {"available", "available", false, false},
    {"hostsallow", "hosts allow", false, true},
    {"allowhosts", "hosts allow", false, true},
    {"hostsdeny", "hosts deny", false, true},
    {"denyhosts", "hosts deny", false, true},
    {"adminusers", "admin users", false, true},
    {"forceuser", "force user", false, false},
    {"forcegroup", "force group", false, false},
    {"group", "force group", false, false},
    {"guestonly", "guest only", false, false},
    {"onlyguest", "guest only", false, false},
    {"include", "include", false, false},
    {"copy", "copy", false, false},
    {"maxconnections", "max connections", false, false},
    {"printable", "printable", false, false},
    {"printok", "printable", false, false},
    {"msdfsproxy", "msdfs proxy", false, false},
    {"preexecclose", "preexec close", false, false},
    {"rootpreexecclose", "root preexec close", false, false},
    {"serversmbencrypt", "server smb encrypt", false, false},
    {"smbencrypt", "server smb encrypt", false, false},
};

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> ConfListMembers(std::string_view value)
{
    std::vector<std::string> members;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && kListSeparators.find(value[i]) != std::string_view::npos)
            ++i;
        if (i == value.size())
            break;
        std::string member;
        bool quoted = false;
        for (; i < value.size() && (quoted || kListSeparators.find(value[i]) == std::string_view::npos); ++i) {
            if (value[i] == '"')
                quoted = !quoted;
            else
                member += value[i];
        }
        if (!member.empty())
            members.push_back(std::move(member));
    }
    return members;
}

std::string ConfListJoined(std::string_view value)
{
    std::string out;
    for (const std::string &m : ConfListMembers(value)) {
        if (!out.empty())
            out += ',';
        out += m;
    }
    return out;
}

std::string ConfListText(std::string_view commaList)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t comma = commaList.find(',', start);
        const std::string_view member =
            TrimBlanks(commaList.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (member.find_first_of(kListSeparators) != std::string_view::npos)
            out.append("\"").append(member).append("\"");
        else
            out.append(member);
        if (comma == std::string_view::npos)
            break;
        out += ',';
        start = comma + 1;
    }
    return out;
}

int ConfBool(const char *value)
{
    if (value == nullptr)
        return -1;
    for (const char *t : {"yes", "true", "on", "1"}) {
        if (strcasecmp(value, t) == 0)
            return 1;
    }
    for (const char *f : {"no", "false", "off", "0"}) {
        if (strcasecmp(value, f) == 0)
            return 0;
    }
    return -1;
}

ConfPair ConfSharePair(std::string_view line)
{
    ConfPair pair;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return pair;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && IsConfSpace(key.front()))
        key.remove_prefix(1);
    while (!key.empty() && IsConfSpace(key.back()))
        key.remove_suffix(1);
    if (key.empty())
        return pair;
    std::string_view raw = line.substr(eq + 1);
    while (!raw.empty() && IsConfSpace(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && IsConfSpace(raw.back()))
        raw.remove_suffix(1);
    pair.ok = true;
    const std::string form = NameForm(key);
    for (const KeyForm &k : kKeys) {
        if (form != k.form)
            continue;
        pair.key = k.key;
        // A list keeps its quotes: they decide where its members end.
        pair.value = k.list ? std::string(raw) : std::string(TrimSpaceView(raw));
        if (k.inverse) {
            const int b = ConfBool(pair.value.c_str());
            if (b >= 0)
                pair.value = b ? "no" : "yes";
        }
        return pair;
    }
    pair.key = key;
    pair.value = TrimSpaceView(raw);
    return pair;
}

bool ConfLineContinues(const std::string &line)
{
    size_t end = line.size();
    while (end > 0 && IsConfSpace(line[end - 1]))
        --end;
    return end > 0 && line[end - 1] == '\\';
}

void ConfLineJoin(std::string *logical, std::string_view next)
{
    // The backslash goes, with what follows it on its line.
    size_t end = logical->size();
    while (end > 0 && IsConfSpace((*logical)[end - 1]))
        --end;
    logical->resize(end - 1);
    while (!next.empty() && (next.back() == '\n' || next.back() == '\r'))
        next.remove_suffix(1);
    const size_t at = logical->size();
    logical->append(next);
    // Samba keeps one blank of the run around the join.
    size_t begin = at;
    while (begin > 0 && IsConfSpace((*logical)[begin - 1]))
        --begin;
    size_t stop = at;
    while (stop < logical->size() && IsConfSpace((*logical)[stop]))
        ++stop;
    if (stop - begin > 1)
        logical->replace(begin, stop - begin, 1, (*logical)[begin]);
}

}  // namespace tarv::share
