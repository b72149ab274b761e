// The size walk of TARVFSGetFullDirSize from a folder already open, for callers that hold
// the folder they mean (a copy's target, reached without a link).
#ifndef TARV_LIB_FS_FULL_DIR_SIZE_H
#define TARV_LIB_FS_FULL_DIR_SIZE_H

#include <cstdint>

namespace tarv::fs {

// The total size of the regular files below the open folder dirFd, counted as
// TARVFSGetFullDirSize counts them: names beginning with "." are left out, and so is a
// folder whose path (path, the folder's own, "/" and the names below) would not fit 4,096
// bytes. Nothing is reached through a link, nor outside the tree: every folder is opened
// from its parent's descriptor without following one and checked to be the folder
// examined, so a link or a folder swapped in during the walk adds nothing. Each folder is
// counted once, and a tree of any depth is walked with a bounded number of descriptors.
// dirFd stays open; a folder that cannot be read adds nothing.
uint64_t FullDirSizeAt(int dirFd, const char *path);

}  // namespace tarv::fs

#endif
