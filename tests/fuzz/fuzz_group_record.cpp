// The name value of the group database ("name:password:gid:members") comes from a
// database file: the stored name handed out must be the text up to its first ":",
// terminated inside the caller's buffer, and a value without it must be refused.
#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"

namespace {

TLIBBDB *NameDb()
{
    static TLIBBDB *db = TLIBCBdbOpen((fuzz::ScratchDir() + "/group.name").c_str(), O_RDWR | O_CREAT, 0);
    fuzz::Check(db != nullptr, "cannot open the scratch database");
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // The first byte is the caller's buffer size, the rest the stored value.
    const int cb = data[0];
    const std::string value(reinterpret_cast<const char *>(data) + 1, size - 1);
    TARVGROUPDB db{};
    db.pDb[TARV_GROUP_DB_NAME] = NameDb();
    if (value.empty() || TLIBCBdbSet(db.pDb[TARV_GROUP_DB_NAME], "G", 2, value.data(), static_cast<int>(value.size())) != 0)
        return 0;

    fuzz::Check(TARVGroupDBCheckExists(&db, "G", 1, nullptr, 0) == 1, "a stored group is not found");
    fuzz::Check(TARVGroupDBCheckExists(&db, "H", 1, nullptr, 0) == 0, "an absent group is found");

    std::vector<char> buf(static_cast<size_t>(cb) + 1, '\x7f');
    const int rc = TARVGroupDBCheckExists(&db, "G", 1, cb != 0 ? buf.data() : nullptr, cb);
    fuzz::Check(buf[static_cast<size_t>(cb)] == '\x7f', "stored name written past the buffer");
    if (cb == 0) {
        fuzz::Check(rc == 1, "without a buffer the group exists");
        return 0;
    }
    const size_t end = value.find_first_of(std::string(":\0", 2));
    if (end != std::string::npos && value[end] == ':' && end < static_cast<size_t>(cb)) {
        fuzz::Check(rc == 1 && value.substr(0, end) == buf.data(), "stored name is not the text before the colon");
    } else {
        fuzz::Check(rc == 0, "a value without its colon inside the buffer was accepted");
        fuzz::Check(memchr(buf.data(), '\0', static_cast<size_t>(cb)) != nullptr, "stored name not terminated");
    }
    return 0;
}
