// Inner steps of the index queues.
#ifndef TARV_LIB_INDEX_INDEX_INTERNAL_H
#define TARV_LIB_INDEX_INDEX_INTERNAL_H

#include <string>

namespace tarv::index {

// Line buffers of the two queues: a line that does not fit is refused, never cut (a cut
// line has no line feed and would merge with the next one).
constexpr size_t kFindexLineMax = 8192;
constexpr size_t kMindexLineMax = 8208;

// A path holding a line feed would add lines of its own to a queue: it is not queued.
bool QueueablePath(const char *path);

// The text of path after its first n characters and one "/"; empty when path is shorter.
std::string TextAfter(const std::string &path, size_t n);

}  // namespace tarv::index

#endif
