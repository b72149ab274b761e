/*
 * Decides whether a patch may go over the installed system, from two records already filled in.
 * The tests run from major version through the installed release's age to build number, and the
 * first that fails sets the caller's code and returns -1. A patch that passes them has its upgrade
 * line handed to UPDTLogWrite.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/updater.h"

int UPDTVersionCheck(const UPDT_SYS_VERSION *installed, const UPDT_PATCH_VERSION *patch, int networkInstall,
                     int allowSameBuild, int *outCode)
{
    if (installed == nullptr || patch == nullptr || outCode == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }

    if (installed->major <= 1 || patch->major <= 1) {
        TARV_LOG(LOG_ERR, "orgMajorVersion=%d, patch version: %d", installed->major,
                 patch->major);
        *outCode = UPDT_ERR_MAJOR;
        return -1;
    }

    // The installer writes a whole system; only an upgrade in place needs the
    // intermediate releases that convert the stored configuration.
    if (!networkInstall && installed->versionNumber < 400) {
        // Major 3 and minor 2 make 302, which is refused here; 400 is the lowest value let
        // through.
        TARV_LOG(LOG_ERR, "orgVXMVersion=%d", installed->versionNumber);
        UPDTExtraMessageSet(installed->versionNumber <= 200 ? "Please upgrade to VXM 2.2 first."
                                                        : "Please upgrade to VXM 4.0 first.");
        *outCode = UPDT_ERR_TOO_OLD;
        return -1;
    }

    // Build numbers alone decide which is newer, so a patch with a lower version but a higher
    // build passes.
    bool newer = allowSameBuild ? patch->buildNumber >= installed->buildNumber
                                : patch->buildNumber > installed->buildNumber;
    TARV_LOG(LOG_ERR, "orgBuildNumber = %d, newBuildNumber=%d",
             installed->buildNumber, patch->buildNumber);
    if (!newer) {
        *outCode = UPDT_ERR_BUILD;
        return -1;
    }

    char text[256];
    snprintf(text, sizeof(text), "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", installed->major,
             installed->minor, installed->buildPhase, installed->buildNumber, patch->major, patch->minor,
             patch->buildPhase, patch->buildNumber);
    UPDTLogWrite(text);
    return 0;
}
