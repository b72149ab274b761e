// Helpers shared by the string-list functions. Positions in the block are 32-bit offsets
// from its start; these turn them into pointers.
#ifndef TARV_LIB_LIST_INTERNAL_H
#define TARV_LIB_LIST_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tarv/list.h"

namespace tarv::list {

constexpr int32_t kHeaderSize = 24;
constexpr int32_t kMinSize = 512;

enum class Order { None, Byte, Caseless };

inline Order OrderOf(int32_t sortType)
{
    if (sortType & TLIB_LIST_SORT_BYTE) {
        return Order::Byte;
    }
    if (sortType & TLIB_LIST_SORT_CASELESS) {
        return Order::Caseless;
    }
    return Order::None;
}

inline char *Base(TLIBSZLIST *list)
{
    return reinterpret_cast<char *>(list);
}

inline bool IsRemoved(const TLIBSZLIST *list, int index)
{
    return list->offItem[index] == list->offEmpty;
}

// The item's string; a gap reads as the empty string (the block's last byte).
inline char *StrAt(TLIBSZLIST *list, int index)
{
    return Base(list) + list->offItem[index];
}

// Free bytes to ask for before storing a string of n characters. An empty string may need
// one byte more than its NUL: it must not land on the marker byte, where it would read
// as a gap.
inline int64_t StringNeed(int64_t n)
{
    return n == 0 ? 2 : n + 1;
}

// Copies text (n characters and its NUL) below offStrTop, which the caller has made room
// for, and returns the bytes it took; the string starts at the new offStrTop.
int64_t StoreString(TLIBSZLIST *list, const char *text, size_t n);

inline bool Inside(TLIBSZLIST *list, const char *p)
{
    return p >= Base(list) && p < Base(list) + list->cbTotal;
}

// Order of two strings for sorting and merged walks: strcmp, or the case-insensitive
// comparison (strcmp where that comparison fails, so that the order stays consistent).
int Compare(Order order, const char *a, const char *b);

// Bisection over a sorted list: the index of an equal item, else the bitwise complement
// of the insertion point. A failing case-insensitive comparison ends the search.
int Bisect(TLIBSZLIST *list, Order order, const char *text);

// Index of the first live item equal to text (strcmp or case-insensitive), scanning in
// index order; -1 when there is none.
int Scan(TLIBSZLIST *list, Order order, const char *text);

// Doubles the block until cbFree is at least need (in one copy), storing each new block through pList.
// -1 with 0x0200 when it cannot; the list is then still valid with the same items.
int EnsureFree(TLIBSZLIST **pList, int64_t need);

// Sorts the item entries (strings do not move); gaps sort as empty strings.
void SortItems(TLIBSZLIST *list, Order order);

// A copy of the block; offsets make it valid as it stands. NULL with 0x0200.
TLIBSZLIST *Clone(const TLIBSZLIST *list);

// Owns a list (which mutators may move through &list) until Take().
struct OwnedList {
    TLIBSZLIST *list = nullptr;
    OwnedList() = default;
    explicit OwnedList(TLIBSZLIST *l) : list(l) {}
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
    ~OwnedList() { TLIBCSzListFree(list); }
    TLIBSZLIST *Take()
    {
        TLIBSZLIST *l = list;
        list = nullptr;
        return l;
    }
};

}  // namespace tarv::list

#endif
