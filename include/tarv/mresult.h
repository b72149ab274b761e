/* The multi-result record: one error code per item of an operation on several items, and
 * whether a hook script of the operation failed. */
#ifndef TARV_MRESULT_H
#define TARV_MRESULT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One heap block; it may move when it grows. */
typedef struct _tag_TLIBMRESULT_ {
    uint32_t nItems;
    uint32_t cbAlloc;      /* bytes allocated for the block */
    int32_t blPluginError; /* 1 when a hook script of the operation failed */
    int32_t coreError[];   /* 0xNN00 code of each item, 0 for success */
} TLIBMRESULT;

TLIBMRESULT *TLIBCMResultAlloc(void);
void TLIBCMResultFree(TLIBMRESULT *pMResult);
/* Holds count items, each set to value, and clears the hook flag. Returns the record to use
 * from then on (it may have moved), or NULL (the old block is then freed). */
TLIBMRESULT *TLIBCMResultInit(TLIBMRESULT *pMResult, unsigned int count, int value);
TLIBMRESULT *TLIBCMResultExpand(TLIBMRESULT *pMResult, int need);
int *TLIBCMResultCoreErrorsGet(TLIBMRESULT *pMResult);
int TLIBCMResultSetCoreError(TLIBMRESULT *pMResult, unsigned int idx, int code);
int TLIBCMResultSetPluginError(TLIBMRESULT *pMResult);
int TLIBCMResultPluginSuccess(TLIBMRESULT *pMResult);

#ifdef __cplusplus
}
#endif

#endif
