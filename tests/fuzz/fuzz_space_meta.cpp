// The space meta file is a text file other modules read: whatever the reader takes from
// it, written back and read again, must give the same records, and the filters must find
// what the list holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "tarv/space.h"

namespace {

using Record = std::tuple<std::string, std::string, std::string>;

std::vector<Record> Records(const SPACE_META *list)
{
    std::vector<Record> out;
    for (const SPACE_META *m = list; m != nullptr; m = m->next)
        out.emplace_back(m->szPath, m->szReuseSpaceId, m->szDesc);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    mkdir(SPACE_TMP_DIR, 0755);
    fuzz::WriteFile(SPACE_META_FILE, std::string_view(reinterpret_cast<const char *>(data), size));
    SPACE_META *list = nullptr;
    const int n = TARVSpaceMetaEnum(nullptr, &list);
    if (n < 0) {
        TARVSpaceMetaListFree(list);
        return 0;
    }
    const std::vector<Record> first = Records(list);
    fuzz::Check(first.size() == static_cast<size_t>(n), "count differs from the list");
    fuzz::Check(TARVSpaceMetaEnum(nullptr, nullptr) == n, "counting alone gives another count");

    // Every record is found by its own fields, the first of equal ones first.
    for (const Record &r : first) {
        const SPACE_META_FILTER byPath = {std::get<0>(r).c_str(), nullptr, nullptr};
        SPACE_META *found = nullptr;
        fuzz::Check(TARVSpaceMetaSearch(&byPath, list, &found) == 1 && found != nullptr, "a record is not found by path");
        size_t firstWithPath = 0;
        while (std::get<0>(first[firstWithPath]) != std::get<0>(r))
            ++firstWithPath;
        fuzz::Check(Records(found).front() == first[firstWithPath], "search found another record");
        const SPACE_META_FILTER all = {std::get<0>(r).c_str(), std::get<1>(r).c_str(), std::get<2>(r).c_str()};
        fuzz::Check(TARVSpaceMetaSearch(&all, list, nullptr) == 1, "a record is not found by all its fields");
        const SPACE_META_FILTER byReuse = {nullptr, std::get<1>(r).c_str(), nullptr};
        SPACE_META *some = nullptr;
        const int m = TARVSpaceMetaEnum(&byReuse, &some);
        size_t want = 0;
        for (const Record &o : first)
            want += std::get<1>(o) == std::get<1>(r) ? 1 : 0;
        // A section without the key reads as an empty id, but a filter matches only a key
        // that is there.
        fuzz::Check(std::get<1>(r).empty() ? m <= static_cast<int>(want) : m == static_cast<int>(want),
                    "the reuse id filter counts other records");
        TARVSpaceMetaListFree(some);
    }

    // Written back and read again: the same records.
    fuzz::Check(TARVSpaceMetaDump2File(list) == 0, "cannot write the meta file");
    const std::string written = fuzz::ReadFile(SPACE_META_FILE);
    SPACE_META *again = nullptr;
    fuzz::Check(TARVSpaceMetaEnum(nullptr, &again) == n, "the written file holds another count");
    // The writer keeps every description on its line: a line break in it becomes a blank.
    std::vector<Record> oneLine = first;
    for (Record &r : oneLine)
        for (char &c : std::get<2>(r))
            if (c == '\r' || c == '\n')
                c = ' ';
    fuzz::Check(Records(again) == oneLine, "the written file reads back other records");
    fuzz::Check(TARVSpaceMetaDump2File(again) == 0 && fuzz::ReadFile(SPACE_META_FILE) == written,
                "writing the same records twice differs");
    TARVSpaceMetaListFree(again);
    TARVSpaceMetaListFree(list);
    return 0;
}
