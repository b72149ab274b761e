// The configuration-upgrade runner and the reader of the version file it starts from.
#define TARV_SOURCE_NAME "libconfigupdate"

#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/file.h"
#include "updater/config_update.h"
#include "version/decimal.h"

namespace {

constexpr int kValueSize = 64;

struct EventPhase {
    const char *event;
    int32_t phase;
};

// Looked up in this order.
constexpr EventPhase kEvents[] = {
    {"before_service_start", CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {"before_network_start", CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START},
    {"before_space_assemble", CONFIG_UPDATE_PHASE_BEFORE_SPACE_ASSEMBLE},
    {"before_gvrd_start", CONFIG_UPDATE_PHASE_BEFORE_GVRD_START},
    {"all", CONFIG_UPDATE_PHASE_ALL},
};

// The test works one way only: asking for CONFIG_UPDATE_PHASE_ALL selects every row, but a row
// marked with that phase is not selected when another phase is asked for.
bool PhaseMatches(const CONFIG_UPDATE_STEP &row, int phase)
{
    return row.phase == phase || phase == CONFIG_UPDATE_PHASE_ALL;
}

}  // namespace

// Turns the event name into a phase and reads the system's version numbers from versionFile. info
// is written only after all checks have passed, so a failed call leaves it as it was.
int TARVConfigUpdateInfoGet(const char *versionFile, const char *event, CONFIG_UPDATE_INFO *info)
{
    if (versionFile == nullptr || event == nullptr || info == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }

    const EventPhase *found = nullptr;
    for (const EventPhase &e : kEvents) {
        if (strcmp(event, e.event) == 0) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters: %s", event);
        return -1;
    }

    char value[kValueSize] = {0};
    if (TLIBCFileGetKeyValue(versionFile, "buildnumber", value, sizeof(value), 0) < 1) {
        TARV_LOG(LOG_ERR, "failed to get buildnumber from %s", versionFile);
        return -1;
    }
    // Build 0 is refused because UPDTNormalUpdate hands this number to TARVConfigUpdateStepRun,
    // where 0 would make every row of the phase count as still needed.
    int32_t build = updt::DecimalToInt32(value);
    if (build == 0) {
        TARV_LOG(LOG_ERR, "bad original version number: %s, event: %s", value,
                 event);
        return -1;
    }

    // The small fix number is optional; -1 tells a file without one from a file that says 0.
    int32_t smallfix = -1;
    char fix[kValueSize] = {0};
    if (TLIBCFileGetKeyValue(versionFile, "smallfixnumber", fix, sizeof(fix), 0) >= 1)
        smallfix = updt::DecimalToInt32(fix);

    info->build = build;
    info->smallfixnumber = smallfix;
    info->phase = found->phase;
    TARV_LOG(LOG_ERR, "Original info before upgrade, vxmversion: %d, smallfixnumber: %d, event: %s",
             build, smallfix, event);
    return 0;
}

// Walks the table in order up to the row whose step is null, so a table must end with such a row.
// build is the version the system is coming from.
int TARVConfigUpdateStepRun(unsigned int build, int phase, const CONFIG_UPDATE_STEP *table)
{
    if (table == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }

    bool failed = false;
    for (const CONFIG_UPDATE_STEP *row = table; row->step != nullptr; ++row) {
        if (!PhaseMatches(*row, phase))
            continue;
        // Rows with build 0 belong to no release and run at every upgrade; without this branch the
        // comparison below would skip them for any nonzero build.
        if (row->build == 0) {
            if (row->step() < 0) {
                TARV_LOG(LOG_ERR, "failed to update config for version: %d",
                         static_cast<int>(build));
                failed = true;
            }
            continue;
        }
        // A row stands for the release that introduced the change: systems last written by
        // that release or an older one still need it.
        if (row->build < build)
            continue;
        // Coming from build 200, a row for 100 has been skipped, while rows for 200 and 300 run.
        TARV_LOG(LOG_ERR, "update config for version: %d",
                 static_cast<int>(row->build));
        // A failed step does not stop the later ones; it only turns the final result into -1. Just
        // negative values count as failure.
        if (row->step() < 0) {
            TARV_LOG(LOG_ERR, "failed to exec %d", static_cast<int>(row->build));
            failed = true;
        }
    }
    return failed ? -1 : 0;
}
