#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"

namespace {

struct HashDeleter {
    void operator()(TLIBSZHASH *h) const { TLIBCSzHashFree(h); }
};
struct ListDeleter {
    void operator()(TLIBSZLIST *l) const { TLIBCSzListFree(l); }
};

// Owns a hash; the functions that may rebuild it get the address of the pointer.
class Hash {
public:
    explicit Hash(int size = 0) : h_(TLIBCSzHashAlloc(size)) {}
    ~Hash() { TLIBCSzHashFree(h_); }
    TLIBSZHASH *get() const { return h_; }
    TLIBSZHASH **addr() { return &h_; }
    TLIBSZHASH *operator->() const { return h_; }
    int Set(const std::string &k, const std::string &v) { return TLIBCSzHashSetValue(&h_, k.c_str(), v.c_str()); }
    const char *Get(const std::string &k) const { return TLIBCSzHashGetValue(h_, k.c_str()); }
    const char *Key(int slot) const { return reinterpret_cast<const char *>(h_) + h_->slot[slot].offKey; }
    std::vector<std::string> Keys() const
    {
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        const int n = TLIBCSzHashEnumKey(h_, &list);
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i)
            keys.emplace_back(TLIBCSzListGet(list, i));
        TLIBCSzListFree(list);
        return keys;
    }

private:
    TLIBSZHASH *h_;
};

std::string WriteToString(const char *section, TLIBSZHASH *hash, const char *format, int *ret)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    *ret = TLIBCSzHashToFile(fp, section, hash, format);
    fclose(fp);
    std::string out(buf, len);
    free(buf);
    return out;
}

TEST(SzHash, NewHashIsOneBlockOf31SlotsAndAtLeast512Bytes)
{
    Hash h;
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->nSlots, 31);
    EXPECT_EQ(h->nUsed, 0);
    EXPECT_EQ(h->cbData, 512);
    EXPECT_EQ(h->cbFree, 512);
    // Strings start right after the five header words and the 31 slots of two words.
    EXPECT_EQ(h->offStrTop, 20u + 8u * 31u);
    Hash big(2000);
    EXPECT_EQ(big->cbData, 2000);
}

TEST(SzHash, HomeSlotsSumLittleEndianWordsWithZeroPadding)
{
    // "ab" and "abcd" collide only when the short tail is padded with zeroes above its
    // bytes and the words are read little-endian; "dcba" tells the byte order apart.
    struct Case {
        const char *key;
        int slot;
    } cases[] = {{"ab", 13}, {"abcd", 13}, {"dcba", 5}, {"", 0}, {",", 13}, {"abcdab", 26}};
    for (const Case &c : cases) {
        Hash h;
        EXPECT_EQ(h.Set(c.key, "v"), c.slot) << c.key;
    }

    Hash h;
    ASSERT_EQ(h.Set("ab", "1"), 13);
    ASSERT_EQ(h.Set("abcd", "2"), 14);  // the second of a collision takes the next slot
    // Key and value are copied one after the other into the string area.
    EXPECT_EQ(h->slot[13].offKey, 20u + 8u * 31u);
    EXPECT_EQ(h->slot[13].offValue, 20u + 8u * 31u + 3u);
    EXPECT_STREQ(h.Key(13), "ab");
    EXPECT_STREQ(h.Get("abcd"), "2");
    EXPECT_EQ(h->nUsed, 2);
    EXPECT_EQ(h->cbFree, 512 - (3 + 2) - (5 + 2));
}

TEST(SzHash, GrowsFrom31To119SlotsAtThe25thKey)
{
    Hash h;
    for (int i = 0; i < 24; ++i) {
        ASSERT_GE(h.Set("key" + std::to_string(i), "value" + std::to_string(i)), 0);
        ASSERT_EQ(h->nSlots, 31) << "after key " << i;
    }
    const int slot = h.Set("key24", "value24");
    EXPECT_EQ(h->nSlots, 119);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 119);
    EXPECT_EQ(h->nUsed, 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_STREQ(h.Get("key" + std::to_string(i)), ("value" + std::to_string(i)).c_str());

    for (int i = 25; i < 400; ++i)
        ASSERT_GE(h.Set("key" + std::to_string(i), std::string(i % 50, 'x')), 0);
    EXPECT_EQ(h->nSlots, 1879);  // 119, 471, 1879
    EXPECT_EQ(h->nUsed, 400);
    for (int i = 25; i < 400; ++i)
        ASSERT_STREQ(h.Get("key" + std::to_string(i)), std::string(i % 50, 'x').c_str());
}

TEST(SzHash, LongValuesRebuildTheStringArea)
{
    Hash h;
    const std::string big(5000, 'b');
    ASSERT_GE(h.Set("k", big), 0);
    EXPECT_STREQ(h.Get("k"), big.c_str());
    EXPECT_GE(h->cbData, 5000 + 2 + 2);
    EXPECT_EQ(h->nSlots, 31);
    EXPECT_LE(h->offStrTop, 20u + 8u * 31u + static_cast<uint32_t>(h->cbData));
}

TEST(SzHash, ReplacingAValueInPlaceOrAtTheTop)
{
    Hash h;
    const int slot = h.Set("name", "abcdef");
    const int freeBefore = h->cbFree;
    EXPECT_EQ(h.Set("name", "xyz"), slot);
    EXPECT_EQ(h->cbFree, freeBefore);
    EXPECT_STREQ(h.Get("name"), "xyz");
    EXPECT_EQ(h.Set("name", "longer value"), slot);
    EXPECT_EQ(h->cbFree, freeBefore - 13);
    EXPECT_STREQ(h.Get("name"), "longer value");
    EXPECT_EQ(h->nUsed, 1);
}

TEST(SzHash, KeysAndValuesReadFromTheSameHashSurviveItsRebuild)
{
    // Values and keys handed back by the hash itself, across both kinds of rebuild (more
    // slots, a larger string area).
    Hash h;
    const std::string orig = "original value " + std::string(40, 'o');
    ASSERT_GE(h.Set("orig", orig), 0);
    int rebuilds = 0;
    for (int n = 0; n < 200; ++n) {
        const TLIBSZHASH *before = h.get();
        const std::string key = "copy" + std::to_string(n);
        ASSERT_GE(TLIBCSzHashSetValue(h.addr(), key.c_str(), TLIBCSzHashGetValue(h.get(), "orig")), 0);
        rebuilds += h.get() != before;
        ASSERT_STREQ(h.Get(key), orig.c_str()) << n;
    }
    EXPECT_GE(rebuilds, 2);

    // A longer value of an existing key, taken from another key, and a key that is a
    // stored key itself.
    const std::string longer(3000, 'L');
    ASSERT_GE(h.Set("long", longer), 0);
    ASSERT_GE(TLIBCSzHashSetValue(h.addr(), "orig", TLIBCSzHashGetValue(h.get(), "long")), 0);
    EXPECT_STREQ(h.Get("orig"), longer.c_str());
    const std::vector<std::string> keys = h.Keys();
    for (int n = 0; n < 60; ++n) {
        const char *stored = nullptr;
        for (int i = 0; i < h->nSlots; ++i) {
            if (h->slot[i].offKey != 0 && std::string(h.Key(i)) == "copy" + std::to_string(n)) {
                stored = h.Key(i);
            }
        }
        ASSERT_NE(stored, nullptr);
        const std::string value = std::string(200 + n, 'v');
        ASSERT_GE(TLIBCSzHashSetValue(h.addr(), stored, value.c_str()), 0) << n;
        ASSERT_STREQ(h.Get("copy" + std::to_string(n)), value.c_str()) << n;
    }
    EXPECT_EQ(h.Keys().size(), keys.size());
}

TEST(SzHash, RemovalLeavesTombstonesThatLookupsWalkPast)
{
    Hash h;
    ASSERT_EQ(h.Set("ab", "1"), 13);
    ASSERT_EQ(h.Set("abcd", "2"), 14);
    ASSERT_EQ(h.Set(",", "3"), 15);  // home 13 as well

    // Removing the middle of the probe chain must not cut off the key behind it.
    EXPECT_STREQ(TLIBCSzHashRemoveKey(h.get(), "abcd"), "2");
    EXPECT_EQ(h->nUsed, 2);
    EXPECT_EQ(h.Get("abcd"), nullptr);
    EXPECT_STREQ(h.Get(","), "3");
    EXPECT_EQ(TLIBCSzHashRemoveKey(h.get(), "abcd"), nullptr);
    // The tombstone behind the home slot is reused.
    EXPECT_EQ(h.Set("abcd", "4"), 14);

    // A tombstone in the home slot itself is not: the walk goes on to the first free slot.
    EXPECT_STREQ(TLIBCSzHashRemoveKey(h.get(), "ab"), "1");
    EXPECT_EQ(h.Set("ab", "5"), 16);
    EXPECT_STREQ(h.Get("ab"), "5");
    EXPECT_STREQ(h.Get(","), "3");
    EXPECT_EQ(h.Keys(), (std::vector<std::string>{"abcd", ",", "ab"}));
}

TEST(SzHash, AThousandInsertRemoveCyclesTerminate)
{
    Hash h(100000);  // room for every pair, so no rebuild sweeps the tombstones away
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "cycle" + std::to_string(i);
        ASSERT_GE(h.Set(key, "v" + std::to_string(i)), 0);
        ASSERT_STREQ(TLIBCSzHashRemoveKey(h.get(), key.c_str()), ("v" + std::to_string(i)).c_str());
        ASSERT_EQ(h.Get(key), nullptr);
    }
    EXPECT_EQ(h->nUsed, 0);
    EXPECT_EQ(h->nSlots, 31);  // tombstones count as free slots
    int tombstones = 0;
    for (int i = 0; i < h->nSlots; ++i)
        tombstones += h->slot[i].offKey == 0 && h->slot[i].offValue != 0;
    EXPECT_EQ(tombstones, 31);  // no free slot is left to end a walk early
    EXPECT_EQ(h.Get("absent"), nullptr);
    EXPECT_EQ(h.Keys().size(), 0u);

    // The same key over and over only uses up string space, until a rebuild.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_GE(h.Set("same", std::string(i % 40 + 1, 's')), 0);
        ASSERT_NE(TLIBCSzHashRemoveKey(h.get(), "same"), nullptr);
    }
    ASSERT_GE(h.Set("kept", "yes"), 0);
    EXPECT_STREQ(h.Get("kept"), "yes");
    EXPECT_EQ(h->nUsed, 1);
}

TEST(SzHash, ClearEmptiesTheHashForReuse)
{
    Hash h;
    for (int i = 0; i < 10; ++i)
        h.Set("k" + std::to_string(i), "v");
    TLIBCSzHashClear(h.get());
    EXPECT_EQ(h->nUsed, 0);
    EXPECT_EQ(h->cbFree, h->cbData);
    EXPECT_EQ(h->offStrTop, 20u + 8u * 31u);
    EXPECT_EQ(TLIBCSzHashEnumKey(h.get(), nullptr), 0);
    EXPECT_EQ(h.Get("k3"), nullptr);
    ASSERT_GE(h.Set("new", "value"), 0);
    EXPECT_STREQ(h.Get("new"), "value");
    EXPECT_EQ(TLIBCSzHashEnumKey(h.get(), nullptr), 1);
    TLIBCSzHashClear(nullptr);
}

TEST(SzHash, EnumKeyListsKeysInSlotOrder)
{
    Hash h;
    h.Set("dcba", "1");  // slot 5
    h.Set("ab", "2");    // slot 13
    h.Set("", "3");      // slot 0
    EXPECT_EQ(TLIBCSzHashEnumKey(h.get(), nullptr), 3);
    EXPECT_EQ(h.Keys(), (std::vector<std::string>{"", "dcba", "ab"}));
    TLIBSZLIST *list = TLIBCSzListAlloc(0);
    TLIBCSzListPush(&list, "before");
    EXPECT_EQ(TLIBCSzHashEnumKey(h.get(), &list), 3);
    EXPECT_EQ(list->nItem, 4);  // pushed behind what the list held
    TLIBCSzListFree(list);
    EXPECT_EQ(TLIBCSzHashEnumKey(nullptr, nullptr), -1);
}

TEST(SzHash, NullArgumentsFailWithoutCrashing)
{
    Hash h;
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzHashSetValue(nullptr, "k", "v"), -1);
    EXPECT_EQ(TLIBCSzHashSetValue(h.addr(), nullptr, "v"), -1);
    EXPECT_EQ(TLIBCSzHashSetValue(h.addr(), "k", nullptr), -1);
    TLIBSZHASH *none = nullptr;
    EXPECT_EQ(TLIBCSzHashSetValue(&none, "k", "v"), -1);
    EXPECT_EQ(TLIBCSzHashGetValue(nullptr, "k"), nullptr);
    EXPECT_EQ(TLIBCSzHashGetValue(h.get(), nullptr), nullptr);
    EXPECT_EQ(TLIBCSzHashRemoveKey(nullptr, "k"), nullptr);
    EXPECT_EQ(TLIBCErrGet(), 0);  // none of these sets an error code
    TLIBCSzHashFree(nullptr);
}

TEST(SzHashToFile, WritesSectionAndPairsInSlotOrder)
{
    Hash h;
    h.Set("ab", "x y");
    h.Set("dcba", "");
    int ret = -2;
    EXPECT_EQ(WriteToString("global", h.get(), nullptr, &ret), "[global]\ndcba=\nab=x y\n");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(WriteToString(nullptr, h.get(), "%s=\"%s\"\n", &ret), "dcba=\"\"\nab=\"x y\"\n");
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(WriteToString("empty", nullptr, nullptr, &ret), "[empty]\n");
    EXPECT_EQ(ret, 0);
}

TEST(SzHashToFile, RefusesBadFormatsAndLineBreaksBeforeWriting)
{
    Hash h;
    h.Set("k", "v");
    int ret = 0;
    for (const char *format : {"%s %s\n", "%s=%s", "%s=%d\n", "%s=%s\n%s"}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(WriteToString("sec", h.get(), format, &ret), "") << format;
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    // A value with a line break would add a key of its own to the section.
    h.Set("evil", "1\nadmin=yes");
    EXPECT_EQ(WriteToString("sec", h.get(), nullptr, &ret), "");
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(SzHashToFile, FailedWriteIsReported)
{
    Hash h;
    h.Set("k", "v");
    FILE *fp = fopen("/dev/full", "w");
    ASSERT_NE(fp, nullptr);
    setvbuf(fp, nullptr, _IONBF, 0);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCSzHashToFile(fp, "s", h.get(), nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_WRITE);
    fclose(fp);
}

}  // namespace
