// String list push, sorted insert and find at 100k items against std::vector<std::string>
// (push_back; std::lower_bound and insert on a sorted vector).
//
// Push appends n items to an empty list. Sorted insert puts 1,000 new items, in a shuffled
// order, into a sorted list that already holds n (both sides have the room reserved, so
// that neither grows while timed). Find looks every item up once, in a shuffled order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tarv/list.h"

namespace {

// Items added by each timed iteration of the sorted insert. DataFor generates this many beyond n,
// so items[n] to items[n + kBatch - 1] are never in the starting list.
constexpr size_t kBatch = 1000;

struct Data {
    std::vector<std::string> items;  // n items, then kBatch more for the sorted insert
    // Made for n rather than n + kBatch: the find loops use it to index items, and only the first
    // n are in the list they search.
    std::vector<uint32_t> order;
};

// Builds the data for n on first use and keeps it, so both sides of a pair and repeated runs work
// on the same strings. The returned reference stays valid because entries are never erased.
const Data &DataFor(size_t n)
{
    static std::map<size_t, std::unique_ptr<Data>> cache;
    auto &slot = cache[n];
    if (!slot) {
        slot = std::make_unique<Data>();
        slot->items = tarvbench::RandomKeys(n + kBatch, 8, 24);
        slot->order = tarvbench::Shuffled(n);
    }
    return *slot;
}

struct ListFree {
    void operator()(TLIBSZLIST *l) const { TLIBCSzListFree(l); }
};
using ListPtr = std::unique_ptr<TLIBSZLIST, ListFree>;

// A byte-sorted list of the first n items, with room for `room` more bytes.
TLIBSZLIST *SortedList(const Data &d, size_t n, int64_t room)
{
    // Each item is counted as its length + 1 for the terminator + 4, so 8 bytes of text add 13 and
    // 24 bytes add 29. At 100,000 items that is at most about 2.9 million, well within the int it
    // is cast to below.
    int64_t size = 24 + room;
    for (size_t i = 0; i < n; ++i)
        size += static_cast<int64_t>(d.items[i].size()) + 1 + 4;
    TLIBSZLIST *list = TLIBCSzListAlloc(static_cast<int>(size));
    for (size_t i = 0; list != nullptr && i < n; ++i) {
        if (TLIBCSzListPush(&list, d.items[i].c_str()) < 0) {
            TLIBCSzListFree(list);
            return nullptr;
        }
    }
    // Sorted once, after the last push. Byte order is also how std::string compares, so
    // SortedVector ends up in the same order.
    if (list != nullptr)
        TLIBCSzListSort(list, TLIB_LIST_SORT_BYTE);
    return list;
}

std::vector<std::string> SortedVector(const Data &d, size_t n, size_t room)
{
    std::vector<std::string> v;
    v.reserve(n + room);
    v.assign(d.items.begin(), d.items.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(v.begin(), v.end());
    return v;
}

void PushTarv(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    for (auto _ : state) {
        // Starts with no size asked for, so whatever growth the pushes need is timed, as it is for
        // the unreserved vector in PushBase.
        TLIBSZLIST *list = TLIBCSzListAlloc(0);
        for (size_t i = 0; list != nullptr && i < n; ++i) {
            if (TLIBCSzListPush(&list, d.items[i].c_str()) < 0) {
                state.SkipWithError("TLIBCSzListPush failed");
                break;
            }
        }
        benchmark::DoNotOptimize(list);
        TLIBCSzListFree(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PushBase(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    for (auto _ : state) {
        std::vector<std::string> v;
        for (size_t i = 0; i < n; ++i)
            v.push_back(d.items[i]);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InsertTarv(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    // Uses the same per-item sum as SortedList, here over the batch, so that the inserts fit in
    // the block without growing it.
    int64_t room = 0;
    for (size_t i = n; i < n + kBatch; ++i)
        room += static_cast<int64_t>(d.items[i].size()) + 1 + 4;
    ListPtr sorted(SortedList(d, n, room));
    if (!sorted) {
        state.SkipWithError("building the sorted list failed");
        return;
    }
    // The size of the whole block, spare room included. Each iteration copies this many bytes, so
    // it starts from the same n items with the same room.
    const size_t cb = static_cast<size_t>(sorted->cbTotal);
    for (auto _ : state) {
        state.PauseTiming();
        // The block holds offsets only, so a byte copy is a valid list.
        auto *list = static_cast<TLIBSZLIST *>(malloc(cb));
        memcpy(list, sorted.get(), cb);
        state.ResumeTiming();
        for (size_t i = n; i < n + kBatch; ++i)
            benchmark::DoNotOptimize(TLIBCSzListInsert(&list, 0, d.items[i].c_str()));
        state.PauseTiming();
        // A changed total means the block was resized during the inserts, so the time would
        // include work the vector side is spared.
        if (static_cast<size_t>(list->cbTotal) != cb)
            state.SkipWithError("the list grew while timed");
        TLIBCSzListFree(list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}

void InsertBase(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::vector<std::string> sorted = SortedVector(d, n, 0);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v;
        v.reserve(n + kBatch);
        v = sorted;
        // Copy assignment need not keep the earlier capacity, so the room is asked for again; this
        // does nothing when it is still there.
        v.reserve(n + kBatch);
        state.ResumeTiming();
        for (size_t i = n; i < n + kBatch; ++i)
            v.insert(std::lower_bound(v.begin(), v.end(), d.items[i]), d.items[i]);
        // The strings are released while the clock is stopped. The destructor of v runs after
        // timing resumes and then has next to nothing left to free.
        state.PauseTiming();
        v.clear();
        v.shrink_to_fit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBatch));
}

void FindTarv(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    ListPtr list(SortedList(d, n, 0));
    if (!list) {
        state.SkipWithError("building the sorted list failed");
        return;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        // Adding up the results gives every call a visible use, so none can be dropped as dead
        // code.
        for (uint32_t i : d.order)
            sum += TLIBCSzListFind(list.get(), d.items[i].c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FindBase(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::vector<std::string> v = SortedVector(d, n, 0);
    for (auto _ : state) {
        int64_t sum = 0;
        for (uint32_t i : d.order) {
            // lower_bound gives the first element not less than the item, which may be the end or
            // a different string. Hence the end test comes before the comparison, and a miss
            // counts as -1.
            const auto it = std::lower_bound(v.begin(), v.end(), d.items[i]);
            sum += it != v.end() && *it == d.items[i] ? it - v.begin() : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Size(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// Initialising this constant runs the lambda before main starts, so the pairs are registered by
// the time the benchmarks run.
const bool registered = [] {
    tarvbench::Pair("list_push", 0, PushTarv, PushBase, Size);
    tarvbench::Pair("list_sorted_insert", 0, InsertTarv, InsertBase, Size);
    tarvbench::Pair("list_sorted_find", 2.0, FindTarv, FindBase, Size);
    return true;
}();

}  // namespace

TARV_BENCH_MAIN()
