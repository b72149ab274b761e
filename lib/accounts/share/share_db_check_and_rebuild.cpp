/*
 * Hands the caller's handle by address to the one shared cache object.
 */
#include "bdb/indexed_cache.h"
#include "share/share_internal.h"
#include "tarv/share.h"

int TARVShareDBCheckAndRebuild(TARVSHAREDB **ppDb) { return tarv::share::Cache().CheckAndRebuild(ppDb); }
