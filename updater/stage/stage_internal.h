// The progress figure of the archive staging, for its tests.
#ifndef UPDATER_STAGE_STAGE_INTERNAL_H
#define UPDATER_STAGE_STAGE_INTERNAL_H

#include <cstdint>

namespace updt {

// The progress value while the archive of extractKB KB is extracted and sizeBytes of it
// are written: 0 to 70 while it is within the extract size, more beyond it.
int ExtractProgressValue(int64_t sizeBytes, int64_t extractKB);

}  // namespace updt

#endif
