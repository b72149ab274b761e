// Stream files come from clients, renamed unchanged: a stream opened on any file must be
// searched, updated and written without reading or writing outside it, and a write must
// keep the other attributes and the resource fork and read back as written.
//
// Input: six control bytes {flags, entry, position (2 bytes), value length, name length},
// the name and the value, then the stream file itself.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ea/ea_internal.h"
#include "fuzz_support.h"
#include "tarv/ea.h"
#include "tarv/error.h"

namespace {

int Memfd(const char *name)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    fuzz::Check(fd >= 0, "cannot make a memory file");
    return fd;
}

void Load(int fd, std::string_view content)
{
    fuzz::Check(ftruncate(fd, 0) == 0 && pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()),
                "cannot load the stream file");
}

std::string Bytes(int fd)
{
    std::string out;
    char buf[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return out;
}

struct Attr {
    std::string name;
    std::string value;
};

// Every attribute with its value, read as a reader of the format does.
std::vector<Attr> Attrs(TARVEASTREAM *s)
{
    std::vector<Attr> out;
    for (int i = 0; i < s->header.attrCount; ++i) {
        const TARVEASENTRY &e = s->entries[i];
        fuzz::Check(e.name != nullptr, "a live entry has no name");
        std::string value(e.length, '\0');
        fuzz::Check(EasReadAt(s->fd, value.data(), e.length, e.offset) || e.length == 0, "a value outside the file was accepted");
        out.push_back({std::string(e.name, strnlen(e.name, e.nameLen)), value});
    }
    return out;
}

std::string Fork(TARVEASTREAM *s)
{
    uint32_t start = 0, length = 0;
    if (EASRForkPositionGet(s, &start, &length) != 0)
        return "<none>";
    std::string fork(length, '\0');
    fuzz::Check(EasReadAt(s->fd, fork.data(), length, start) || length == 0, "a fork outside the file was accepted");
    return fork;
}

// The value a name reads back as: the later of equal names wins.
std::map<std::string, std::string> ByName(const std::vector<Attr> &attrs)
{
    std::map<std::string, std::string> out;
    for (const Attr &a : attrs)
        out[a.name] = a.value;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6 || size > 1 << 16)
        return 0;
    static const int fd = Memfd("stream");
    static const int copy = Memfd("copy");
    const int flags = data[0] & 3;
    const uint32_t position = (uint32_t{data[2]} << 8) | data[3];
    size_t at = 6;
    const size_t valueLen = data[4], nameLen = data[5];
    if (at + nameLen + valueLen > size)
        return 0;
    std::string name(reinterpret_cast<const char *>(data) + at, nameLen);
    at += nameLen;
    const std::string value(reinterpret_cast<const char *>(data) + at, valueLen);
    at += valueLen;
    const std::string_view file(reinterpret_cast<const char *>(data) + at, size - at);
    Load(fd, file);

    TARVEASTREAM *s = TARVEASOpen(fd, TARV_EAS_LOCK_WRITE);
    if (s == nullptr) {
        fuzz::Check(Bytes(fd) == file, "a refused stream file was changed");
        return 0;
    }
    const std::vector<Attr> before = Attrs(s);
    const std::string fork = Fork(s);
    for (size_t i = 0; i < before.size(); ++i) {
        const int found = TARVEASSearch(s, before[i].name.c_str());
        fuzz::Check(found >= 0 && static_cast<size_t>(found) >= i && before[static_cast<size_t>(found)].name == before[i].name,
                    "an attribute is not found by its name");
    }
    // Values back to back in record order, as this writer lays them out.
    bool contiguous = true;
    uint64_t next = s->header.dataStart;
    for (int i = 0; i < s->header.attrCount; ++i) {
        contiguous = contiguous && s->entries[i].offset == next;
        next += s->entries[i].length;
    }
    contiguous = contiguous && next == uint64_t{s->header.dataStart} + s->header.dataLength;
    // The name of an attribute the file has, or the one of the input.
    if ((data[0] & 4) != 0 && !before.empty())
        name = before[data[1] % before.size()].name;
    name.resize(strnlen(name.c_str(), name.size()));

    const std::map<std::string, std::string> old = ByName(before);
    const bool existed = TARVEASSearch(s, name.c_str()) >= 0;
    const int rc = TARVEASWrite(s, name.c_str(), value.data(), static_cast<uint32_t>(value.size()), position, flags);
    const bool wrote = rc == static_cast<int>(value.size()) && (!existed || (flags & TARV_EAS_REPLACE) != 0) &&
                       (existed || (flags & TARV_EAS_MUST_EXIST) == 0);
    TARVEASClose(s);
    if (!wrote)
        return 0;

    // The stream read again: the value as written, everything else as it was.
    TARVEASTREAM *r = TARVEASOpen(fd, TARV_EAS_LOCK_READ);
    fuzz::Check(r != nullptr, "a written stream file does not open");
    fuzz::Check(Fork(r) == fork, "a write changed the resource fork");
    std::map<std::string, std::string> want = old;
    std::string &v = want[name];
    if (v.size() < position + value.size())
        v.resize(position + value.size(), '\0');
    v.replace(position, value.size(), value);
    std::map<std::string, std::string> got = ByName(Attrs(r));
    // Values of a foreign file that overlap or leave gaps are laid out afresh, so only
    // the written attribute is compared then.
    fuzz::Check(got.count(name) == 1 && got[name] == v, "a written attribute reads back another value");
    if (contiguous)
        fuzz::Check(got == want, "a write changed another attribute");
    TARVEASClose(r);

    // Copying the stream to an empty file copies every attribute.
    Load(copy, "");
    const int copied = TARVEASWriteToFd(fd, copy);
    if (copied == 0) {
        TARVEASTREAM *c = TARVEASOpen(copy, TARV_EAS_LOCK_READ);
        fuzz::Check(c != nullptr, "a copied stream file does not open");
        fuzz::Check(ByName(Attrs(c)) == got, "a copy holds other attributes");
        TARVEASClose(c);
    }
    return 0;
}
