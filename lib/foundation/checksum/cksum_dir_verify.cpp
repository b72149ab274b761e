/*
 * Verifies a directory's manifest; its trailer may be absent, but must match if present.
 */
#include "tarv/checksum.h"

int TARVCksumDirVerify(const char *dir)
{
    if (dir == nullptr || *dir == '\0')
        return TARV_CKSUM_ERR_PATH;
    return TARVCksumManifestVerify(dir, 0);
}
