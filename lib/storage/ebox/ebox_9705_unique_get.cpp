/*
 * Finds the model name for the Unique key in the host's info file, falling back to
 * EBOX_UNKNOWN_MODEL.
 */
#include "ebox_internal.h"

const char *TARVEBox9705UniqueGet(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return EBOX_UNKNOWN_MODEL;
    }
    char unique[32];
    if (!EBoxInfoKeyGet("Unique", h->szInfoPath, unique, sizeof(unique))) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return EBOX_UNKNOWN_MODEL;
    }
    const tarv::EBoxModel *model = tarv::EBoxModelByUnique(unique, tarv::kEBoxFamily9705);
    // A key that was read but matches no model of this family gives the unknown name without
    // setting an error.
    return model != nullptr ? model->name : EBOX_UNKNOWN_MODEL;
}
