// The section readers and writers over any file. Setting one key of a section changes only
// that key's line: every other line stays byte for byte; readers see the new value; a
// second call changes nothing. A section written back from what readers see reads back
// the same.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"

namespace {

std::string path;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string Trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(b, e - b + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return t;
}

std::vector<std::string> OtherLines(const std::string &text, const std::string &name, const std::string &key)
{
    std::vector<std::string> out;
    enum { kBefore, kIn, kAfter } state = kBefore;
    for (const std::string &l : Lines(text)) {
        if (state == kIn && !l.empty() && l[0] == '[')
            state = kAfter;
        const size_t eq = l.find('=');
        const bool keyLine = state == kIn && !l.empty() && l[0] != '#' && l[0] != ';' &&
                             eq != std::string::npos && Trimmed(l.substr(0, eq)) == key;
        if (!keyLine)
            out.push_back(l);
        if (state == kBefore && TLIBCFileMatchSection(l.c_str(), static_cast<int>(l.size()), name.c_str()) == 1)
            state = kIn;
    }
    return out;
}

std::map<std::string, std::string> Pairs(const std::string &name)
{
    TLIBSZHASH *h = TLIBCSzHashAlloc(0);
    TLIBCFileGetSection(path.c_str(), name.c_str(), &h);
    std::map<std::string, std::string> out;
    for (int i = 0; i < h->nSlots; ++i)
        if (h->slot[i].offKey != 0)
            out[reinterpret_cast<char *>(h) + h->slot[i].offKey] = reinterpret_cast<char *>(h) + h->slot[i].offValue;
    TLIBCSzHashFree(h);
    return out;
}

bool Usable(const std::string &s, bool isKey)
{
    if (s.find_first_of(std::string("\n\r\0", 3)) != std::string::npos || s.size() > 100)
        return false;
    if (!isKey)
        return true;
    // A key that reads back as itself, on a line the writers do not take for a comment.
    return !s.empty() && s.find('=') == std::string::npos && Trimmed(s) == s && s[0] != '#' && s[0] != ';' &&
           s[0] != '[' && s.find('"') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    if (path.empty())
        path = fuzz::ScratchDir() + "/sections.conf";
    const auto parts = fuzz::Split(data, size, 4);
    const std::string &content = parts[0], &name = parts[1], &key = parts[2], &value = parts[3];
    if (name.empty() || name.find_first_of(std::string("\n\r\0]", 4)) != std::string::npos)
        return 0;
    fuzz::WriteFile(path, content);

    TLIBSZLIST *names = TLIBCSzListAlloc(0);
    TLIBCFileEnumSection(path.c_str(), &names);
    TLIBCSzListFree(names);
    char buf[32];
    TLIBCFileGetSectionValue(path.c_str(), name.c_str(), "k", buf, sizeof(buf));

    if (!Usable(key, true) || !Usable(value, false))
        return 0;
    const auto before = Pairs(name);
    const int r = TLIBCFileSetSectionValue(path.c_str(), name.c_str(), key.c_str(), value.c_str(), "%s=%s\n");
    if (before.empty()) {
        fuzz::Check(r == -1 && fuzz::ReadFile(path) == content, "a missing section was written");
        return 0;
    }
    fuzz::Check(r == 0, "set section value failed");
    const std::string after = fuzz::ReadFile(path);
    fuzz::Check(OtherLines(after, name, key) == OtherLines(content, name, key), "another line changed");
    auto expect = before;
    expect[key] = value;
    fuzz::Check(Pairs(name) == expect, "readers do not see the new value");
    fuzz::Check(TLIBCFileSetSectionValue(path.c_str(), name.c_str(), key.c_str(), value.c_str(), "%s=%s\n") == 0 &&
                    fuzz::ReadFile(path) == after,
                "a second call changed the file");

    // A pair holding a CR (read from inside a line) is refused by the writers, which never
    // split a line.
    for (const auto &[k, v] : expect)
        if (k.find('\r') != std::string::npos || v.find('\r') != std::string::npos)
            return 0;
    TLIBSZHASH *h = TLIBCSzHashAlloc(0);
    fuzz::Check(TLIBCFileGetSection(path.c_str(), name.c_str(), &h) > 0, "get section");
    fuzz::Check(TLIBCFileSetSection(path.c_str(), name.c_str(), nullptr, h, nullptr) == 1, "set section");
    TLIBCSzHashFree(h);
    fuzz::Check(Pairs(name) == expect, "a section written back reads differently");
    const std::string once = fuzz::ReadFile(path);
    h = TLIBCSzHashAlloc(0);
    TLIBCFileGetSection(path.c_str(), name.c_str(), &h);
    fuzz::Check(TLIBCFileSetSection(path.c_str(), name.c_str(), nullptr, h, nullptr) == 1, "set section again");
    TLIBCSzHashFree(h);
    // The pairs come in slot order, which depends on the order they were read in; the
    // lines themselves must be the same ones.
    auto a = Lines(fuzz::ReadFile(path)), b = Lines(once);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    fuzz::Check(a == b, "a section written back twice changes its lines");
    return 0;
}
