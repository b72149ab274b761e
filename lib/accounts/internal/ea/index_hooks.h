// The calls ea makes into the index module above it, which registers them at start-up:
// copies, renames and removals queue their changes for the file and media indexers.
#ifndef TARV_LIB_EA_INDEX_HOOKS_H
#define TARV_LIB_EA_INDEX_HOOKS_H

namespace tarv::ea {

// The queue lines ea asks for, numbered as tarv/index.h numbers them (the index module
// checks that they agree where it registers its calls).
enum class FileIndexOp : int { kAddFile = 1, kDeleteFile = 2, kAddDir = 3, kRename = 4, kDeleteDir = 6 };
enum class MediaIndexOp : int { kAddFile = 1, kDeleteFile = 2, kAddDir = 3, kRenameFile = 4, kDeleteDir = 7 };

struct IndexHooks {
    // TARVIndexIndexAdd: one line of the media queue (szPath2 the old path of a rename).
    int (*mediaIndexAdd)(const char *szPath, const char *szPath2, int op);
    // TARVIndexFindexAdd: one line of the share's file-index queue.
    void (*fileIndexAdd)(const char *szPath, const char *szPath2, int op);
};

void SetIndexHooks(const IndexHooks *hooks);  // null clears
const IndexHooks *GetIndexHooks();            // null when none is registered

// The registered calls; without hooks each logs the missing one and queues nothing (the
// media call then fails as TARVIndexIndexAdd does, with -1).
int MediaIndexAdd(const char *szPath, const char *szPath2, MediaIndexOp op);
void FileIndexAdd(const char *szPath, const char *szPath2, FileIndexOp op);

}  // namespace tarv::ea

#endif
