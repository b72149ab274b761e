/*
 * Appends a text file's contents to a list the caller has already allocated; pieces pushed before
 * a failure are not taken back here.
 */
#include "common/guard.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

int TLIBCFileReadLines(const char *path, TLIBSZLIST **pList)
{
    if (path == nullptr || pList == nullptr || *pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    FilePtr fp = OpenTextOrRecord(path);
    if (!fp)
        return -1;
    // Pieces of at most 1,023 bytes: a longer line becomes several items.
    char piece[1024];
    while (fgets(piece, sizeof(piece), fp.get()) != nullptr) {
        if (TLIBCSzListPush(pList, piece) < 0)
            return -1;
    }
    // fgets returns null at the end and on an error alike; ferror tells them apart.
    if (ferror(fp.get())) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    return 0;
}
