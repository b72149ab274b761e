// TLIBCBdbSet and TLIBCBdbGet on 100k keys against the raw dbopen put and get of the same
// B-tree library, with the same open information.
//
// Keys are text keys stored with their NUL ("user" and a number), values 128 bytes. Set
// fills a new database file with every key in a shuffled order and closes it (so that the
// pages reach the file); get reads every key once, in another shuffled order, from a
// database filled beforehand, each value into a fresh buffer as callers do. The files live
// in the benchmark's scratch directory ($TMPDIR, else /tmp).
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tarv/bdb.h"
#include "tarv/db1.h"

namespace {

constexpr size_t kValueSize = 128;

// keys[i] belongs to values[i], so both vectors keep the same length; order holds each index once
// and sets the sequence of the reads.
struct Data {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::vector<uint32_t> order;
};

// Builds the data for n keys on the first call and returns the same object afterwards, so both
// sides of a pair use identical bytes and its generation stays out of the timed loops. The
// reference stays valid because the map owns each Data through a pointer and never erases it.
const Data &DataFor(size_t n)
{
    static std::map<size_t, std::unique_ptr<Data>> cache;
    auto &slot = cache[n];
    if (!slot) {
        slot = std::make_unique<Data>();
        slot->keys = tarvbench::Keys(n, "user");
        for (size_t i = 0; i < n; ++i) {
            std::string v(kValueSize, '\0');
            // For i = 10 and b = 127 the sum is 310 + 889 = 1199, stored as 175.
            for (size_t b = 0; b < kValueSize; ++b)
                v[b] = static_cast<char>((i * 31 + b * 7) & 0xFF);
            slot->values.push_back(std::move(v));
        }
        // The keys already come shuffled with seed 1, so filling by index inserts them in random
        // order; seed 9 gives the reads a different one.
        slot->order = tarvbench::Shuffled(n, 9);
    }
    return *slot;
}

std::string PathOf(const char *name, size_t n)
{
    return tarvbench::ScratchDir() + "/" + name + "-" + std::to_string(n) + ".db";
}

DB *RawOpen(const std::string &path, int flags)
{
    BTREEINFO info{};
    return dbopen(path.c_str(), flags, 0644, DB_BTREE, &info);
}

bool FillTarv(const Data &d, const std::string &path)
{
    TLIBBDB *db = TLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    if (db == nullptr)
        return false;
    bool ok = true;
    // The length counts the closing NUL: "user7" goes in as 6 bytes. GetTarv must pass the same
    // length to find the key.
    for (size_t i = 0; ok && i < d.keys.size(); ++i)
        ok = TLIBCBdbSet(db, d.keys[i].c_str(), static_cast<int>(d.keys[i].size()) + 1, d.values[i].data(),
                         static_cast<int>(d.values[i].size())) == 0;
    // The close stands first in the condition, so the handle is released even after a failed set,
    // and a failed close fails the fill too.
    return TLIBCBdbClose(db) == 0 && ok;
}

bool FillRaw(const Data &d, const std::string &path)
{
    DB *db = RawOpen(path, O_RDWR | O_CREAT | O_TRUNC);
    if (db == nullptr)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i < d.keys.size(); ++i) {
        DBT k{const_cast<char *>(d.keys[i].c_str()), d.keys[i].size() + 1};
        DBT v{const_cast<char *>(d.values[i].data()), d.values[i].size()};
        ok = db->put(db, &k, &v, 0) == 0;
    }
    return db->close(db) == 0 && ok;
}

// Each timed iteration is a whole FillTarv: open with truncation, one set per key, close. Counting
// n items per iteration turns the reported rate into keys per second.
void SetTarv(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::string path = PathOf("set-tarv", n);
    for (auto _ : state) {
        if (!FillTarv(d, path)) {
            state.SkipWithError("TLIBCBdbSet failed");
            break;
        }
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetBase(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::string path = PathOf("set-base", n);
    for (auto _ : state) {
        if (!FillRaw(d, path)) {
            state.SkipWithError("put failed");
            break;
        }
    }
    unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void GetTarv(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::string path = PathOf("get-tarv", n);
    // Filling and reopening happen before the timed loop, and one read-only handle serves all
    // iterations, so only lookups are measured.
    TLIBBDB *db = FillTarv(d, path) ? TLIBCBdbOpen(path.c_str(), O_RDONLY, 0) : nullptr;
    if (db == nullptr) {
        state.SkipWithError("filling the database failed");
        return;
    }
    for (auto _ : state) {
        size_t sum = 0;
        for (uint32_t i : d.order) {
            void *value = nullptr;
            int cb = 0;
            if (TLIBCBdbGet(db, d.keys[i].c_str(), static_cast<int>(d.keys[i].size()) + 1, &value, &cb) != 0) {
                state.SkipWithError("TLIBCBdbGet failed");
                break;
            }
            // Summing the length and one byte of the value, with DoNotOptimize below, keeps the
            // compiler from dropping the reads.
            sum += static_cast<size_t>(cb) + static_cast<unsigned char *>(value)[1];
            TLIBCBdbFree(value);
        }
        benchmark::DoNotOptimize(sum);
    }
    TLIBCBdbClose(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void GetBase(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const Data &d = DataFor(n);
    const std::string path = PathOf("get-base", n);
    DB *db = FillRaw(d, path) ? RawOpen(path, O_RDONLY) : nullptr;
    if (db == nullptr) {
        state.SkipWithError("filling the database failed");
        return;
    }
    for (auto _ : state) {
        size_t sum = 0;
        for (uint32_t i : d.order) {
            DBT k{const_cast<char *>(d.keys[i].c_str()), d.keys[i].size() + 1};
            DBT v{};
            if (db->get(db, &k, &v, 0) != 0) {
                state.SkipWithError("get failed");
                break;
            }
            // v.data points into memory the database owns and is good only until the next call on
            // db, so it is read at once and not freed.
            sum += v.size + static_cast<unsigned char *>(v.data)[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    db->close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Keys(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Unit(benchmark::kMillisecond);
}

// The initializer runs before main, so both pairs are registered when tarvbench::Main starts the
// runs. A target of 1.3 allows the library 1.3 times the baseline's time.
const bool registered = [] {
    tarvbench::Pair("bdb_set", 1.3, SetTarv, SetBase, Keys);
    tarvbench::Pair("bdb_get", 1.3, GetTarv, GetBase, Keys);
    return true;
}();

}  // namespace

TARV_BENCH_MAIN()
