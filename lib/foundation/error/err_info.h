#ifndef TARV_LIB_ERR_INFO_H
#define TARV_LIB_ERR_INFO_H

#include "tarv/error.h"

// One record per process; the library runs on one thread per process.
extern TLIBERRINFO g_tlibErrInfo;

#endif
