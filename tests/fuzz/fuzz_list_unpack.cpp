// A stored list value comes from a database file: whatever unpacking accepts must be safe
// for every list function, and must pack to a value that unpacks to the same items.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/list.h"

namespace {

std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(list, i));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // An exact heap copy, so that any read past the value is seen.
    void *value = malloc(size != 0 ? size : 1);
    memcpy(value, data, size);
    TLIBSZLIST *list = TLIBCListDBUnpack(value, static_cast<int>(size));
    free(value);
    if (list == nullptr)
        return 0;

    const std::vector<std::string> before = Items(list);
    TLIBSZLISTDB *packed = TLIBCListDBPack(list, list->cbTotal);
    fuzz::Check(packed != nullptr, "pack of an unpacked list");
    TLIBSZLIST *again = TLIBCListDBUnpack(packed, list->cbTotal);
    free(packed);
    fuzz::Check(again != nullptr, "a packed list does not unpack");
    fuzz::Check(Items(again) == before, "round trip changed the items");
    TLIBCSzListFree(again);

    int cb = 8;
    char *buf = static_cast<char *>(malloc(static_cast<size_t>(cb)));
    TLIBCSzListJoin(list, ",", &buf, &cb);
    free(buf);
    std::vector<std::string> model = before;
    // Growth copies every live string on its own: the items must read back unchanged.
    const std::string big(static_cast<size_t>(list->cbTotal), 'g');
    fuzz::Check(TLIBCSzListPush(&list, big.c_str()) >= 0, "push");
    if (list->sortType == 0) {
        model.push_back(big);
        fuzz::Check(Items(list) == model, "growth changed the items");
    }
    if (list->nItem > 0) {
        TLIBCSzListSet(&list, 0, "a longer replacement text for the first item");
        TLIBCSzListRemove(list, list->nItem / 2);
    }
    TLIBCSzListInsert(&list, list->nItem + 3, "");
    TLIBCSzListCompact(list);
    TLIBCSzListSort(list, TLIB_LIST_SORT_BYTE);
    TLIBCSzListFind(list, "x");
    TLIBSZLIST *other = TLIBCSzListAlloc(0);
    TLIBCSzListPush(&other, "x");
    TLIBSZLIST *both = TLIBCSzListAnd(list, other, TLIB_LIST_NEW);
    TLIBCSzListFree(both);
    TLIBCSzListFree(other);
    TLIBCSzListFree(list);
    return 0;
}
