/*
 * Has the shared cache object build the share database anew.
 */
#include "bdb/indexed_cache.h"
#include "share/share_internal.h"
#include "tarv/share.h"

int TARVShareDBRebuild(void) { return tarv::share::Cache().Rebuild(); }
