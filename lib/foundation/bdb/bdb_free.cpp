/*
 * Releases buffers handed out by the read calls; null is allowed.
 */
#include <cstdlib>

#include "tarv/bdb.h"

void TLIBCBdbFree(void *buf) { free(buf); }
