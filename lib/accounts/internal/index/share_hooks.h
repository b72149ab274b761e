// The calls index makes into the share module above it, which registers them at start-up:
// whether a change is queued, and in which queue, depends on the share it lies in.
#ifndef TARV_LIB_INDEX_SHARE_HOOKS_H
#define TARV_LIB_INDEX_SHARE_HOOKS_H

#include <string>

namespace tarv::index {

// What the queues need of the share a path lies in.
struct PathShare {
    std::string path;           // the share's folder
    bool fileIndexed = false;   // the file index is on
    bool mediaIndexed = false;  // the media index is on
};

struct ShareHooks {
    // TARVShareGetByAttrStr by path: true with *share filled in; false when the path lies in
    // no share, the lookup failed (the error record as it left it) or the record names no
    // folder.
    bool (*shareOfPath)(const char *szPath, PathShare *share);
    // TARVShareIsShareRecycle: 1 when the path lies in a recycle bin of its share, else 0.
    int (*isShareRecycle)(const char *szPath);
};

void SetShareHooks(const ShareHooks *hooks);  // null clears
const ShareHooks *GetShareHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and answers as if no
// share held the path (false, 0).
bool ShareOfPath(const char *szPath, PathShare *share);
int IsShareRecycle(const char *szPath);

}  // namespace tarv::index

#endif
