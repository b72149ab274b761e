/*
 * Records a source file's modification time in the database, under a key made from the file's
 * name.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bdb/bdb_internal.h"
#include "tarv/error.h"

int TLIBCBdbFileSyncTimeSet(TLIBBDB *db, const char *szFileName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != db) || !TLIBC_CHECK_ARG(NULL != szFileName))
        return -1;
    char key[256];
    const int n = snprintf(key, sizeof(key), TLIB_BDB_KEY_FILE_SYNC_TIME, szFileName);
    // A result of 255 still fits with its NUL; from 256 on the key would be cut short, and two
    // long names could share one record.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(key)) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    struct stat st;
    if (stat(szFileName, &st) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    // Stored as the 32-bit time of the appliance.
    unsigned char value[4];
    tarv::bdb::PutLe32(value, static_cast<int32_t>(st.st_mtime));
    return TLIBCBdbSet(db, key, n + 1, value, sizeof(value));
}
