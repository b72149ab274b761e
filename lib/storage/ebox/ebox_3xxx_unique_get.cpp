/*
 * Gives the model name for the host's Unique key, or EBOX_UNKNOWN_MODEL when no model is found.
 */
#include "ebox_internal.h"

const char *TARVEBox3xxxUniqueGet(EBOX_HANDLE *h)
{
    const tarv::EBoxModel *model = tarv::EBoxHandleModel(h, tarv::kEBoxFamily3xxx);
    return model != nullptr ? model->name : EBOX_UNKNOWN_MODEL;
}
