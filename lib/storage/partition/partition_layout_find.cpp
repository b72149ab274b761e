/*
 * Holds the table of known partition layouts and finds a row by version and kind. Whether the
 * model has built-in storage is a third key that the lookup adds by itself. The index it returns
 * is meant for kLayouts, and -1 means that no row fits.
 */
#include "partition_internal.h"
#include "tarv/conf.h"

namespace tarv::partition {

namespace {

// All bits set, used as both start and size of partition 3, which has no fixed numbers in the
// table.
constexpr uint64_t kToEnd = static_cast<uint64_t>(-1);

// The size1 and size2 values also become the sizes of the first two partitions. In each row start2
// is start1 + size1, as in 63 + 273042 = 273105, and a new row should keep to that.
constexpr PARTITION_LAYOUT Row(int version, int kind, uint64_t size1, uint64_t size2, uint64_t gap, uint64_t start1,
                               uint32_t type1, uint64_t start2, uint32_t type2, uint32_t type3, int builtin)
{
    return PARTITION_LAYOUT{version, kind, size1, size2, gap,
                            {{start1, size1, type1}, {start2, size2, type2}, {kToEnd, kToEnd, type3}}, builtin};
}

}  // namespace

// No version 4 was ever made.
const PARTITION_LAYOUT kLayouts[kLayoutCount] = {
    Row(1, 0, 273042, 787185, 273042, 63, 0x83, 273105, 0x82, 0x83, 0),
    Row(2, 0, 4980087, 1044225, 257040, 63, 0x83, 4980150, 0x82, 0x83, 0),
    Row(3, 0, 530082, 787185, 16002, 63, 0x83, 530145, 0x82, 0x83, 0),
    Row(5, 0, 722862, 594405, 16002, 63, 0x83, 722925, 0x82, 0x83, 0),
    Row(6, 0, 4980087, 4192965, 257040, 63, 0x83, 4980150, 0x82, 0x83, 0),
    Row(7, 0, 4980480, 4194304, 262144, 256, 0x83, 4980736, 0x82, 0x83, 0),
    Row(1, 1, 1574307, 787185, 273105, 63, 0xfd, 1574370, 0xfd, 0xfd, 0),
    Row(2, 1, 4980087, 1044225, 257040, 63, 0xfd, 4980150, 0xfd, 0xfd, 0),
    Row(6, 1, 4980087, 4192965, 257040, 63, 0xfd, 4980150, 0xfd, 0xfd, 0),
    Row(7, 1, 4980480, 4194304, 262144, 256, 0xfd, 4980736, 0xfd, 0xfd, 0),
    Row(7, 0, 2097152, 3145728, 262144, 256, 0x83, 2097408, 0x82, 0x83, 1),
};

int BuiltinStorage() { return TLIBCConfDefaultIsYes("support_buildin_storage") ? 1 : 0; }

}  // namespace tarv::partition

int PartitionLayoutFind(int version, int kind)
{
    using namespace tarv::partition;
    const int wanted = version == 0 ? 7 : version;
    // A model with built-in storage matches just one row, version 7 of kind 0; other requests give
    // -1 there.
    const int builtin = BuiltinStorage();
    for (int i = 0; i < kLayoutCount; ++i) {
        if (kLayouts[i].version == wanted && kLayouts[i].kind == kind && kLayouts[i].builtin == builtin)
            return i;
    }
    return -1;
}
