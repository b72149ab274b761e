// What every benchmark program of the library shares: pairs of a library benchmark and
// its plain baseline, the report of their ratios, scratch directories and test data.
//
// A pair "family" registers "family/tarv" (the library) and "family/base" (the same work
// done plainly) with the same arguments. After the runs, each program prints one line per
// pair and argument: the library's time divided by the baseline's (median real time when
// repeated), and the target it is held to.
#ifndef TARV_BENCH_SUPPORT_H
#define TARV_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvbench {

using BenchFn = void (*)(benchmark::State &);

// Registers the pair; configure is applied to both (arguments, unit, iterations ...).
// target <= 0 means the ratio is reported without a target.
void Pair(const std::string &family, double target, BenchFn tarv, BenchFn base,
          const std::function<void(benchmark::internal::Benchmark *)> &configure);

// Runs the registered benchmarks as the command line selects and prints the ratios.
int Main(int argc, char **argv);

// True when TARV_BENCH_FULL is set to 1: also run the pairs that take minutes.
bool Full();

// A fresh directory (mkdtemp under $TMPDIR, else /tmp) removed with all it holds when the
// program ends.
const std::string &ScratchDir();

// n distinct keys "<prefix><number>" in a fixed pseudo-random order.
std::vector<std::string> Keys(size_t n, const std::string &prefix, uint64_t seed = 1);

// n distinct keys of random letters and digits, minLen to maxLen bytes long.
std::vector<std::string> RandomKeys(size_t n, size_t minLen, size_t maxLen, uint64_t seed = 3);

// A fixed pseudo-random permutation of 0 .. n - 1.
std::vector<uint32_t> Shuffled(size_t n, uint64_t seed = 2);

}  // namespace tarvbench

#define TARV_BENCH_MAIN()                                                                          \
    int main(int argc, char **argv) { return tarvbench::Main(argc, argv); }

#endif
