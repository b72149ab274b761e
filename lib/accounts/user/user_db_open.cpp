/*
 * Opens and closes the user database through the one shared cache object; a handle from
 * TARVUserDBOpen goes back through TARVUserDBClose.
 */
#include "tarv/user.h"
#include "user/user_internal.h"

int UserDBOpenFiles(TARVUSERDB **ppDb, const char *szBase) { return tarv::user::Cache().OpenFiles(ppDb, szBase); }

int TARVUserDBOpenFile(TARVUSERDB **ppDb, const char *szBase) { return tarv::user::Cache().OpenFile(ppDb, szBase); }

TARVUSERDB *TARVUserDBOpen(void) { return tarv::user::Cache().Open(); }

void TARVUserDBClose(TARVUSERDB *pDb) { tarv::user::Cache().Close(pDb); }
