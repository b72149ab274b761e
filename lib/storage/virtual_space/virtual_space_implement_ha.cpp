// The HA row: a replicated block device that the high-availability library manages.
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/ha.h"
#include "tarv/virtual_space_implement.h"

// Lets a replicated block device serve as one layer of a space's device stack by forwarding
// create, delete, load and resize to the high-availability library and reducing its results to 0
// or -1. Create and load both end by asking the library for the device name, which goes to outDev
// for the next layer to build on; outDev must hold VSPACE_DEV_LEN bytes. No state is kept here, so
// the operations on configuration and status answer with constants.
int HA_Create(VSPACE_LOAD_INPUT *in, char *outDev)
{
    TARV_LOG(LOG_DEBUG, "HA_Create.");
    if (in == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr || outDev == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (TARVHASpaceCreateForward(in->pSpace, in->szUnderDev) < 0) {
        TARV_LOG(LOG_ERR, "failed to create drbd %s", in->pSpace->szDevPath);
        return -1;
    }
    if (TARVDrbdNameGetForward(in->pSpace, outDev, VSPACE_DEV_LEN) < 0) {
        TARV_LOG(LOG_ERR, "failed to get drbd dev name for %s", in->pSpace->szDevPath);
        return -1;
    }
    return 0;
}

// Any result other than 0 counts as a failure here, while create and resize fail only on a
// negative one.
int HA_Delete(VSPACE_DELETE_INPUT *in)
{
    TARV_LOG(LOG_DEBUG, "HA_Delete.");
    if (in == nullptr || in->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (TARVHASpaceDeleteForward(in->pSpace) != 0) {
        TARV_LOG(LOG_ERR, "failed to remove drbd %s", in->pSpace->szDevPath);
        return -1;
    }
    return 0;
}

int HA_Load(VSPACE_LOAD_INPUT *in, char *outDev)
{
    TARV_LOG(LOG_DEBUG, "HA_Load.");
    if (in == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr || outDev == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    // The replicated device is already up; only its name is wanted.
    if (TARVDrbdNameGetForward(in->pSpace, outDev, VSPACE_DEV_LEN) < 0) {
        TARV_LOG(LOG_ERR, "failed to get drbd dev name for %s", in->pSpace->szDevPath);
        return -1;
    }
    return 0;
}

// Reports success without touching the device, so a walk that unloads a stack passes this layer
// and goes on to the one below.
int HA_UnLoad(VSPACE_UNLOAD_INPUT *)
{
    TARV_LOG(LOG_DEBUG, "HA_UnLoad.");
    return 0;
}

int HA_Resize(VSPACE_RESIZE_INPUT *in)
{
    if (in == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (TARVHASpaceExpandResizeForward(in->pSpace, in->szUnderDev) < 0) {
        TARV_LOG(LOG_ERR, "failed to update size on %s", in->szUnderDev);
        return -1;
    }
    return 0;
}

int HA_StatGet(VSPACE_UNLOAD_INPUT *, int *) { return -1; }

int HA_Init(int) { return 0; }

// The answer depends on the space type alone: the requested action is not looked at, so asking
// about load and about create gives the same result. A null request counts as unsupported.
int HA_IsSupportSpace(VSPACE_SUPPORT_INPUT *in)
{
    if (in == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    return in->spaceType == SPACE_TYPE_VOLUME || in->spaceType == SPACE_TYPE_ISCSI_LUN ? 1 : 0;
}

int HA_IsEnabled(void) { return TARVHAIsRunning(); }

int HA_ConfSearch(VSPACE_CONF_SEARCH_INPUT *, void **) { return 0; }

void *HA_ConfGet(void) { return nullptr; }

int HA_ConfFree(void *) { return 0; }
