/*
 * Gives the fan count recorded for the host's model, or -1 when no model is found.
 */
#include "ebox_internal.h"

int TARVEBoxFanCountGet(EBOX_HANDLE *h)
{
    const tarv::EBoxModel *model = tarv::EBoxHostModelGet(h);
    return model != nullptr ? model->fans : -1;
}
