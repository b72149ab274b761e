/*
 * Replaces or removes a whole section by way of TLIBCFileModifySection.
 */
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileSetSection(const char *path, const char *name, const char *newName, TLIBSZHASH *hash,
                        const char *lineFormat)
{
    // Null is refused because a null hash is what the removal below passes.
    if (hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return TLIBCFileModifySection(path, name, newName, hash, 0x1, lineFormat);
}

int TLIBCFileRemoveSection(const char *path, const char *name)
{
    return TLIBCFileModifySection(path, name, nullptr, nullptr, 0, nullptr);
}
