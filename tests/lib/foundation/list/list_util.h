#ifndef TARV_TESTS_LIST_UTIL_H
#define TARV_TESTS_LIST_UTIL_H

#include <string>
#include <vector>

#include "tarv/list.h"

namespace listtest {

using Strings = std::vector<std::string>;

inline Strings Items(TLIBSZLIST *list)
{
    Strings out;
    for (int i = 0; i < list->nItem; ++i) {
        out.emplace_back(TLIBCSzListGet(list, i));
    }
    return out;
}

// A list of the given sort type holding the items (sorted lists sort them on the way in).
inline TLIBSZLIST *Make(const Strings &items, int sortType = TLIB_LIST_SORT_NONE, int size = 0)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(size);
    list->sortType = sortType;
    for (const auto &s : items) {
        TLIBCSzListPush(&list, s.c_str());
    }
    return list;
}

// Bytes the live strings and item entries take, which is all growth leaves in use.
inline int Used(TLIBSZLIST *list)
{
    int used = 24;
    for (int i = 0; i < list->nItem; ++i) {
        used += 4;
        if (list->offItem[i] != list->offEmpty) {
            used += static_cast<int>(std::string(TLIBCSzListGet(list, i)).size()) + 1;
        }
    }
    return used;
}

}  // namespace listtest

#endif
