/*
 * Checks the basic operations of the string list: allocation, insertion, removal, search, sorting,
 * replacement, reset and joining. Many tests also follow cbFree, since the functions rely on it to
 * decide when the block must grow. Growth moves the list to a new block, which is why calls that
 * may need room take the address of the list pointer, and pointers into the old block must not be
 * used afterwards. A removed or skipped slot reads as "" but is no live item, and several tests
 * keep the two apart.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "list_util.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv_test.h"

using listtest::Items;
using listtest::Make;
using listtest::Strings;
using listtest::Used;

TEST(SzList, AllocGivesAnEmptyBlockOfAtLeast512Bytes)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cbTotal, 512);
    // 512 less the 24-byte header. With no strings yet, offStrTop is one past the end, and the
    // last byte is kept as the zero that gaps point at.
    EXPECT_EQ(list->cbFree, 488);
    EXPECT_EQ(list->nItem, 0);
    EXPECT_EQ(list->sortType, 0);
    EXPECT_EQ(list->offStrTop, 512u);
    EXPECT_EQ(list->offEmpty, 511u);
    EXPECT_EQ(reinterpret_cast<char *>(list)[511], '\0');
    TLIBCSzListFree(list);

    list = TLIBCSzListAlloc(1000);
    EXPECT_EQ(list->cbTotal, 1000);
    EXPECT_EQ(list->cbFree, 976);
    TLIBCSzListFree(list);
    TLIBCSzListFree(nullptr);
}

TEST(SzList, InsertBeyondTheEndLeavesGaps)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    EXPECT_EQ(TLIBCSzListInsert(&list, 3, "d"), 3);
    EXPECT_EQ(list->nItem, 4);
    // "d" takes 2 bytes with its terminator, the three gaps 4 bytes each and its own offset word
    // 4, so 18 in all.
    EXPECT_EQ(list->cbFree, 488 - (1 + 1 + 4 * 3 + 4));
    EXPECT_EQ(Items(list), (Strings{"", "", "", "d"}));
    EXPECT_EQ(TLIBCSzListFind(list, ""), -1);  // gaps are not items
    TLIBCSzListCompact(list);
    EXPECT_EQ(Items(list), Strings{"d"});
    // Compact gives back the three offset words of the gaps; "d" still costs 2 + 4.
    EXPECT_EQ(list->cbFree, 488 - 6);

    EXPECT_EQ(TLIBCSzListUnshift(&list, "a"), 0);
    EXPECT_EQ(TLIBCSzListInsert(&list, 1, "b"), 1);
    EXPECT_EQ(TLIBCSzListPush(&list, "e"), 3);
    EXPECT_EQ(Items(list), (Strings{"a", "b", "d", "e"}));
    TLIBCSzListFree(list);
}

TEST(SzList, LiveEmptyStringsAreNeverTakenForGaps)
{
    // The first string lands on the block's last byte, where the marker byte is.
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_EQ(TLIBCSzListPush(&list, ""), 0);
    // Items 1 and 2 become gaps between the two live empty strings, so a wrong match would show as
    // index 1 or 2.
    ASSERT_EQ(TLIBCSzListInsert(&list, 3, "z"), 3);
    ASSERT_EQ(TLIBCSzListPush(&list, ""), 4);
    EXPECT_EQ(TLIBCSzListFind(list, ""), 0);
    EXPECT_EQ(TLIBCSzListCaseFind(list, ""), 0);

    TLIBCSzListCompact(list);
    EXPECT_EQ(Items(list), (Strings{"", "z", ""}));

    // Growth keeps them too.
    TLIBSZLIST *before = list;
    const std::string filler(600, 'f');
    // 600 characters do not fit into the 512-byte block, so the list has to move.
    ASSERT_EQ(TLIBCSzListPush(&list, filler.c_str()), 3);
    EXPECT_NE(list, before);
    EXPECT_EQ(Items(list), (Strings{"", "z", "", filler}));

    TLIBCSzListSort(list, TLIB_LIST_SORT_BYTE);
    EXPECT_EQ(Items(list), (Strings{"", "", filler, "z"}));
    const int found = TLIBCSzListFind(list, "");  // bisection: either of the two
    EXPECT_TRUE(found == 0 || found == 1) << found;

    // A gap set to "" becomes a live item.
    TLIBSZLIST *gaps = TLIBCSzListAlloc(0);
    TLIBCSzListInsert(&gaps, 2, "x");
    EXPECT_EQ(TLIBCSzListSet(&gaps, 1, ""), 1);
    TLIBCSzListCompact(gaps);
    EXPECT_EQ(Items(gaps), (Strings{"", "x"}));
    EXPECT_EQ(TLIBCSzListFind(gaps, ""), 0);
    TLIBCSzListFree(gaps);
    TLIBCSzListFree(list);
}

TEST(SzList, PushAndRemoveAThousandStringsWithGrowth)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    Strings model;
    int growths = 0;
    for (int n = 0; n < 1000; ++n) {
        const std::string s = std::to_string(n) + std::string(static_cast<size_t>(n % 150), 'x');
        TLIBSZLIST *before = list;
        // Size and pointer are noted before the push, because afterwards the old block may be gone
        // and only the saved values can show that growth happened.
        const int size = list->cbTotal;
        ASSERT_EQ(TLIBCSzListPush(&list, s.c_str()), static_cast<int>(model.size()));
        model.push_back(s);
        if (list->cbTotal != size) {
            ++growths;
            EXPECT_NE(list, before);
            EXPECT_GE(list->cbTotal, 2 * size);
            // Growth keeps only the live strings: what they leave is free.
            EXPECT_EQ(list->cbFree, list->cbTotal - Used(list)) << n;
        }
        if (n % 3 == 2) {
            // Remove from the middle and the ends; removed strings stay readable.
            const int at = (n * 7) % static_cast<int>(model.size());
            const int freeBefore = list->cbFree;
            EXPECT_EQ(TLIBCSzListRemove(list, at), model[at]);
            // Only the 4-byte offset word comes back. The string's bytes stay used until growth,
            // which is why the returned text can still be read.
            EXPECT_EQ(list->cbFree, freeBefore + 4);
            model.erase(model.begin() + at);
            // Each third round removes two items after three pushes, so the list never runs empty
            // here and both ends get their turn.
            if (n % 2 == 0) {
                EXPECT_EQ(TLIBCSzListShift(list), model.front());
                model.erase(model.begin());
            } else {
                EXPECT_EQ(TLIBCSzListPop(list), model.back());
                model.pop_back();
            }
        }
        ASSERT_EQ(list->nItem, static_cast<int>(model.size()));
    }
    EXPECT_GE(growths, 5);
    EXPECT_EQ(Items(list), model);
    // Strings removed since the last growth still lie above offStrTop and count as used, so this
    // sum is taken from the block and not from the live items.
    EXPECT_EQ(list->cbFree,
              list->cbTotal - 24 - 4 * list->nItem - static_cast<int>(list->cbTotal - list->offStrTop));
    TLIBCSzListFree(list);
}

TEST(SzList, ThousandHundredByteStringsReadBackInOrder)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    for (int n = 0; n < 1000; ++n) {
        std::string s(100, static_cast<char>('a' + n % 26));
        // Overwrites the leading letters with the number and keeps the length at 100. For n = 27
        // the text starts "27bb", so atoi below stops at the first letter and returns 27.
        s.replace(0, std::to_string(n).size(), std::to_string(n));
        ASSERT_EQ(TLIBCSzListPush(&list, s.c_str()), n);
    }
    for (int n = 0; n < 1000; ++n) {
        const char *s = TLIBCSzListGet(list, n);
        ASSERT_EQ(strlen(s), 100u);
        EXPECT_EQ(atoi(s), n);
    }
    TLIBCSzListFree(list);
}

TEST(SzList, ByteSortedInsertAndBisection)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    list->sortType = TLIB_LIST_SORT_BYTE;
    EXPECT_EQ(TLIBCSzListPush(&list, "b"), 0);
    // Returns the index where the item landed, not the end of the list: "a" goes before "b".
    EXPECT_EQ(TLIBCSzListPush(&list, "a"), 0);
    EXPECT_EQ(TLIBCSzListInsert(&list, 0, "c"), 2);  // the index is ignored
    // 'B' is 0x42 and 'a' is 0x61, so in byte order the capital comes first.
    EXPECT_EQ(TLIBCSzListUnshift(&list, "B"), 0);
    EXPECT_EQ(Items(list), (Strings{"B", "a", "b", "c"}));
    EXPECT_EQ(TLIBCSzListFind(list, "b"), 2);
    EXPECT_EQ(TLIBCSzListFind(list, "bb"), -1);
    EXPECT_EQ(TLIBCSzListPush(&list, "b"), 2);  // an equal item: inserted at its place
    EXPECT_EQ(Items(list), (Strings{"B", "a", "b", "b", "c"}));
    TLIBCSzListFree(list);
}

TEST(SzList, CaselessSortedListsUseTheUnicodeOrder)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    list->sortType = TLIB_LIST_SORT_CASELESS;
    for (const char *s : {"b", "\xc3\x84pfel", "a", "Zebra", "apfel"}) {  // "Äpfel"
        ASSERT_GE(TLIBCSzListPush(&list, s), 0);
    }
    // The umlaut sorts next to "a" and before "b", although its code point lies after "z". It is
    // still a different letter: the search below finds index 2, not "apfel" at 1.
    EXPECT_EQ(Items(list), (Strings{"a", "apfel", "\xc3\x84pfel", "b", "Zebra"}));
    EXPECT_EQ(TLIBCSzListCaseFind(list, "\xc3\xa4PFEL"), 2);  // "äPFEL"
    EXPECT_EQ(TLIBCSzListCaseFind(list, "ZEBRA"), 4);
    EXPECT_EQ(TLIBCSzListCaseFind(list, "c"), -1);

    // Each finder refuses the other order.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzListFind(list, "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBSZLIST *bytes = Make({"a"}, TLIB_LIST_SORT_BYTE);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzListCaseFind(bytes, "a"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // An absent item leaves the error record alone.
    TLIBCErrSetCode(0);
    // A refused search and an absent item both return -1, so only the error code tells them apart.
    EXPECT_EQ(TLIBCSzListFind(bytes, "zz"), -1);
    EXPECT_EQ(TLIBCErrGet(), 0);

    // Unsorted lists are scanned with either equality.
    TLIBSZLIST *plain = Make({"x", "\xc3\x84", "\xc3\xa4"});
    // The exact search passes over the capital at index 1; the caseless one stops there, at the
    // first match.
    EXPECT_EQ(TLIBCSzListFind(plain, "\xc3\xa4"), 2);
    EXPECT_EQ(TLIBCSzListCaseFind(plain, "\xc3\xa4"), 1);
    TLIBCSzListFree(plain);
    TLIBCSzListFree(bytes);
    TLIBCSzListFree(list);
}

TEST(SzList, SortCompactsUnsortedListsAndOnlyRetypesSortedOnes)
{
    TLIBSZLIST *list = Make({"b", "C", "a"});
    // Index 5 on three items leaves gaps at 3 and 4. The sort removes them, so six slots become
    // four items.
    TLIBCSzListInsert(&list, 5, "A");
    TLIBCSzListSort(list, TLIB_LIST_SORT_CASELESS);
    EXPECT_EQ(list->sortType, TLIB_LIST_SORT_CASELESS);
    ASSERT_EQ(list->nItem, 4);
    EXPECT_EQ(TLIBCSzListCaseFind(list, "c"), 3);

    TLIBSZLIST *bytes = Make({"b", "a", "B"});
    TLIBCSzListSort(bytes, TLIB_LIST_SORT_BYTE);
    EXPECT_EQ(Items(bytes), (Strings{"B", "a", "b"}));
    TLIBCSzListSort(bytes, TLIB_LIST_SORT_CASELESS);  // already sorted: only the type
    EXPECT_EQ(bytes->sortType, TLIB_LIST_SORT_CASELESS);
    // The order is still the byte order, with "B" in front, although the type now says caseless.
    // Changing the type of a sorted list does not rearrange it.
    EXPECT_EQ(Items(bytes), (Strings{"B", "a", "b"}));
    TLIBCSzListSort(bytes, TLIB_LIST_SORT_NONE);
    EXPECT_EQ(bytes->sortType, 0);
    EXPECT_EQ(Items(bytes), (Strings{"B", "a", "b"}));
    TLIBCSzListSort(nullptr, 1);

    // Text that is not UTF-8 still sorts without harm under the caseless order.
    TLIBSZLIST *odd = Make({"\xff\xfe", "b", "\xc3", "a", "\x80"});
    // Only the item count is checked, as no particular order is expected of text that is not
    // UTF-8.
    TLIBCSzListSort(odd, TLIB_LIST_SORT_CASELESS);
    EXPECT_EQ(odd->nItem, 5);
    TLIBCSzListFree(odd);
    TLIBCSzListFree(bytes);
    TLIBCSzListFree(list);
}

TEST(SzList, RemovalFailures)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    // Pop and Shift have the same signature, so one loop covers both on an empty and on a null
    // list.
    for (auto fn : {TLIBCSzListPop, TLIBCSzListShift}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(fn(list), nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(fn(nullptr), nullptr);
    }
    TLIBCSzListPush(&list, "a");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzListRemove(list, 1), nullptr);
    EXPECT_EQ(TLIBCSzListRemove(list, -1), nullptr);
    // nItem is 1, so index 1 is already out of range for reading as well as for removal.
    EXPECT_EQ(TLIBCSzListGet(list, 1), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(list->nItem, 1);
    TLIBCSzListFree(list);
}

TEST(SzList, InsertFailuresLeaveTheListAlone)
{
    TLIBSZLIST *list = Make({"a"});
    TLIBSZLIST *none = nullptr;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzListInsert(&list, -1, "x"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // A null text, a null list and a null address are all refused with -1.
    EXPECT_EQ(TLIBCSzListInsert(&list, 0, nullptr), -1);
    EXPECT_EQ(TLIBCSzListPush(&none, "x"), -1);
    EXPECT_EQ(TLIBCSzListUnshift(nullptr, "x"), -1);

    // A gap too large for any block fails without touching the list.
    TLIBCErrSetCode(0);
    // An offset word for each index up to 0x7fffffff would take 8 GiB, more than the int in
    // cbTotal can express.
    EXPECT_EQ(TLIBCSzListInsert(&list, 0x7fffffff, "x"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(Items(list), Strings{"a"});
    // Still the cost of "a" alone: 2 bytes of text and 4 for its offset word.
    EXPECT_EQ(list->cbFree, 488 - 6);
    TLIBCSzListFree(list);
}

TEST(SzList, ItemsOfTheSameListCanBeInsertedAcrossGrowth)
{
    // The source text lives in the block that growth frees.
    TLIBSZLIST *list = Make({std::string(400, 'q')});
    // The first text uses 405 of the 488 free bytes, so the second cannot fit and the block is
    // replaced. The source has to be copied before the old block is released.
    ASSERT_EQ(TLIBCSzListPush(&list, TLIBCSzListGet(list, 0)), 1);
    EXPECT_EQ(Items(list), (Strings{std::string(400, 'q'), std::string(400, 'q')}));
    ASSERT_EQ(TLIBCSzListSet(&list, 0, TLIBCSzListGet(list, 1)), 0);
    const std::string longer(1500, 'r');
    ASSERT_EQ(TLIBCSzListSet(&list, 1, longer.c_str()), 1);
    // Copies the 1500 characters from one item over another of the same list, so source and target
    // belong to a block that may be replaced during the call.
    ASSERT_EQ(TLIBCSzListSet(&list, 0, TLIBCSzListGet(list, 1)), 0);
    EXPECT_EQ(Items(list), (Strings{longer, longer}));
    TLIBCSzListFree(list);
}

TEST(SzList, SetReplacesInPlaceOrBelowTheStrings)
{
    TLIBSZLIST *list = Make({"alpha", "beta"});
    const int free0 = list->cbFree;
    EXPECT_EQ(TLIBCSzListSet(&list, 0, "al"), 0);
    // The bytes left over from "alpha" are not given back.
    EXPECT_EQ(list->cbFree, free0);  // shorter: in place
    EXPECT_EQ(TLIBCSzListSet(&list, 1, "gamma-ray"), 1);
    // "gamma-ray" is longer than "beta", so it is written as a new string of 9 + 1 bytes. The
    // offset word is reused and the old text stays behind as dead bytes.
    EXPECT_EQ(list->cbFree, free0 - 10);
    EXPECT_EQ(Items(list), (Strings{"al", "gamma-ray"}));

    // A longer text that does not fit grows the block.
    const std::string big(700, 'g');
    EXPECT_EQ(TLIBCSzListSet(&list, 0, big.c_str()), 0);
    EXPECT_EQ(Items(list), (Strings{big, "gamma-ray"}));
    // Growth copied the live "al" before it was replaced; those 3 bytes stay dead.
    EXPECT_EQ(list->cbFree, list->cbTotal - Used(list) - 3);

    TLIBCErrSetCode(0);
    // Index 2 is one past the last item: Set replaces items and does not append.
    EXPECT_EQ(TLIBCSzListSet(&list, 2, "x"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCSzListSet(&list, 0, nullptr), -1);
    TLIBCSzListFree(list);

    // On a sorted list the item moves to its place and its new index comes back.
    TLIBSZLIST *sorted = Make({"b", "d", "f"}, TLIB_LIST_SORT_BYTE);
    // "b" leaves and "e" belongs between "d" and "f", so the changed item is at 1 and not at the
    // index passed in.
    EXPECT_EQ(TLIBCSzListSet(&sorted, 0, "e"), 1);
    EXPECT_EQ(Items(sorted), (Strings{"d", "e", "f"}));
    EXPECT_EQ(TLIBCSzListSet(&sorted, 2, "a-long-one"), 0);
    EXPECT_EQ(Items(sorted), (Strings{"a-long-one", "d", "e"}));
    TLIBCSzListFree(sorted);

    TLIBSZLIST *caseless = Make({"b", "D"}, TLIB_LIST_SORT_CASELESS);
    EXPECT_EQ(TLIBCSzListSet(&caseless, 0, "E"), 1);
    EXPECT_EQ(Items(caseless), (Strings{"D", "E"}));
    TLIBCSzListFree(caseless);
}

TEST(SzList, ResetKeepsSizeAndSortType)
{
    // The 600-character text forces a block larger than 512 bytes, so a reset that fell back to
    // the default size would be noticed.
    TLIBSZLIST *list = Make({std::string(600, 'a'), "b"}, TLIB_LIST_SORT_BYTE);
    const int size = list->cbTotal;
    TLIBCSzListReset(list);
    EXPECT_EQ(list->cbTotal, size);
    EXPECT_EQ(list->nItem, 0);
    EXPECT_EQ(list->cbFree, size - 24);
    // The string area is empty again and starts one past the end, as after allocation.
    EXPECT_EQ(list->offStrTop, static_cast<uint32_t>(size));
    EXPECT_EQ(list->sortType, TLIB_LIST_SORT_BYTE);
    EXPECT_EQ(TLIBCSzListPush(&list, "x"), 0);
    TLIBCSzListReset(nullptr);
    TLIBCSzListFree(list);
}

TEST(SzList, JoinWritesItemsWithSeparators)
{
    int cb = 4;
    char *buf = static_cast<char *>(malloc(cb));
    memcpy(buf, "old", 4);

    TLIBSZLIST *empty = TLIBCSzListAlloc(0);
    EXPECT_EQ(TLIBCSzListJoin(empty, ", ", &buf, &cb), 0);
    EXPECT_STREQ(buf, "old");  // not touched
    EXPECT_EQ(cb, 4);

    TLIBSZLIST *list = Make({"a", "b"});
    // The result counts a separator for each item, the last included, plus the terminator: (1 + 2)
    // + (1 + 2) + 1 = 7. The text itself has only 4 characters, so this is the room asked for and
    // not a string length.
    EXPECT_EQ(TLIBCSzListJoin(list, ", ", &buf, &cb), 7);
    EXPECT_STREQ(buf, "a, b");
    EXPECT_EQ(cb, 7);

    // Gaps join as empty fields; a large enough buffer is kept.
    TLIBCSzListInsert(&list, 3, "d");
    buf = static_cast<char *>(realloc(buf, 64));
    cb = 64;
    char *before = buf;
    // Four fields, one of them the empty gap: 2 + 2 + 1 + 2 + 1 = 8.
    EXPECT_EQ(TLIBCSzListJoin(list, ":", &buf, &cb), 8);
    EXPECT_EQ(buf, before);
    EXPECT_EQ(cb, 64);
    EXPECT_STREQ(buf, "a:b::d");
    EXPECT_EQ(TLIBCSzListJoin(list, "", &buf, &cb), 4);
    EXPECT_STREQ(buf, "abd");

    // The log is emptied first, so the entries found below come from this failing call.
    tarvtest::SyslogClear();
    TLIBCErrSetCode(0);
    char *none = nullptr;
    int zero = 0;
    EXPECT_EQ(TLIBCSzListJoin(list, ",", &none, &zero), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("list_join.cpp"));
    EXPECT_TRUE(tarvtest::SyslogContains(" Parameter error"));
    // A negative size is refused even with a valid buffer, as is a null separator; the empty
    // separator used above is allowed.
    int negative = -1;
    EXPECT_EQ(TLIBCSzListJoin(list, ",", &buf, &negative), -1);
    EXPECT_EQ(TLIBCSzListJoin(list, nullptr, &buf, &cb), -1);
    free(buf);
    TLIBCSzListFree(list);
    TLIBCSzListFree(empty);
}
