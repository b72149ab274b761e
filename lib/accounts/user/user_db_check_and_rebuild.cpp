/*
 * Passes the caller's database handle to the shared user cache for checking and rebuilding.
 */
#include "tarv/user.h"
#include "user/user_internal.h"

int TARVUserDBCheckAndRebuild(TARVUSERDB **ppDb) { return tarv::user::Cache().CheckAndRebuild(ppDb); }
