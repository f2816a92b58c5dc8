#include <benchmark/benchmark.h>
#include "frame/DrumMachine.h"

// Placeholder until the engine renders: measures the vocabulary lookups the GUI does per frame.
static void BM_InstrumentCodeLookup (benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < 7; ++i)
            benchmark::DoNotOptimize (DrumMachine::getInstrumentIndexFromCode (DrumMachine::getInstrumentCode (i)));
}
BENCHMARK (BM_InstrumentCodeLookup);

BENCHMARK_MAIN();
