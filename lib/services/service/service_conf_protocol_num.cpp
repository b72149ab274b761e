/*
 * Gives the row count that bounds the row getters' argument.
 */
#include "service/service_internal.h"

int TLIBServiceConfProtocolNum(void) { return tarv::service::kProtocolRows; }
