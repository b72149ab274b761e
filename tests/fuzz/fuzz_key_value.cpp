// The key=value readers and writers over any file. A write changes only the lines of the
// key it was asked to set: every other line is kept byte for byte, in order; the value
// reads back; and setting the same value again changes nothing.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"

namespace {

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

// Keys and values that read back as they are written with the default format.
bool Plain(const std::string &s, const char *refuse)
{
    if (s.empty() || s.find_first_of(refuse) != std::string::npos)
        return false;
    return s.front() != ' ' && s.back() != ' ' && s.front() != '\t' && s.back() != '\t' && s.front() != '\v' &&
           s.back() != '\v' && s.front() != '\f' && s.back() != '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const auto parts = fuzz::Split(data, size, 3);
    const std::string &content = parts[0], &key = parts[1], &value = parts[2];
    if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
        return 0;
    const std::string path = fuzz::ScratchDir() + "/kv.conf";
    fuzz::WriteFile(path, content);

    // Readers first: they must stay inside their buffers whatever the file holds.
    char buf[64];
    TLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof(buf), 0);
    TLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof(buf), TLIB_FILE_MATCH_LAST);
    TLIBSZHASH *hash = TLIBCSzHashAlloc(0);
    TLIBCFileGetPair(path.c_str(), &hash);
    TLIBCFileGetKeys(path.c_str(), nullptr, &hash, "=: ");
    TLIBCSzHashFree(hash);

    const int r = TLIBCFileSetKeyValue(path.c_str(), key.c_str(), value.c_str(), nullptr);
    if (!Plain(key, "=#;\"[\n\r") || !Plain(value, "\"\n\r") || key.size() > 200 || value.size() > 200) {
        if (r != 1)
            fuzz::Check(fuzz::ReadFile(path) == content, "a refused write changed the file");
        return 0;
    }
    fuzz::Check(r == 1, "a plain key and value cannot be set");
    const std::string after = fuzz::ReadFile(path);

    // Lines that do not mention the key at all are the same lines, in the same order.
    std::vector<std::string> kept, now;
    for (const auto &l : Lines(content))
        if (l.find(key) == std::string::npos)
            kept.push_back(l);
    for (const auto &l : Lines(after))
        if (l.find(key) == std::string::npos)
            now.push_back(l);
    fuzz::Check(kept == now, "a line of another key changed");

    char got[256];
    fuzz::Check(TLIBCFileGetKeyValue(path.c_str(), key.c_str(), got, sizeof(got), 0) == static_cast<int>(value.size()) + 1 &&
                    value == got,
                "the value does not read back");
    fuzz::Check(TLIBCFileSetKeyValue(path.c_str(), key.c_str(), value.c_str(), nullptr) == 1 && fuzz::ReadFile(path) == after,
                "setting the same value again changed the file");
    return 0;
}
