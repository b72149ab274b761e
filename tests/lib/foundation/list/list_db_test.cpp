/*
 * Checks that a string list survives being turned into a flat byte value and back, and that
 * damaged values are refused. Pack copies a packed block into a byte vector, Word and SetWord read
 * or patch its 32-bit fields, and Unpack rebuilds a list from a vector. Everything rests on one
 * block layout: six header words (total size, item count, free bytes, sort type, lowest string
 * offset, marker offset), then one offset word per item from byte 24, with the strings at the end.
 * A change to that layout has to be carried into the literal offsets used here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "list_util.h"
#include "tarv/error.h"
#include "tarv/list.h"

using listtest::Items;
using listtest::Make;
using listtest::Strings;

namespace {

using Bytes = std::vector<unsigned char>;

// The packed block belongs to the caller and is released with free, so its bytes are copied out
// first. The length comes from cbTotal, which a packed value shares with its list.
Bytes Pack(TLIBSZLIST *list)
{
    TLIBSZLISTDB *packed = TLIBCListDBPack(list, list->cbTotal);
    EXPECT_NE(packed, nullptr);
    const auto *p = reinterpret_cast<const unsigned char *>(packed);
    Bytes out(p, p + list->cbTotal);
    free(packed);
    return out;
}

uint32_t Word(const Bytes &b, size_t at)
{
    // Built byte by byte, so the result does not depend on the host's byte order. The top byte is
    // cast because shifting a promoted int by 24 could reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void SetWord(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the low 8 bits of each shift: 511 (0x1ff) is stored as ff 01 00 00.
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

// Unpacks from a heap copy of exactly the given bytes, so the sanitizer sees any read
// outside the value.
TLIBSZLIST *Unpack(const Bytes &b)
{
    // malloc(0) may return null, so an empty value still gets one byte.
    auto *exact = static_cast<unsigned char *>(malloc(b.size() ? b.size() : 1));
    memcpy(exact, b.data(), b.size());
    TLIBSZLIST *list = TLIBCListDBUnpack(exact, static_cast<int>(b.size()));
    // The input is gone before the list is used, so a list still pointing into it would show up in
    // the sanitizer as a use after free.
    free(exact);
    return list;
}

// Builds a list with a mixed past. 120 pushes with a removal after every fourth leave 90 items,
// the insert at index 92 makes 90 and 91 gaps, and the last push adds a live "" at 93. The text is
// more than a 512-byte block can hold, so the list has grown as well.
TLIBSZLIST *Sample()
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    for (int i = 0; i < 120; ++i) {
        TLIBCSzListPush(&list, ("disk-" + std::to_string(i)).c_str());
        if (i % 4 == 3) {
            TLIBCSzListRemove(list, i / 2);
        }
    }
    TLIBCSzListInsert(&list, list->nItem + 2, "after-a-gap");
    TLIBCSzListPush(&list, "");
    return list;
}

}  // namespace

TEST(SzListDb, PackedValueIsThe32BitLittleEndianBlock)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    TLIBCSzListPush(&list, "ab");
    TLIBCSzListPush(&list, "c");
    list->sortType = TLIB_LIST_SORT_CASELESS;
    const Bytes b = Pack(list);
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(Word(b, 0), 512u);
    EXPECT_EQ(Word(b, 4), 2u);
    // A string costs its characters, a terminator and a 4-byte offset word: 7 for "ab" and 6 for
    // "c". The 475 left over is also 507 - 24 - 8.
    EXPECT_EQ(Word(b, 8), 488u - 7 - 6);
    EXPECT_EQ(Word(b, 12), 0x10u);
    EXPECT_EQ(Word(b, 16), 507u);  // pStrTop
    EXPECT_EQ(Word(b, 20), 511u);  // pEmpty
    // Strings are laid down from the end of the block, so the first item has the higher offset.
    // "ab" takes 509 to 511, its terminator falling on the marker byte, and "c" takes 507 and 508.
    EXPECT_EQ(Word(b, 24), 509u);
    EXPECT_EQ(Word(b, 28), 507u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[507]), 5), std::string("c\0ab\0", 5));
    TLIBCSzListFree(list);
}

TEST(SzListDb, RoundTripAfterRemovalsAndGrowth)
{
    TLIBSZLIST *list = Sample();
    ASSERT_GT(list->cbTotal, 512);
    list->sortType = TLIB_LIST_SORT_NONE;

    // The packed value always has the list's own size, whatever the caller passes.
    TLIBSZLISTDB *packed = TLIBCListDBPack(list, 100);
    ASSERT_NE(packed, nullptr);
    // The stored form is the memory block itself, so on a little-endian host the two compare equal
    // over the full cbTotal.
    EXPECT_EQ(memcmp(packed, list, static_cast<size_t>(list->cbTotal)), 0);
    free(packed);

    const Bytes b = Pack(list);
    TLIBSZLIST *back = Unpack(b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Items(back), Items(list));
    EXPECT_EQ(back->cbTotal, list->cbTotal);
    EXPECT_EQ(back->cbFree, list->cbFree);
    EXPECT_EQ(back->sortType, list->sortType);
    // Gaps stay gaps, live empty items stay live.
    EXPECT_EQ(TLIBCSzListFind(back, ""), back->nItem - 1);
    TLIBCSzListCompact(back);
    // Compact drops just the two gaps that Sample left at 90 and 91, so 94 items become 92.
    EXPECT_EQ(back->nItem, list->nItem - 2);

    // The rebuilt list is an ordinary one.
    const std::string big(back->cbTotal, 'x');
    // A text as long as the whole block cannot fit in it, so this push makes the rebuilt list
    // grow.
    EXPECT_GE(TLIBCSzListPush(&back, big.c_str()), 0);
    EXPECT_EQ(TLIBCSzListGet(back, back->nItem - 1), big);
    TLIBCSzListFree(back);

    TLIBSZLIST *sorted = Make({"b", "a", "c"}, TLIB_LIST_SORT_BYTE);
    TLIBSZLIST *sortedBack = Unpack(Pack(sorted));
    ASSERT_NE(sortedBack, nullptr);
    EXPECT_EQ(sortedBack->sortType, TLIB_LIST_SORT_BYTE);
    EXPECT_EQ(TLIBCSzListFind(sortedBack, "c"), 2);
    TLIBCSzListFree(sortedBack);
    TLIBCSzListFree(sorted);
    TLIBCSzListFree(list);
}

TEST(SzListDb, ReadsAnApplianceValueWithAnItemAtTheEmptyMarker)
{
    // Stored lists mark a removed item with the offset of the last byte.
    Bytes b(512, 0);
    SetWord(b, 0, 512);
    SetWord(b, 4, 2);
    SetWord(b, 16, 508);
    SetWord(b, 20, 511);
    SetWord(b, 24, 511);
    SetWord(b, 28, 508);
    // The free count is the space between the last offset word and the lowest string: 508 - 24 - 8
    // = 476.
    SetWord(b, 8, 508 - 24 - 8);
    // Four bytes, so the terminator is included. It lands on 511, the byte item 0 points at, which
    // is why item 0 reads as "".
    memcpy(&b[508], "xyz", 4);
    TLIBSZLIST *list = Unpack(b);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list), (Strings{"", "xyz"}));
    TLIBCSzListFree(list);
}

TEST(SzListDb, RefusesTruncatedAndGarbageValues)
{
    TLIBSZLIST *list = Sample();
    const Bytes good = Pack(list);
    const size_t cb = good.size();
    const uint32_t strTop = Word(good, 16);

    // The first word still states the full size cb, so each cut length disagrees with it. 24
    // leaves a bare header, 25 one byte more, and 3 not even one whole word.
    for (size_t len : {cb - 1, cb / 2, size_t{512}, size_t{25}, size_t{24}, size_t{3}}) {
        Bytes cut(good.begin(), good.begin() + static_cast<long>(len));
        TLIBCErrSetCode(0);
        EXPECT_EQ(Unpack(cut), nullptr) << len;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT) << len;
    }
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(Unpack(longer), nullptr);

    // Each entry overwrites one word in a fresh copy of the good value. Several sit just outside a
    // limit: the string area may start at cb in an empty list but not at cb + 1, the last offset
    // an item can have is cb - 1, and strTop - 1 is one byte below the strings. 30 lies among the
    // offset words, which start at 24.
    struct Corruption {
        const char *what;
        size_t at;
        uint32_t value;
    } corruptions[] = {
        {"size larger than the value", 0, static_cast<uint32_t>(cb + 4)},
        {"more items than fit", 4, 100000},
        {"negative item count", 4, 0xffffffffu},
        {"free count off by one", 8, Word(good, 8) + 1},
        {"unknown sort type", 12, 0x100},
        {"string area beyond the end", 16, static_cast<uint32_t>(cb + 1)},
        {"string area over the items", 16, 30},
        {"marker not the last byte", 20, static_cast<uint32_t>(cb - 2)},
        {"item beyond the end", 24, static_cast<uint32_t>(cb)},
        {"item far beyond the end", 28, 0x7fffffffu},
        {"item in the free area", 24, strTop - 1},
        {"item in the header", 24, 4},
    };
    for (const auto &c : corruptions) {
        Bytes bad = good;
        SetWord(bad, c.at, c.value);
        TLIBCErrSetCode(0);
        EXPECT_EQ(Unpack(bad), nullptr) << c.what;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT) << c.what;
    }
    Bytes unterminated = good;
    // Gaps point at the last byte, so without a zero there they would read past the block.
    unterminated.back() = 'x';
    EXPECT_EQ(Unpack(unterminated), nullptr);

    TLIBCErrSetCode(0);
    // A missing value or a zero length is reported as a parameter error, unlike bad content, which
    // is a format error.
    EXPECT_EQ(TLIBCListDBUnpack(nullptr, 512), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCListDBUnpack(good.data(), 0), nullptr);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCListDBPack(nullptr, 512), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // The size argument is checked although it does not set the size of the result: the round trip
    // test passes 100 and succeeds, 0 is refused.
    EXPECT_EQ(TLIBCListDBPack(list, 0), nullptr);
    TLIBCSzListFree(list);
}

TEST(SzListDb, MutatedValuesAreRefusedOrSafeToUse)
{
    // Whatever unpacking accepts must be safe for every list function (the sanitizer
    // build checks every access).
    TLIBSZLIST *list = Sample();
    const Bytes good = Pack(list);
    TLIBCSzListFree(list);
    // A fixed seed gives the same 3000 values in each run, so a failure can be repeated.
    std::mt19937 rng(4711);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = good;
        // One to four bytes change per round. About half the draws fall in the first 64 bytes,
        // which are the 24-byte header and the first ten offset words.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Mostly the header and item words, where offsets live.
            const size_t at = rng() % 2 ? rng() % 64 : rng() % b.size();
            b[at] = static_cast<unsigned char>(rng());
        }
        TLIBSZLIST *l = Unpack(b);
        if (l == nullptr) {
            continue;
        }
        ++accepted;
        size_t total = 0;
        for (int i = 0; i < l->nItem; ++i) {
            total += strlen(TLIBCSzListGet(l, i));
        }
        // A string that ends inside the block is shorter than cbTotal, which gives this upper
        // bound.
        EXPECT_LE(total, static_cast<size_t>(l->nItem) * static_cast<size_t>(l->cbTotal));
        // The small start size makes Join enlarge the buffer for longer results. It updates both
        // buf and cb, so the pointer to free is the one it leaves behind.
        int cb = 16;
        char *buf = static_cast<char *>(malloc(cb));
        EXPECT_GE(TLIBCSzListJoin(l, ",", &buf, &cb), 0);
        free(buf);
        if (l->nItem > 0) {
            TLIBCSzListSet(&l, 0, "replaced-with-a-longer-text");
            TLIBCSzListRemove(l, l->nItem / 2);
        }
        TLIBCSzListPush(&l, "new");
        TLIBCSzListCompact(l);
        TLIBCSzListSort(l, TLIB_LIST_SORT_BYTE);
        // The index is not checked, since after random changes the expected answer is unknown;
        // what counts is which memory the call touches.
        TLIBCSzListFind(l, "disk-7");
        TLIBSZLISTDB *again = TLIBCListDBPack(l, l->cbTotal);
        free(again);
        TLIBCSzListFree(l);
    }
    EXPECT_GT(accepted, 0);  // string bytes may change freely
}

TEST(SzListDb, RefusesItemsWhoseStringsShareBytes)
{
    // 50 items all pointing at one 31-character string: growth would copy it 50 times.
    Bytes shared(256, 0);
    SetWord(shared, 0, 256);
    SetWord(shared, 4, 50);
    SetWord(shared, 16, 224);
    SetWord(shared, 20, 255);
    // 224 - 24 - 200 = 0, so the offset words end right where the string begins. Giving each item
    // its own copy would take 50 * 32 = 1600 bytes for text that fills 32 here.
    SetWord(shared, 8, 224 - 24 - 4 * 50);
    for (int i = 0; i < 50; ++i) {
        SetWord(shared, 24 + 4 * static_cast<size_t>(i), 224);
    }
    memset(&shared[224], 'a', 31);

    // Two strings overlapping: the second starts inside the first.
    Bytes overlap(512, 0);
    SetWord(overlap, 0, 512);
    SetWord(overlap, 4, 2);
    SetWord(overlap, 16, 500);
    SetWord(overlap, 20, 511);
    SetWord(overlap, 8, 500 - 24 - 8);
    SetWord(overlap, 24, 500);
    SetWord(overlap, 28, 505);
    // The letters fill 500 to 510 and the zero at 511 ends both strings: item 0 reads 11
    // characters, item 1 the last 6 of them.
    memset(&overlap[500], 'b', 11);

    for (const Bytes *b : {&shared, &overlap}) {
        TLIBCErrSetCode(0);
        TLIBSZLIST *list = Unpack(*b);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT);
        // Reached only if the refusal above failed; the push then shows the sanitizer what growth
        // does with such a list.
        if (list != nullptr) {
            TLIBCSzListPush(&list, "one more");
            TLIBCSzListFree(list);
        }
    }

    // Gaps all share the marker byte and adjacent strings touch: both are fine.
    Bytes fine(512, 0);
    SetWord(fine, 0, 512);
    SetWord(fine, 4, 4);
    SetWord(fine, 16, 505);
    SetWord(fine, 20, 511);
    SetWord(fine, 8, 505 - 24 - 16);
    SetWord(fine, 24, 511);
    SetWord(fine, 28, 505);
    SetWord(fine, 32, 511);
    SetWord(fine, 36, 508);
    // Six bytes, final terminator included: "ab" takes 505 to 507 and "cd" 508 to 510, which
    // leaves 511 to the marker alone.
    memcpy(&fine[505], "ab\0cd", 6);
    TLIBSZLIST *list = Unpack(fine);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list), (Strings{"", "ab", "", "cd"}));
    TLIBCSzListFree(list);
}

TEST(SzListDb, GrowthCopiesWhatItemsHoldEvenWhenTheyShareStrings)
{
    // A block filled by hand (the layout is public) whose items all name one string.
    auto *list = static_cast<TLIBSZLIST *>(calloc(1, 512));
    list->cbTotal = 512;
    list->nItem = 100;
    list->offEmpty = 511;
    list->offStrTop = 480;
    // 56 bytes are free, while the push below needs 60 + 1 + 4 = 65, so it has to grow the block.
    list->cbFree = 480 - 24 - 400;
    for (int i = 0; i < 100; ++i) {
        list->offItem[i] = 480;
    }
    memset(reinterpret_cast<char *>(list) + 480, 'q', 31);
    const std::string big(60, 'n');
    ASSERT_EQ(TLIBCSzListPush(&list, big.c_str()), 100);
    // Separate copies take 100 * 32 = 3200 bytes, though the old string area held 32. A new block
    // sized from the old area would come out short here.
    ASSERT_GE(list->cbFree, 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(TLIBCSzListGet(list, i), std::string(31, 'q')) << i;
    }
    EXPECT_EQ(TLIBCSzListGet(list, 100), big);
    TLIBCSzListFree(list);
}

TEST(SzListDb, GapsAreStoredAtTheMarkerAndLiveEmptyStringsApart)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    ASSERT_EQ(TLIBCSzListPush(&list, ""), 0);  // the first string: it would end on the marker
    // Index 2 on a list of one item makes item 1 a gap, which the Set below then fills with "y".
    ASSERT_EQ(TLIBCSzListInsert(&list, 2, "x"), 2);
    ASSERT_EQ(TLIBCSzListSet(&list, 1, "y"), 1);
    ASSERT_EQ(TLIBCSzListInsert(&list, 4, ""), 4);  // item 3 is a gap
    TLIBCSzListRemove(list, 2);                      // "x" is dropped, its bytes stay
    // The items are now "", "y", the gap and "", with their offsets in the words at 24, 28, 32 and
    // 36.
    const Bytes b = Pack(list);
    const uint32_t marker = Word(b, 20);
    EXPECT_EQ(marker, 511u);
    EXPECT_NE(Word(b, 24), marker);  // live ""
    EXPECT_NE(Word(b, 28), marker);  // "y"
    EXPECT_EQ(Word(b, 32), marker);  // the gap
    EXPECT_NE(Word(b, 36), marker);  // live ""
    EXPECT_NE(Word(b, 24), Word(b, 36));
    EXPECT_EQ(b[Word(b, 24)], 0);
    EXPECT_EQ(b[Word(b, 36)], 0);

    // Setting a gap to "" gives it a byte of its own as well.
    TLIBSZLIST *gaps = TLIBCSzListAlloc(0);
    // Items 0 to 2 start as gaps. The first two are made live, and item 2 stays a gap for
    // comparison.
    ASSERT_EQ(TLIBCSzListInsert(&gaps, 3, "z"), 3);
    ASSERT_EQ(TLIBCSzListSet(&gaps, 0, ""), 0);
    ASSERT_EQ(TLIBCSzListSet(&gaps, 1, ""), 1);
    EXPECT_NE(gaps->offItem[0], gaps->offEmpty);
    EXPECT_NE(gaps->offItem[1], gaps->offEmpty);
    EXPECT_NE(gaps->offItem[0], gaps->offItem[1]);
    EXPECT_EQ(gaps->offItem[2], gaps->offEmpty);
    TLIBCSzListCompact(gaps);
    EXPECT_EQ(Items(gaps), (Strings{"", "", "z"}));

    // Round trips, with and without growth, keep them apart.
    TLIBSZLIST *plain = Unpack(b);
    TLIBSZLIST *grown = Unpack(b);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(grown, nullptr);
    const std::string filler(700, 'f');
    // 700 characters do not fit a 512-byte block, so this list moves to a larger one whose marker
    // has another offset. The gap has to follow the marker, while the live empty strings must stay
    // off it.
    ASSERT_EQ(TLIBCSzListPush(&grown, filler.c_str()), 4);
    for (TLIBSZLIST *l : {plain, grown}) {
        EXPECT_EQ(TLIBCSzListFind(l, "y"), 1);
        EXPECT_EQ(TLIBCSzListFind(l, ""), 0);
        EXPECT_EQ(l->offItem[2], l->offEmpty);
        TLIBCSzListCompact(l);
        // Compact drops only the gap at index 2: plain is left with "", "y", "" and grown also has
        // the filler.
        EXPECT_EQ(Items(l).size(), l == grown ? 4u : 3u);
        EXPECT_EQ(Items(l)[2], "");
        EXPECT_EQ(TLIBCSzListFind(l, ""), 0);
    }
    TLIBCSzListFree(plain);
    TLIBCSzListFree(grown);
    TLIBCSzListFree(gaps);
    TLIBCSzListFree(list);
}

TEST(SzListDb, StoredGapsUnpackAsGapsThatCompactDrops)
{
    // At the marker's offset (the stored form) and at offset 0 (as earlier builds wrote).
    for (uint32_t gap : {511u, 0u}) {
        Bytes b(512, 0);
        SetWord(b, 0, 512);
        SetWord(b, 4, 3);
        SetWord(b, 16, 506);
        SetWord(b, 20, 511);
        // 506 - 24 - 12 = 470 bytes are free. "ab" takes 506 to 508, so the live "" at 509 shares
        // neither its terminator nor the marker byte.
        SetWord(b, 8, 506 - 24 - 12);
        SetWord(b, 24, gap);
        SetWord(b, 28, 506);
        SetWord(b, 32, 509);  // a live "" of its own
        memcpy(&b[506], "ab\0\0", 4);
        TLIBSZLIST *list = Unpack(b);
        ASSERT_NE(list, nullptr) << gap;
        EXPECT_EQ(Items(list), (Strings{"", "ab", ""})) << gap;
        EXPECT_EQ(TLIBCSzListFind(list, ""), 2) << gap;
        // Byte 24 is the low byte of the first offset word; a gap left at offset 0 would show 0x00
        // here.
        EXPECT_EQ(Pack(list)[24], 0xff) << gap;  // written back at the marker: 511
        TLIBCSzListCompact(list);
        EXPECT_EQ(Items(list), (Strings{"ab", ""})) << gap;
        TLIBCSzListFree(list);
    }
}
