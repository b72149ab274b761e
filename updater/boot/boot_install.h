// The boot-image install for a run that has already read the patch's version record.
#ifndef UPDATER_BOOT_BOOT_INSTALL_H
#define UPDATER_BOOT_BOOT_INSTALL_H

#include "updater/boot_patch.h"

namespace updt {

// TARVBootInstallPatch with the patch's record the analysis parsed (and, with it, the
// running system's, which the analysis read too); NULL reads both again.
int BootInstallPatch(UPDT_RUN *run, int reinstall, const UPDT_PATCH_VERSION *parsed);

}  // namespace updt

#endif
