// How fast the game's random numbers come.
#include "framework/core/RandomGenerator.h"

#include <benchmark/benchmark.h>

static void RandomIntDraws(benchmark::State& state)
{
    RandomGenerator generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Next());
}
BENCHMARK(RandomIntDraws);
