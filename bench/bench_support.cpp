/*
 * Times a library function against a plain baseline with Google Benchmark and prints how the two
 * compare. Pair stores the target and registers both sides, which has to happen before Main runs
 * them. Main passes a RatioReporter to the run; it collects the times of each side as results
 * arrive and divides them at the end, looking up targets in the list Pair filled. The data
 * generators all draw on Mix, so equal seeds give equal data.
 */
#include "bench_support.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <unordered_set>

namespace tarvbench {

namespace {

struct PairInfo {
    std::string family;
    double target;
};

// A function-local static is built on first use. Pair is called from static initializers in other
// source files, which may run before this file's own globals are constructed.
std::vector<PairInfo> &Pairs()
{
    static std::vector<PairInfo> pairs;
    return pairs;
}

class Scratch {
public:
    Scratch()
    {
        const char *tmp = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so tmpl holds the
        // real name afterwards.
        std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarv-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror(tmpl.c_str());
            exit(1);
        }
        path_ = tmpl;
    }
    ~Scratch()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

std::unique_ptr<Scratch> g_scratch;

struct Measured {
    double seconds = 0;
    bool median = false;
};

// The console output as usual, and the times of the pairs kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A failed run has no usable time; leaving it out also leaves its pair without a ratio
            // line.
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            const std::string side = name.substr(slash + 1);
            if (side != "tarv" && side != "base")
                continue;
            const bool median = run.run_type == Run::RT_Aggregate;
            if (median && run.aggregate_name != "median")
                continue;
            // "bdb_set/tarv" with argument 100000 becomes key "bdb_set/100000" and side "tarv", so
            // both sides meet under one key.
            std::string key = name.substr(0, slash);
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            Measured &m = (side == "tarv" ? tarv_ : base_)[key];
            // Once a median is stored, no single run may replace it; without repetitions the last
            // single run stands.
            if (m.median && !median)
                continue;
            // The adjusted time is in the run's own unit: 250 ms divided by 1000 gives 0.25
            // seconds.
            m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m.median = median;
            if (side == "tarv" && std::find(order_.begin(), order_.end(), key) == order_.end())
                order_.push_back(key);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (order_.empty())
            return;
        std::ostream &out = GetOutputStream();
        out << "\nratio  <pair>  <library/baseline>  <target>  <verdict>   (real time"
            << (tarv_.begin()->second.median ? ", medians" : "") << ")\n";
        for (const std::string &key : order_) {
            const auto b = base_.find(key);
            // A command-line filter can select one side alone; such a key gets no line, and a zero
            // time is never divided by.
            if (b == base_.end() || b->second.seconds <= 0)
                continue;
            const double ratio = tarv_[key].seconds / b->second.seconds;
            double target = 0;
            for (const PairInfo &p : Pairs())
                if (key.compare(0, p.family.size() + 1, p.family + "/") == 0 || key == p.family)
                    target = p.target;
            char line[256];
            if (target > 0) {
                const bool ok = ratio <= target;
                snprintf(line, sizeof line, "ratio  %-28s %6.2f  <=%.2f  %s", key.c_str(), ratio, target,
                         ok ? "met" : "MISSED");
                out << line;
                if (!ok) {
                    // A ratio of 1.56 against a target of 1.30 prints "by 20%".
                    snprintf(line, sizeof line, " by %.0f%%", (ratio / target - 1) * 100);
                    out << line;
                }
            } else {
                snprintf(line, sizeof line, "ratio  %-28s %6.2f  -      no target", key.c_str(), ratio);
                out << line;
            }
            out << "\n";
        }
    }

private:
    std::map<std::string, Measured> tarv_, base_;
    std::vector<std::string> order_;
};

uint64_t Mix(uint64_t &state)
{
    // splitmix64: the same sequence on every machine.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void Pair(const std::string &family, double target, BenchFn tarv, BenchFn base,
          const std::function<void(benchmark::internal::Benchmark *)> &configure)
{
    Pairs().push_back({family, target});
    configure(benchmark::RegisterBenchmark((family + "/tarv").c_str(), tarv));
    configure(benchmark::RegisterBenchmark((family + "/base").c_str(), base));
}

bool Full()
{
    const char *full = getenv("TARV_BENCH_FULL");
    return full != nullptr && std::string(full) == "1";
}

const std::string &ScratchDir()
{
    if (!g_scratch)
        g_scratch = std::make_unique<Scratch>();
    return g_scratch->Path();
}

std::vector<uint32_t> Shuffled(size_t n, uint64_t seed)
{
    std::vector<uint32_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint32_t>(i);
    uint64_t state = seed;
    // Fisher-Yates from the end: position i - 1 swaps with one of 0 to i - 1, so each index stays
    // present exactly once. With n of 0 or 1 nothing is swapped.
    for (size_t i = n; i > 1; --i)
        std::swap(v[i - 1], v[Mix(state) % i]);
    return v;
}

std::vector<std::string> Keys(size_t n, const std::string &prefix, uint64_t seed)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (uint32_t i : Shuffled(n, seed))
        keys.push_back(prefix + std::to_string(i));
    return keys;
}

// Draws until n distinct keys are found, so the lengths must allow that many: one-character keys
// give only 63. minLen must not exceed maxLen, or the unsigned range wraps.
std::vector<std::string> RandomKeys(size_t n, size_t minLen, size_t maxLen, uint64_t seed)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    uint64_t state = seed;
    std::unordered_set<std::string> seen;
    std::vector<std::string> keys;
    keys.reserve(n);
    while (keys.size() < n) {
        std::string k(minLen + Mix(state) % (maxLen - minLen + 1), ' ');
        for (char &c : k)
            c = kChars[Mix(state) % (sizeof kChars - 1)];
        if (seen.insert(k).second)
            keys.push_back(std::move(k));
    }
    return keys;
}

int Main(int argc, char **argv)
{
    // Freed memory stays in the process for the next iteration. Both sides of a pair then
    // run on a warm heap instead of paying for fresh pages each time, which virtual machines
    // charge tens of microseconds apiece for, and which says nothing about either side.
    mallopt(M_MMAP_MAX, 0);
    // Keeps free from returning the top of the heap. The M_MMAP_MAX setting is needed as well,
    // since separately mapped blocks are unmapped on free whatever this threshold is.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Removes the scratch directory once no benchmark can use it. A missed target shows only in
    // the output, not in the exit status.
    g_scratch.reset();
    return 0;
}

}  // namespace tarvbench
