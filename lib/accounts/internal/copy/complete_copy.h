// A tree copy after which the source may be removed: used by the share module's moves
// and its TARVCopyDirToExternal.
#ifndef TARV_LIB_COPY_COMPLETE_COPY_H
#define TARV_LIB_COPY_COMPLETE_COPY_H

#include "tarv/copy.h"

namespace tarv::copy {

// TARVCopyFileCopyDirectory (src, dst) with the caller's options (NULL: the defaults)
// stopping at the first failing entry; then the cancel callback is asked once more
// (0xA600), and the copy is checked against the source: every folder the walk takes
// must be a folder in the copy, every regular file a regular file of the same size
// (0x3B00 and a log line naming the entry). 0 for a complete copy, else -1 with the
// error record set.
int CopyTreeComplete(const char *src, const char *dst, const TARVCOPYOPT *opt);

}  // namespace tarv::copy

#endif
