// Steps shared by the storage-space functions.
#ifndef TARV_LIB_SPACE_INTERNAL_H
#define TARV_LIB_SPACE_INTERNAL_H

#include "tarv/space.h"

namespace tarv::space {

enum class DirState {
    kMissing,  // no "/tmp/space": nothing has been announced or written yet
    kTrusted,  // a root-owned directory that nobody else may write
    kRefused,  // anything else; logged, and the error record set
};

// "/tmp/space" lies in world-writable "/tmp": only a directory of root's that no one
// else can write (not a symbolic link to one) holds files the storage manager may
// believe. Every reader and writer of the directory asks here first.
DirState CheckSpaceDir();

// Links a record into a list: first when the list is empty, else right after the first
// record. NULL records are ignored.
void SpaceBuildingPush(SPACE_BUILDING **list, SPACE_BUILDING *record);

}  // namespace tarv::space

#endif
