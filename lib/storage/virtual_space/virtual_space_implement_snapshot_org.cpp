// The SNAPSHOT_ORG row: a device-mapper snapshot-origin device over a volume.
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/space_snapshot_origin.h"
#include "tarv/virtual_space_implement.h"

// Backs the SNAPSHOT_ORG row of the layer table: the operations check their input and hand the
// work to the snapshot-origin calls. Create builds the origin device over szUnderDev and writes
// its path to outDev; Delete removes it again by the space alone. Load and Unload hold no logic of
// their own and run through Create and Delete, so a change to those two changes loading and
// unloading as well. No state is kept here between calls.
int SnapshotOrg_Create(VSPACE_LOAD_INPUT *in, char *outDev)
{
    if (in == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr || outDev == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVSpaceSnapshotOriginCreateForSpace(in->pSpace, in->szUnderDev) < 0) {
        TARV_LOG(LOG_ERR, "Failed to create snapshot-origin of %s is failed", in->szUnderDev);
        return -1;
    }
    char *path = SnapshotOriginDevPathGet(in->pSpace->szRefPath);
    // At most VSPACE_DEV_LEN bytes are written, terminator included, so the caller's buffer must
    // be at least that large. A null path is swapped for an empty string because "%s" must not be
    // given null.
    snprintf(outDev, VSPACE_DEV_LEN, "%s", path != nullptr ? path : "");
    SnapshotOriginDevPathFree(path);
    return 0;
}

int SnapshotOrg_Delete(VSPACE_DELETE_INPUT *in)
{
    if (in == nullptr || in->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (TARVSpaceSnapshotOriginRemove(in->pSpace) != 0) {
        TARV_LOG(LOG_ERR, "failed to remove snapshot-origin %s", in->pSpace->szDevPath);
        return -1;
    }
    return 0;
}

// Loading builds the origin device again.
int SnapshotOrg_Load(VSPACE_LOAD_INPUT *in, char *outDev)
{
    if (in == nullptr)
        return SnapshotOrg_Create(nullptr, outDev);
    // A shallow copy: Create works on a struct of its own, but pSpace and szUnderDev still point
    // at the caller's data.
    VSPACE_LOAD_INPUT copy = *in;
    return SnapshotOrg_Create(&copy, outDev);
}

int SnapshotOrg_Unload(VSPACE_UNLOAD_INPUT *in)
{
    if (in == nullptr)
        return SnapshotOrg_Delete(nullptr);
    // Filled by position, so the values must follow the field order of VSPACE_DELETE_INPUT. Delete
    // reads only pSpace.
    VSPACE_DELETE_INPUT del{in->szLayerDev, in->pSpace, nullptr};
    return SnapshotOrg_Delete(&del);
}

int SnapshotOrg_Resize(VSPACE_RESIZE_INPUT *in)
{
    if (in == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    if (TARVSpaceSnapshotOriginUpdate(in->pSpace, in->szUnderDev) < 0) {
        TARV_LOG(LOG_ERR, "failed to update size on %s", in->szUnderDev);
        return -1;
    }
    return 0;
}

int SnapshotOrg_StatGet(VSPACE_UNLOAD_INPUT *, int *alive)
{
    if (alive != nullptr)
        *alive = 1;
    return 0;
}

int SnapshotOrg_Init(int stage)
{
    // Stages other than 1 and 2 are a success with nothing done.
    if (stage != 1 && stage != 2)
        return 0;
    if (SnapshotOriginModuleInit() != 0) {
        TARV_LOG(LOG_ERR, "Failed to init snapshot origin, [0x%04X %s:%d]", TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int SnapshotOrg_IsSupportSpace(VSPACE_SUPPORT_INPUT *in)
{
    if (in == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        // The result is read as yes or no, so bad input answers 0; a -1 here would count as yes.
        return 0;
    }
    return in->spaceType == SPACE_TYPE_VOLUME ? 1 : 0;
}

int SnapshotOrg_IsEnabled(void)
{
    // Both files must say "yes", and the second is read only when the first does. Comparing with 1
    // makes an error result count as disabled.
    return TLIBCFileCheckKeyValue(TLIB_INFO_DEFAULTS_CONF, "supportsnapshot", "yes", 0) == 1 &&
                   TLIBCFileCheckKeyValue(TLIB_INFO_CONF, SNAPSHOT_ORIGIN_ENABLE_KEY, "yes", 0) == 1
               ? 1
               : 0;
}

int SnapshotOrg_ConfSearch(VSPACE_CONF_SEARCH_INPUT *, void **) { return 0; }

void *SnapshotOrg_ConfGet(void) { return nullptr; }

int SnapshotOrg_ConfFree(void *) { return 0; }
