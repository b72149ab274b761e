/*
 * Releases a share record with a single free, so NULL is accepted.
 */
#include <cstdlib>

#include "tarv/share.h"

void TARVShareFree(TARVSHARE *pShare) { free(pShare); }
