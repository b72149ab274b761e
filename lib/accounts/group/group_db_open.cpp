/*
 * Opens and closes group databases by forwarding to the one shared cache object, so these
 * functions hold no state of their own.
 */
#include "group/group_internal.h"
#include "tarv/group.h"

int GroupDBOpenFiles(TARVGROUPDB **ppDb, const char *szBase) { return tarv::group::Cache().OpenFiles(ppDb, szBase); }

int TARVGroupDBOpenFile(TARVGROUPDB **ppDb, const char *szBase)
{
    return tarv::group::Cache().OpenFile(ppDb, szBase);
}

TARVGROUPDB *TARVGroupDBOpen(void) { return tarv::group::Cache().Open(); }

void TARVGroupDBClose(TARVGROUPDB *pDb) { tarv::group::Cache().Close(pDb); }
