/*
 * Tells whether the first two partitions of a disk match a row of the built-in layout table. Both
 * are read from the disk first, and a missing one ends the check with 0. On a match the result is
 * 1 and the row's version is handed out.
 */
#include <syslog.h>

#include "common/log.h"
#include "partition_internal.h"

namespace {

bool Same(const PARTITION_DESC &row, unsigned long long start, long long size, unsigned int type)
{
    // The caller has already refused negative sizes, so the cast keeps the value.
    return row.start == start && row.size == static_cast<uint64_t>(size) && row.type == type;
}

}  // namespace

int TARVPartitionCheckLayout(const char *szDisk, int kind, int *pVersion)
{
    using namespace tarv::partition;
    if (szDisk == nullptr)
        return 0;
    unsigned long long start[2] = {0, 0};
    unsigned int type[2] = {0, 0};
    long long size[2] = {0, 0};
    for (int n = 1; n <= 2; ++n) {
        size[n - 1] = RCPartitionConfigs(n, szDisk, &start[n - 1], &type[n - 1]);
        if (size[n - 1] < 0) {
            TARV_LOG(LOG_DEBUG, "%s: dont contain partition [%d]", szDisk, n);
            return 0;
        }
    }
    // Field by field: the descriptors of the table are not compared as raw bytes.
    const int builtin = BuiltinStorage();
    for (const PARTITION_LAYOUT &row : kLayouts) {
        // Rows for another kind or the other storage model are passed over even if their numbers
        // match.
        if (row.kind != kind || row.builtin != builtin)
            continue;
        if (Same(row.part[0], start[0], size[0], type[0]) && Same(row.part[1], start[1], size[1], type[1])) {
            if (pVersion != nullptr)
                *pVersion = row.version;
            return 1;
        }
    }
    return 0;
}
