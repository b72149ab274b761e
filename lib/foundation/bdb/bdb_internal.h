// Helpers shared by the key-value database functions.
#ifndef TARV_LIB_BDB_INTERNAL_H
#define TARV_LIB_BDB_INTERNAL_H

#include <cerrno>
#include <cstdint>

#include "tarv/bdb.h"
#include "tarv/error.h"

namespace tarv::bdb {

// Bookkeeping values are 32-bit little-endian integers, as on the 32-bit appliance.
inline void PutLe32(unsigned char out[4], int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    out[0] = static_cast<unsigned char>(u);
    out[1] = static_cast<unsigned char>(u >> 8);
    out[2] = static_cast<unsigned char>(u >> 16);
    out[3] = static_cast<unsigned char>(u >> 24);
}

inline int32_t GetLe32(const void *p)
{
    const auto *b = static_cast<const unsigned char *>(p);
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

// Error codes of the library's read, write and delete failures.
inline int ReadErrCode(int err)
{
    return err == EIO ? TLIB_ERR_IO : err == EINTR ? TLIB_ERR_INTERRUPTED : TLIB_ERR_DB_READ;
}
inline int WriteErrCode(int err, int other)
{
    return err == EIO      ? TLIB_ERR_IO
           : err == EINTR  ? TLIB_ERR_INTERRUPTED
           : err == ENOSPC ? TLIB_ERR_NO_SPACE
                           : other;
}

// Reads a bookkeeping record that holds one 32-bit value; -1 with the error set.
int GetInt32Record(TLIBBDB *db, const char *key, int cbKey, int32_t *value);

}  // namespace tarv::bdb

#endif
