/*
 * Rebuilds the group cache by forwarding to the shared cache object.
 */
#include "group/group_internal.h"
#include "tarv/group.h"

int TARVGroupDBRebuild(void) { return tarv::group::Cache().Rebuild(); }
