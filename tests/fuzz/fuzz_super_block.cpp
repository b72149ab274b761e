// The per-disk super block is read from any disk put into the appliance: whatever the
// reader takes from it must stay inside the record, and a block read, written to another
// disk and read again must give the same record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/space.h"

namespace {

// Regular files stand for the disks: the reader and writer only seek, read and write.
constexpr const char *kFrom = "/dev/sdc";
constexpr const char *kTo = "/dev/sdd";

// Flattens a record to strings so that two can be compared with ==. The RAID UUIDs come last, one
// string each, so another count gives a vector of another length. The version is left out, so
// equal results say nothing about it.
std::vector<std::string> Fields(const TARV_BLOCK *b)
{
    std::vector<std::string> out = {b->szMagic,
                                    std::to_string(b->spaceType),
                                    b->szSpacePath,
                                    b->szReuseSpaceId,
                                    b->szDesc,
                                    std::to_string(b->isCrossEBox),
                                    std::to_string(b->cacheMode),
                                    b->szCacheUUID,
                                    std::to_string(b->hasLVM),
                                    b->szVGPath,
                                    b->szVGUUID,
                                    std::to_string(b->designedPVCount)};
    for (int i = 0; i < b->pRaidUUIDs->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(b->pRaidUUIDs, i));
    return out;
}

void ExpectTerminated(const TARV_BLOCK *b)
{
    // sizeof is taken from the array members themselves, so each pair carries its field's full
    // capacity and memchr stops at the field's end even when no terminator is there.
    const std::pair<const char *, size_t> texts[] = {
        {b->szMagic, sizeof b->szMagic},   {b->szSpacePath, sizeof b->szSpacePath}, {b->szReuseSpaceId, sizeof b->szReuseSpaceId},
        {b->szDesc, sizeof b->szDesc},     {b->szCacheUUID, sizeof b->szCacheUUID}, {b->szVGPath, sizeof b->szVGPath},
        {b->szVGUUID, sizeof b->szVGUUID}};
    for (const auto &[t, n] : texts)
        fuzz::Check(memchr(t, '\0', n) != nullptr, "a text field of the record is not terminated");
}

std::string Image(const char *path)
{
    std::string all = fuzz::ReadFile(path);
    // A file that ends at or before the offset gives an empty string; substr would throw for a
    // start beyond the end.
    return all.size() > TARV_BLOCK_OFFSET ? all.substr(TARV_BLOCK_OFFSET) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    // The comma expression writes the port defaults once per process, ahead of the first reader
    // call, which needs them to accept the disks.
    static const bool ports = (fuzz::WritePortDefaults(), true);
    (void)ports;
    std::string disk(TARV_BLOCK_OFFSET, '\0');
    disk.append(reinterpret_cast<const char *>(data), size);
    fuzz::WriteFile(kFrom, disk);
    // The target is made anew for each input and filled with a nonzero byte, so a byte the writer
    // leaves alone stays 'M' and does not pass for a written zero.
    fuzz::WriteFile(kTo, std::string(TARV_BLOCK_OFFSET + 4096, 'M'));

    TARV_BLOCK *block = TARVSpaceBlockAlloc();
    fuzz::Check(block != nullptr, "cannot allocate a block");
    const int rc = TARVSpaceDiskBlockGet(kFrom, block);
    // Only 1 means a block was read. With 0 the record must hold its reset values; after any other
    // result its content is not checked.
    if (rc != 1) {
        if (rc == 0) {
            fuzz::Check(block->version == 5 && block->cacheMode == TARV_BLOCK_CACHE_NONE && block->szMagic[0] == '\0' &&
                            block->pRaidUUIDs->nItem == 0,
                        "a disk without a block leaves a record that is not reset");
        }
        TARVSpaceBlockFree(block);
        return 0;
    }
    // This has to come before Fields, which builds strings from the same arrays and would run past
    // one without a terminator.
    ExpectTerminated(block);
    fuzz::Check(block->version >= 1 && block->version <= 5, "a block of an unknown version was read");
    const std::vector<std::string> first = Fields(block);

    TLIBSZLIST *to = TLIBCSzListAlloc(128);
    TLIBCSzListPush(&to, kTo);
    fuzz::Check(TARVSpaceDiskBlockSet(to, block) == 0, "a block read cannot be written");
    const std::string written = Image(kTo);
    // A separate record, so nothing left in the first one can make the comparison pass.
    TARV_BLOCK *back = TARVSpaceBlockAlloc();
    fuzz::Check(TARVSpaceDiskBlockGet(kTo, back) == 1, "a block written does not read back");
    fuzz::Check(Fields(back) == first, "a block written reads back another record");

    // Writing the record read back gives the same bytes.
    fuzz::Check(TARVSpaceDiskBlockSet(to, back) == 0 && Image(kTo) == written, "writing a block twice differs");

    // Erased, the disk carries no block.
    fuzz::Check(TARVSpaceDiskBlockRemove(to) == 0 && TARVSpaceDiskBlockGet(kTo, back) == 0, "an erased block still reads");
    TLIBCSzListFree(to);
    TARVSpaceBlockFree(back);
    TARVSpaceBlockFree(block);
    return 0;
}
