// Steps shared by the storage-space functions.
#ifndef TARV_LIB_SPACE_INTERNAL_H
#define TARV_LIB_SPACE_INTERNAL_H

#include <cstdint>
#include <string>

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

// Fixed-width fields of the on-disk metadata blocks: a text written as its whole width
// (the text, then NUL bytes; a text that leaves no NUL is refused) and read as exactly
// that many bytes, and 4-byte big-endian integers (read as 0 after a short read). Each
// gives 0 or -1.
int SpaceIntReadString(int fd, char *buf, int width);
int SpaceIntWriteString(int fd, const char *text, int width);
int SpaceIntReadInt(int fd, uint32_t *value);
int SpaceIntWriteInt(int fd, uint32_t value);

// The pool metadata area's header, read from and written at the descriptor's position.
// Reached by the area's own functions only.
int ReadHeader(int fd, POOL_META_HEADER *header);
int SetHeader(POOL_META *meta);

// Notes a storage-manager lock this process now holds; TARVSpaceUnlock releases only
// those.
void SpaceLockHeldAdd(int semId);

// An attribute value of the space map as written: & < > and " as entities, which the
// reader's XML parser turns back, so a LUN reference or a disk serial holding them
// neither breaks the map nor adds attributes. Any other text stays byte for byte.
std::string MapAttrEscape(const char *value);

}  // namespace tarv::space

#endif
