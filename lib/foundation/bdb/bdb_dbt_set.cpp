/*
 * Points a DBT at the caller's memory without copying, so that memory must outlive the DBT's use.
 */
#include "tarv/bdb.h"
#include "tarv/error.h"

int TLIBCBdbDbtSet(DBT *dbt, void *data, int size)
{
    if (dbt == nullptr || data == nullptr || size < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    dbt->data = data;
    dbt->size = static_cast<size_t>(size);
    return 0;
}
