// Pieces shared by the layer table, its walks and the layer map.
#ifndef TARV_LIB_VIRTUAL_SPACE_INTERNAL_H
#define TARV_LIB_VIRTUAL_SPACE_INTERNAL_H

#include <string>

#include "tarv/virtual_space.h"

namespace tarv::vspace {

// The pause between two tries of the map's lock (50 ms); tests shorten it.
using LockPause = void (*)();
void SetLockPause(LockPause pause);
void LockPauseRun();

// Copies the map to its backup through a rewrite, for a caller that holds the map's lock;
// a missing map (or one that is not root's) leaves the backup as it was, and a copy that
// cannot be made is logged. 0, or -1 when memory runs out.
int BackupUnderLock();

// Copies text into out when it fits whole; false (and nothing written) otherwise.
bool CopyOut(const char *text, char *out, int outLen);

// The map's lines are parsed without the closing quote and line end, each only where
// present, so a last line without a newline keeps its whole value.
std::string LineValue(const char *afterQuote);

}  // namespace tarv::vspace

#endif
