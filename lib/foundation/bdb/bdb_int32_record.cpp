#include <cstdlib>

#include "bdb/bdb_internal.h"
#include "tarv/error.h"

namespace tarv::bdb {

int GetInt32Record(TLIBBDB *db, const char *key, int cbKey, int32_t *value)
{
    void *buf = nullptr;
    int cb = 0;
    if (TLIBCBdbGet(db, key, cbKey, &buf, &cb) != 0) {
        free(buf);
        return -1;
    }
    // Anything but one 32-bit word is not a record of ours.
    if (cb != 4) {
        free(buf);
        TLIBC_ERR_SET(TLIB_ERR_DB_READ);
        return -1;
    }
    *value = GetLe32(buf);
    free(buf);
    return 0;
}

}  // namespace tarv::bdb
