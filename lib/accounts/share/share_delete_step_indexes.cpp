#include <cstring>

#include "share/share_delete_steps.h"
#include "tarv/file.h"
#include "tarv/index.h"
#include "tarv/share.h"

namespace tarv::share::deletion {

namespace {

bool IsExternalPath(const char *path)
{
    return strncmp(path, "/volumeUSB", 10) == 0 || strncmp(path, "/volumeSATA", 11) == 0;
}

}  // namespace

// The file index, the share map section of an external share, the copy destinations and
// the media index let go of the share; nothing here fails.
void ReleaseIndexes(Call &call, size_t i)
{
    const TARVSHARE *share = call.shares[i].record.get();
    const char *path = share->szPath;
    if (share->status & TARV_SHARE_STATUS_FILEINDEX)
        TARVIndexFindexNotify(share->szName, 1);
    if (call.mapExists && path != nullptr && path[0] == '/' && IsExternalPath(path))
        TLIBCFileRemoveSection(kShareMap, share->szName);
    NoteDestinations(call, i);
    TARVIndexIndexDirAdd(path, 2);
}

}  // namespace tarv::share::deletion
