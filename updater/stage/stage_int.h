// Pieces of the archive staging that its tests reach.
#ifndef UPDATER_STAGE_STAGE_INT_H
#define UPDATER_STAGE_STAGE_INT_H

#include <cstdint>

namespace updt {

// Seconds the extraction may go without its output growing before it is given up.
extern int g_extractStallLimitSec;

// The progress value while the archive of extractKB KB is extracted and sizeBytes of it
// are written: 0 to 70 while it is within the extract size, more beyond it.
int ExtractProgressValue(int64_t sizeBytes, int64_t extractKB);

}  // namespace updt

#endif
