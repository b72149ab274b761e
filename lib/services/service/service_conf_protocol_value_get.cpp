/*
 * Looks up the bit of one protocol table row; a bad row leaves *bit untouched.
 */
#include "service/service_internal.h"
#include "tarv/error.h"

int TLIBServiceConfProtocolValueGet(int row, int *bit)
{
    if (!TLIBC_CHECK_ARG(0 <= row && row < tarv::service::kProtocolRows) || !TLIBC_CHECK_ARG(nullptr != bit))
        return -1;
    *bit = tarv::service::kProtocols[row].bit;
    return 0;
}
