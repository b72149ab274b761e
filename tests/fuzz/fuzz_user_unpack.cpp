// The stored passwd and shadow lines of the user database come from database files: an
// accepted line must give exactly its fields, inside the caller's buffer, and the stored
// name of a name value must be the text up to its first ":".
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/user.h"

namespace {

// Splits at every colon and keeps empty fields, so the result has one entry more than the line has
// colons: "a::b" gives "a", "", "b", and an empty line gives one empty field. The unpackers are
// measured against this plain split.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ':')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// The range test comes first, so memchr starts inside the buffer and searches only the bytes left
// in it. A string whose terminator lies past cb fails.
bool Inside(const void *buf, int cb, const char *s)
{
    const char *b = static_cast<const char *>(buf);
    return s >= b && s < b + cb && memchr(s, '\0', static_cast<size_t>(b + cb - s)) != nullptr;
}

// Both a fresh buffer and a too small one the unpacker must grow.
template <class Rec, class Check>
void Unpack(int (*unpack)(const char *, void **, int *), const std::string &line, Check check)
{
    for (int start : {0, 1}) {
        // With start 0 the unpacker gets a null pointer and size 0, with start 1 a heap block of
        // one byte. It must come from malloc, as the unpacker may replace it through the pointer.
        void *buf = start != 0 ? malloc(1) : nullptr;
        int cb = start;
        if (unpack(line.c_str(), &buf, &cb) == 0) {
            // The size is tested before the cast below, since the check reads the fields of a
            // whole Rec.
            fuzz::Check(buf != nullptr && cb >= static_cast<int>(sizeof(Rec)), "record larger than its buffer");
            check(static_cast<const Rec *>(buf), buf, cb);
        }
        // Reached after a refused line too, so whatever buf then points to is released here.
        free(buf);
    }
}

TLIBBDB *NameDb()
{
    // Opened on the first input and kept for the whole process. Later inputs overwrite the same
    // key.
    static TLIBBDB *db = TLIBCBdbOpen((fuzz::ScratchDir() + "/user.name").c_str(), O_RDWR | O_CREAT, 0);
    fuzz::Check(db != nullptr, "cannot open the scratch database");
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // The unpackers take a C string, so the expected fields come from the text before the first
    // zero byte. The input need not hold one, hence the bound.
    const std::string line(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const std::vector<std::string> f = Fields(line);

    Unpack<USERDBPASSWD>(UserDBPasswdUnpack, line, [&](const USERDBPASSWD *r, const void *buf, int cb) {
        // The count is tested first because the checks below index f up to 6.
        fuzz::Check(f.size() == 7 && !f[0].empty(), "accepted a passwd line without 7 fields and a name");
        for (const char *s : {r->szName, r->szPasswd, r->szGecos, r->szHome, r->szShell})
            fuzz::Check(Inside(buf, cb, s), "passwd string outside the buffer");
        fuzz::Check(f[0] == r->szName && f[1] == r->szPasswd && f[4] == r->szGecos && f[5] == r->szHome &&
                        f[6] == r->szShell,
                    "passwd strings differ from the line");
        // Ids are read as signed 64-bit numbers and cut to 32 bits, so "-1" must come back as
        // 4294967295.
        fuzz::Check(static_cast<uint32_t>(strtoll(f[2].c_str(), nullptr, 10)) == r->uid &&
                        static_cast<uint32_t>(strtoll(f[3].c_str(), nullptr, 10)) == r->gid,
                    "passwd ids differ from the line");
    });
    Unpack<USERDBSHADOW>(UserDBShadowUnpack, line, [&](const USERDBSHADOW *r, const void *buf, int cb) {
        fuzz::Check(f.size() == 9 && !f[0].empty(), "accepted a shadow line without 9 fields and a name");
        fuzz::Check(Inside(buf, cb, r->szName) && Inside(buf, cb, r->szPasswd), "shadow string outside the buffer");
        fuzz::Check(f[0] == r->szName && f[1] == r->szPasswd, "shadow strings differ from the line");
        const int32_t n[7] = {r->lastChange, r->minAge, r->maxAge, r->warnDays, r->inactiveDays, r->expireDay, r->flag};
        for (int i = 0; i < 7; ++i) {
            const std::string &t = f[2 + i];
            // An empty number is expected as -1, but as 0 for the last field, the flag. A line
            // ending in "30:20000:" therefore has flag 0.
            const long want = t.empty() ? (i == 6 ? 0 : -1) : strtol(t.c_str(), nullptr, 10);
            fuzz::Check(want == n[i], "shadow number differs from the line");
        }
    });

    // The stored name of a name value, for every buffer size that matters.
    TARVUSERDB db{};
    db.pDb[TARV_USER_DB_NAME] = NameDb();
    // The raw input is stored, including zero bytes and what follows them. The key length 2 counts
    // the terminator of "U".
    if (size == 0 || TLIBCBdbSet(db.pDb[TARV_USER_DB_NAME], "U", 2, data, static_cast<int>(size)) != 0)
        return 0;
    const size_t colon = line.find(':');
    for (int cb : {1, 2, 8, 64, 493}) {
        // The function is told cb, but the buffer has one more byte, whose mark must survive the
        // call.
        std::vector<char> buf(static_cast<size_t>(cb) + 1, '\x7f');
        const int rc = TARVUserDBCheckExists(&db, "U", 1, buf.data(), cb);
        fuzz::Check(buf[static_cast<size_t>(cb)] == '\x7f', "stored name written past the buffer");
        // The terminator takes the place of the colon, so a name of 7 characters just fits cb 8.
        // With cb 1 only an empty name fits.
        if (colon != std::string::npos && colon < static_cast<size_t>(cb)) {
            fuzz::Check(rc == 1 && line.substr(0, colon) == buf.data(), "stored name is not the text before the colon");
        } else {
            fuzz::Check(rc == 0, "a name value without its colon in the buffer was accepted");
            // A refused value must still leave a terminated string within the cb bytes.
            fuzz::Check(memchr(buf.data(), '\0', static_cast<size_t>(cb)) != nullptr, "stored name not terminated");
        }
    }
    return 0;
}
