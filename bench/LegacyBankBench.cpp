// Legacy pattern bank benchmark: a ".bvptrb" bank whose patterns all have the same name, as
// a careless or hostile bank has. Measured: reading and listing the bank (what happens at
// every opening of the pattern browser while it lies in the Legacy folder), names made unique.
// Goal on the development machine: 3,000 patterns < 100 ms, and growing linearly.
#include <benchmark/benchmark.h>

#include "content/PatternSources.h"

namespace
{
juce::File writeBank (int count)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("brumvelt-legacy-bench", ".bvptrb", false);
    juce::MemoryOutputStream text;
    text << "<Bank>";

    for (int i = 0; i < count; ++i)
        text << "<Pattern name=\"Kick\" length=\"16\"/>";

    text << "</Bank>";
    file.replaceWithData (text.getData(), text.getDataSize());
    return file;
}
} // namespace

static void LegacyBankOfSameNamedPatterns (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto file = writeBank (count);

    for (auto _ : state)
    {
        LegacyPresetBankVer1_6 bank (nullptr, nullptr, file);
        benchmark::DoNotOptimize (bank.getItemNames().size());
    }

    state.SetComplexityN (count);
    file.deleteFile();
}

BENCHMARK (LegacyBankOfSameNamedPatterns)->Arg (1000)->Arg (3000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
