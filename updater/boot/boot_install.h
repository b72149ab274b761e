// The boot-image install for a run that has already read the patch's version record.
#ifndef UPDATER_BOOT_BOOT_INSTALL_H
#define UPDATER_BOOT_BOOT_INSTALL_H

#include <string>

#include "updater/boot_patch.h"

namespace updt {

// TARVBootInstallPatch with the patch's record the analysis parsed (and, with it, the
// running system's, which the analysis read too); NULL reads both again.
int BootInstallPatch(UPDT_RUN *run, int reinstall, const UPDT_PATCH_VERSION *parsed);

// Appends the patch manifest's lines of the item (every line that names its file, whatever
// the case) to the file at path. False when none names it or grep fails; command is then
// the command text for the caller's log line.
bool AppendPatchManifestLines(const UPDT_RUN &run, const UPDT_PATCH_INFO &item, const std::string &path,
                              std::string &command);

// The manifest an install of this patch writes onto the partition: the patch manifest's
// lines of every item it carries but the manifest itself, in table order. False when an
// item has no line or the manifest cannot be made.
bool PatchOwnManifest(const UPDT_RUN &run, std::string &manifest);

}  // namespace updt

#endif
