/*
 * Gives the model's disks per host, or -1 without a model.
 */
#include "ebox_internal.h"

int TARVEBoxMaxDiskGet(EBOX_HANDLE *h)
{
    const tarv::EBoxModel *model = tarv::EBoxHostModelGet(h);
    return model != nullptr ? model->disksPerHost : -1;
}
