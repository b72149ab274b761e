// The task ids that the backup configurations name, which the task store never hands out to
// another task.
#ifndef TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_NAMED_H
#define TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_NAMED_H

#include <cstdint>
#include <vector>

namespace tarv::sched {

// Appends every positive "schedule_id" of every section of the local, network, S3 and LUN
// backup configurations (a file that cannot be read names none).
void BackupNamedTaskIds(std::vector<int32_t> &ids);

}  // namespace tarv::sched

#endif
