/*
 * Passes the caller's handle to the shared group cache's check-and-rebuild operation.
 */
#include "group/group_internal.h"
#include "tarv/group.h"

int TARVGroupDBCheckAndRebuild(TARVGROUPDB **ppDb) { return tarv::group::Cache().CheckAndRebuild(ppDb); }
