/*
 * Header and codes share one block, so a single free releases both.
 */
#include <cstdlib>

#include "tarv/mresult.h"

void TLIBCMResultFree(TLIBMRESULT *pMResult) { free(pMResult); }
