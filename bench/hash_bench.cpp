// String hash set and get against std::unordered_map<std::string, std::string>.
//
// Two kinds of keys: random letters and digits (8 to 24 bytes), and numbered keys
// ("key" and a number, as generated names are), which the hash's summed-word hash spreads
// far less evenly. Set builds the table from empty with n pairs; get looks every key up once
// in a shuffled order in a table built beforehand. Numbered keys at 1M take the library
// minutes per run; they run only with TARV_BENCH_FULL=1 (bench/run.sh --full), once.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "tarv/hash.h"

namespace {

enum class Shape { Random, Numbered };

struct Data {
    std::vector<std::string> keys, values;
    std::vector<uint32_t> order;
};

const Data &DataFor(size_t n, Shape shape)
{
    static std::map<std::pair<size_t, Shape>, std::unique_ptr<Data>> cache;
    auto &slot = cache[{n, shape}];
    if (!slot) {
        slot = std::make_unique<Data>();
        slot->keys = shape == Shape::Random ? tarvbench::RandomKeys(n, 8, 24) : tarvbench::Keys(n, "key");
        slot->values.reserve(n);
        for (size_t i = 0; i < n; ++i)
            slot->values.push_back("value-" + std::to_string(i * 7919 % 1000003));
        slot->order = tarvbench::Shuffled(n);
    }
    return *slot;
}

struct HashFree {
    void operator()(TLIBSZHASH *h) const { TLIBCSzHashFree(h); }
};
using HashPtr = std::unique_ptr<TLIBSZHASH, HashFree>;
using StdMap = std::unordered_map<std::string, std::string>;

// Fills a fresh hash; nullptr when a set fails.
TLIBSZHASH *BuildHash(const Data &d)
{
    TLIBSZHASH *h = TLIBCSzHashAlloc(0);
    for (size_t i = 0; h != nullptr && i < d.keys.size(); ++i) {
        if (TLIBCSzHashSetValue(&h, d.keys[i].c_str(), d.values[i].c_str()) < 0) {
            TLIBCSzHashFree(h);
            return nullptr;
        }
    }
    return h;
}

template <Shape S>
void SetTarv(benchmark::State &state)
{
    const Data &d = DataFor(static_cast<size_t>(state.range(0)), S);
    for (auto _ : state) {
        TLIBSZHASH *h = BuildHash(d);
        if (h == nullptr) {
            state.SkipWithError("TLIBCSzHashSetValue failed");
            break;
        }
        benchmark::DoNotOptimize(h);
        TLIBCSzHashFree(h);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <Shape S>
void SetBase(benchmark::State &state)
{
    const Data &d = DataFor(static_cast<size_t>(state.range(0)), S);
    for (auto _ : state) {
        StdMap m;
        for (size_t i = 0; i < d.keys.size(); ++i)
            m[d.keys[i]] = d.values[i];
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <Shape S>
void GetTarv(benchmark::State &state)
{
    const Data &d = DataFor(static_cast<size_t>(state.range(0)), S);
    HashPtr h(BuildHash(d));
    if (!h) {
        state.SkipWithError("TLIBCSzHashSetValue failed");
        return;
    }
    for (auto _ : state) {
        size_t sum = 0;
        for (uint32_t i : d.order) {
            const char *v = TLIBCSzHashGetValue(h.get(), d.keys[i].c_str());
            sum += static_cast<unsigned char>(v[6]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <Shape S>
void GetBase(benchmark::State &state)
{
    const Data &d = DataFor(static_cast<size_t>(state.range(0)), S);
    StdMap m;
    for (size_t i = 0; i < d.keys.size(); ++i)
        m[d.keys[i]] = d.values[i];
    for (auto _ : state) {
        size_t sum = 0;
        for (uint32_t i : d.order)
            sum += static_cast<unsigned char>(m.find(d.keys[i])->second[6]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

void SmallSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// Minutes per run for the library side: measured once.
void Million(benchmark::internal::Benchmark *b)
{
    b->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(1)->Repetitions(1);
}

const bool registered = [] {
    tarvbench::Pair("hash_set", 2.0, SetTarv<Shape::Random>, SetBase<Shape::Random>, Sizes);
    tarvbench::Pair("hash_get", 2.0, GetTarv<Shape::Random>, GetBase<Shape::Random>, Sizes);
    tarvbench::Pair("hash_set_numbered", 2.0, SetTarv<Shape::Numbered>, SetBase<Shape::Numbered>, SmallSizes);
    tarvbench::Pair("hash_get_numbered", 2.0, GetTarv<Shape::Numbered>, GetBase<Shape::Numbered>, SmallSizes);
    if (tarvbench::Full()) {
        tarvbench::Pair("hash_set_numbered", 2.0, SetTarv<Shape::Numbered>, SetBase<Shape::Numbered>, Million);
        tarvbench::Pair("hash_get_numbered", 2.0, GetTarv<Shape::Numbered>, GetBase<Shape::Numbered>, Million);
    }
    return true;
}();

}  // namespace

TARV_BENCH_MAIN()
