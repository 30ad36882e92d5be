// The one entry point of kalvora_bench; every other bench/*.cpp only
// registers its benchmarks. bench_home.cpp points HOME at a private
// temporary folder before main runs.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
