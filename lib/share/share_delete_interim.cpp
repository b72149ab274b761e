// Stands in for share delete until it is built: nothing is deleted.
#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareDelete(const char *const *, int, int, struct _tag_TLIBMRESULT_ **)
{
    TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
    return -1;
}
