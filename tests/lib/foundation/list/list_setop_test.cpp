/*
 * Checks intersection and union of two string lists, both in place and into a new list, for the
 * pairings of sort orders that are allowed. Build turns a row of the case table into real lists,
 * and one test runs each row both ways and compares items, order and sort type. The remaining
 * tests cover refused arguments, a union that outgrows its block, and a list combined with itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_util.h"
#include "tarv/error.h"
#include "tarv/list.h"

using listtest::Items;
using listtest::Strings;

namespace {

constexpr int N = TLIB_LIST_SORT_NONE;
constexpr int B = TLIB_LIST_SORT_BYTE;
constexpr int C = TLIB_LIST_SORT_CASELESS;
const std::string kAU = "\xc3\x84";  // "Ä"
const std::string kAl = "\xc3\xa4";  // "ä"
// Items shows a gap and a live "" alike, so the inputs need a spelling of their own for gaps.
const std::string kGap = "<gap>";    // a removed item in an unsorted list

// Gaps are counted and then made by inserting the next real item that far beyond the end: for {"",
// kGap, "a"} the "a" goes to index 1 + 1 = 2 and index 1 is left as a gap. A kGap with no item
// after it has no effect.
TLIBSZLIST *Build(const Strings &items, int sortType)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    // Set before the first insert, so that a sorted list puts each item in its place as it
    // arrives.
    list->sortType = sortType;
    int gaps = 0;
    for (const auto &s : items) {
        if (s == kGap) {
            ++gaps;
            continue;
        }
        TLIBCSzListInsert(&list, list->nItem + gaps, s.c_str());
        gaps = 0;
    }
    return list;
}

enum Op { And, Or };

// One pair of inputs with two expected results, because the in-place and the new list can differ
// in spelling, order, repeats and sort type.
struct Case {
    const char *name;
    Op op;
    Strings l;
    int lSort;
    Strings o;
    int oSort;
    Strings inPlace;
    int inPlaceSort;
    Strings fresh;
    int freshSort;
};

// Merged walks pair equal items off one by one: {"a", "b", "b", "c"} and {"b", "c", "d"} share a
// single "b". Looking up each item does not: unsorted {"c", "a", "x", "a"} against sorted {"a",
// "c"} keeps both "a". With two unsorted lists a new intersection multiplies: "x" twice on each
// side gives 2 * 2 = 4.
const std::vector<Case> &Cases()
{
    // An unsorted list united in place with a sorted one loses the items both hold, then gets the
    // whole other list appended: {"c", "x", "a"} with {"a", "b", "c"} gives "x", "a", "b", "c". A
    // new list starts with the other's items instead and ends with "x". A gap does not count as
    // "", so {kGap, "b"} still gains the live "" of the other side.
    static const std::vector<Case> cases = {
        // Both sorted the same way: merged walks.
        {"and byte/byte", And, {"a", "b", "b", "c"}, B, {"b", "c", "d"}, B, {"b", "c"}, B, {"b", "c"}, B},
        // A true union: "c" and "e", held by both, stay once; "b", twice in O, comes once.
        {"or byte/byte", Or, {"a", "c", "e"}, B, {"b", "b", "c", "c", "d", "e"}, B,
         {"a", "b", "c", "d", "e"}, B, {"a", "b", "c", "d", "e"}, B},
        // In place the list keeps its own spelling; a new list takes the other's.
        {"and caseless/caseless", And, {"a", kAU, "b"}, C, {kAl, "B"}, C, {kAU, "b"}, C, {kAl, "B"}, C},
        {"or caseless/caseless", Or, {kAU, "b"}, C, {"a", kAl, kAl, "C"}, C, {"a", kAU, "b", "C"}, C,
         {"a", kAU, "b", "C"}, C},
        // Both unsorted: strcmp; a new intersection repeats x for every equal item of O.
        {"and none/none", And, {"x", "y", "x", "z"}, N, {"x", "x", "z", "Q"}, N, {"x", "x", "z"}, N,
         {"x", "x", "x", "x", "z"}, N},
        {"or none/none", Or, {"b", "a"}, N, {"c", "a", "c", ""}, N, {"b", "a", "c", ""}, N,
         {"b", "a", "c", ""}, N},
        {"and none/none gaps", And, {"", kGap, "a"}, N, {"a", ""}, N, {"", "a"}, N, {"", "a"}, N},
        {"or none/none gaps", Or, {kGap, "b"}, N, {kGap, "", "b"}, N, {"b", ""}, N, {"b", ""}, N},
        // The list sorted, the other not.
        {"and byte/none", And, {"a", "b", "c"}, B, {"c", "A", "a"}, N, {"a", "c"}, B, {"a", "c"}, N},
        {"or byte/none", Or, {"a", "c"}, B, {"b", "a", "b"}, N, {"a", "b", "c"}, B, {"a", "c", "b"}, N},
        {"and caseless/none", And, {"a", kAU}, C, {kAU, "x"}, N, {kAU}, C, {kAU}, N},
        {"or caseless/none", Or, {kAU, "b"}, C, {kAl, "c", "C"}, N, {kAU, "b", "c"}, C,
         {kAU, "b", "c"}, N},
        // The other sorted, the list not: looked up with the other's order.
        {"and none/byte", And, {"c", "a", "x", "a"}, N, {"a", "c"}, B, {"c", "a", "a"}, N,
         {"c", "a", "a"}, N},
        {"or none/byte", Or, {"c", "x", "a"}, N, {"a", "b", "c"}, B, {"x", "a", "b", "c"}, N,
         {"a", "b", "c", "x"}, N},
        {"and none/caseless", And, {kAU, "q", "B"}, N, {kAl, "b"}, C, {kAU, "B"}, N, {kAU, "B"}, N},
        {"or none/caseless", Or, {kAU, "q"}, N, {"a", kAl}, C, {"q", "a", kAl}, N, {"a", kAl, "q"}, N},
    };
    return cases;
}

}  // namespace

TEST(SzListSetOps, TableInPlaceAndIntoANewList)
{
    for (const auto &c : Cases()) {
        SCOPED_TRACE(c.name);
        // Into a new list: both inputs stay exactly as they were.
        {
            TLIBSZLIST *l = Build(c.l, c.lSort);
            TLIBSZLIST *o = Build(c.o, c.oSort);
            const Strings lBefore = Items(l);
            const Strings oBefore = Items(o);
            // Or receives the address of l, because a union in place may move the list. The saved
            // pointer shows that it stays put when the result is a new list.
            TLIBSZLIST *keep = l;
            TLIBSZLIST *r = c.op == And ? TLIBCSzListAnd(l, o, TLIB_LIST_NEW)
                                        : TLIBCSzListOr(&l, o, TLIB_LIST_NEW);
            ASSERT_NE(r, nullptr);
            EXPECT_NE(r, l);
            EXPECT_EQ(l, keep);
            EXPECT_EQ(Items(r), c.fresh);
            EXPECT_EQ(r->sortType, c.freshSort);
            EXPECT_EQ(Items(l), lBefore);
            EXPECT_EQ(Items(o), oBefore);
            EXPECT_EQ(l->sortType, c.lSort);
            TLIBCSzListFree(r);
            TLIBCSzListFree(l);
            TLIBCSzListFree(o);
        }
        // In place: the result is the list itself.
        {
            TLIBSZLIST *l = Build(c.l, c.lSort);
            TLIBSZLIST *o = Build(c.o, c.oSort);
            const Strings oBefore = Items(o);
            TLIBSZLIST *r = c.op == And ? TLIBCSzListAnd(l, o, 0) : TLIBCSzListOr(&l, o, 0);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r, l);
            EXPECT_EQ(Items(l), c.inPlace);
            EXPECT_EQ(l->sortType, c.inPlaceSort);
            EXPECT_EQ(Items(o), oBefore);
            // r is the same list as l here, so it is freed once.
            TLIBCSzListFree(l);
            TLIBCSzListFree(o);
        }
    }
}

TEST(SzListSetOps, RefuseMissingListsAndMixedOrders)
{
    TLIBSZLIST *bytes = Build({"a"}, B);
    TLIBSZLIST *caseless = Build({"a"}, C);
    TLIBSZLIST *none = nullptr;
    for (int flags : {0, TLIB_LIST_NEW}) {
        // Cleared before each checked call, so that the code read afterwards cannot stem from the
        // call before.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCSzListAnd(bytes, caseless, flags), nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCSzListOr(&bytes, caseless, flags), nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(TLIBCSzListAnd(nullptr, bytes, flags), nullptr);
        EXPECT_EQ(TLIBCSzListAnd(bytes, nullptr, flags), nullptr);
        EXPECT_EQ(TLIBCSzListOr(&none, bytes, flags), nullptr);
        EXPECT_EQ(TLIBCSzListOr(nullptr, bytes, flags), nullptr);
        EXPECT_EQ(TLIBCSzListOr(&bytes, nullptr, flags), nullptr);
    }
    // The refused calls with flags 0 could have changed the list in place; it must still hold its
    // one item.
    EXPECT_EQ(Items(bytes), Strings{"a"});
    TLIBCSzListFree(bytes);
    TLIBCSzListFree(caseless);
}

TEST(SzListSetOps, InPlaceUnionGrowsTheListAndStoresIt)
{
    for (int sortType : {N, B, C}) {
        SCOPED_TRACE(sortType);
        TLIBSZLIST *l = Build({"m"}, sortType);
        Strings many;
        for (int i = 0; i < 300; ++i) {
            // Starting at 1000 keeps the numbers at four digits, so byte order matches the order
            // of creation.
            many.push_back("item-" + std::to_string(1000 + i));
        }
        TLIBSZLIST *o = Build(many, sortType);
        TLIBSZLIST *r = TLIBCSzListOr(&l, o, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, l);
        EXPECT_GT(l->cbTotal, 512);
        ASSERT_EQ(l->nItem, 301);
        // "m" sorts after the 300 texts that start with "item-", so it ends up last in a sorted
        // list and stays first in an unsorted one.
        EXPECT_EQ(TLIBCSzListGet(l, sortType == N ? 0 : 300), std::string("m"));
        TLIBCSzListFree(l);
        TLIBCSzListFree(o);
    }
}

TEST(SzListSetOps, AListCombinedWithItselfKeepsItsItems)
{
    // The other side is the list being changed (and moved by growth).
    for (int sortType : {N, B, C}) {
        SCOPED_TRACE(sortType);
        Strings items;
        for (int i = 0; i < 40; ++i) {
            // The letters repeat after 26 items, but the number at the end keeps all 40 texts
            // distinct.
            items.push_back(std::string(10, static_cast<char>('a' + i % 26)) + std::to_string(i));
        }
        TLIBSZLIST *l = Build(items, sortType);
        // Taken from the list and not from items, because a sorted list has already reordered
        // them.
        const Strings before = Items(l);
        ASSERT_EQ(TLIBCSzListAnd(l, l, 0), l);
        EXPECT_EQ(Items(l), before);
        ASSERT_NE(TLIBCSzListOr(&l, l, 0), nullptr);
        EXPECT_EQ(Items(l), before);
        TLIBCSzListFree(l);
    }
}
