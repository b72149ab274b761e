/*
 * Forwards a rebuild request to the shared user cache and returns its result.
 */
#include "tarv/user.h"
#include "user/user_internal.h"

int TARVUserDBRebuild(void) { return tarv::user::Cache().Rebuild(); }
