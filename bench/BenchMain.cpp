// Render benchmark: the product core with the real parameter table, headless.
//
// Scenarios: idle (default kit, no notes), one voice, a busy 16th-note pattern on all seven
// voices of a typical kit, the worst case (every strip band and compressor, all ten effects,
// master compressor, limiter and soft clip, triggers on) and the worst-case setup after its
// last tail has died away. Each runs at 44.1, 48 and 96 kHz, blocks of 64 and 512 samples,
// at "Draft" and "Ultra". Bursts are split at the notes, as the engine does.
// Also: prepare time at 192 kHz and the heap the core holds at 48 and 192 kHz, and at rates
// one hertz off 44.1 and 768 kHz against those rates.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "ReferenceScene.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

//==============================================================================
// Heap accounting: every allocation of the program goes through these.
namespace heap
{
std::atomic<long long> liveBytes { 0 };
std::atomic<long long> allocations { 0 };
}

void* operator new (std::size_t size)
{
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    heap::liveBytes += (long long) malloc_usable_size (p);
    ++heap::allocations;
    return p;
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return operator new (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return operator new (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept
{
    if (p == nullptr)
        return;
    heap::liveBytes -= (long long) malloc_usable_size (p);
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

//==============================================================================
namespace
{
using namespace reference_scene;
using Clock = std::chrono::steady_clock;

enum Scenario { Idle, OneVoice, Busy, Worst, WorstSettled, numScenarios };
const char* const scenarioNames[numScenarios] { "idle", "one voice", "busy 16ths", "worst case", "worst, tails over" };
const char* const qualityNames[4] { "Draft", "Normal", "High", "Ultra" };

struct Row
{
    int scenario, rate, block, quality;
    double rtf, nsPerSample, p99us, maxUs, budgetUs;
    long long audioThreadAllocations;
};
std::map<std::string, Row> rows;
std::vector<std::string> rowOrder;

// Seconds of audio per run; BRUMVELT_BENCH_SECONDS shortens runs under a profiler.
double secondsRendered = 6.0;

void BM_Render (benchmark::State& state)
{
    const auto scenario = (Scenario) state.range (0);
    const int rate = (int) state.range (1);
    const int block = (int) state.range (2);
    const int quality = (int) state.range (3);
    const Setup setup = scenario == Busy ? Setup::Typical
                      : scenario == Worst || scenario == WorstSettled ? Setup::WorstCase
                                                                      : Setup::Idle;
    Rig rig (rate, block, quality, setup);
    auto& core = rig.getCore();
    const reference_scene::Pattern pattern (rate);
    Lcg rng (7);

    if (scenario == WorstSettled)
    {
        // One hit everywhere, then render until every tail is over: voices, triggers and
        // the effects' tail flags (the delay holds its flag 10 s after its last audible
        // output, so a fixed 12 s was not enough), at most a minute.
        for (int k = 0; k < numInstruments; ++k)
            core.triggerInstrument (k, 1.0);
        auto sounding = [&core]
        {
            for (int k = 0; k < numInstruments; ++k)
                if (auto* inst = core.getInstrument (k); inst != nullptr && inst->active)
                    return true;
            for (int t = 0; t < numTriggers; ++t)
                if (core.getTrigger (t).active)
                    return true;
            for (int t = 0; t < numInsertEffects; ++t)
                if (auto* e = core.getInsertEffect (t); e != nullptr && e->hasTail())
                    return true;
            return false;
        };
        for (long done = 0; done < 60L * rate && (done < 12L * rate || sounding()); done += block)
            core.process (block, false);
    }

    long sample = 0, nextStep = 0;
    int stepIndex = 0;
    const bool plays = scenario == OneVoice || scenario == Busy || scenario == Worst;

    // One untimed second first: parameter glides settle as after a preset load.
    auto renderBlock = [&]
    {
        for (int done = 0; done < block;)
        {
            if (plays && sample + done == nextStep)
            {
                if (scenario == OneVoice)
                {
                    if (stepIndex % 4 == 0)
                        core.triggerInstrument (SD, 0.5 + 0.5 * rng.unit());
                }
                else
                    reference_scene::Pattern::step (stepIndex, rng, [&core] (int k, double v) { core.triggerInstrument (k, v); });
                nextStep = (long) std::llround (++stepIndex * pattern.samplesPerStep);
            }
            int n = block - done;
            if (plays)
                n = (int) std::min<long> (n, nextStep - (sample + done));
            core.process (n, false);
            done += n;
        }
        sample += block;
    };
    for (long b = 0; b < rate / block; ++b)
        renderBlock();

    const long blocksPerRun = (long) (secondsRendered * rate / block);
    std::vector<double> blockNs;
    blockNs.reserve ((size_t) blocksPerRun);
    long long allocationsWhileRendering = 0;

    for (auto _ : state)
    {
        blockNs.clear();
        const long long allocationsBefore = heap::allocations.load();
        for (long b = 0; b < blocksPerRun; ++b)
        {
            const auto start = Clock::now();
            renderBlock();
            const auto end = Clock::now();
            blockNs.push_back ((double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count());
            benchmark::DoNotOptimize (core.getMasterBuffer().getReadPointer (0)[0]);
        }
        allocationsWhileRendering += heap::allocations.load() - allocationsBefore;
    }

    double total = 0.0;
    for (double t : blockNs)
        total += t;
    std::vector<double> sorted (blockNs);
    std::sort (sorted.begin(), sorted.end());
    const double p99 = sorted[(size_t) std::min<double> ((double) sorted.size() - 1, std::ceil (0.99 * (double) sorted.size()) - 1)];
    const double samples = (double) blocksPerRun * block;
    Row row { scenario, rate, block, quality,
              (samples / rate) / (total * 1e-9), total / samples, p99 * 1e-3, sorted.back() * 1e-3,
              1e6 * block / rate, allocationsWhileRendering };

    state.counters["RTF"] = row.rtf;
    state.counters["ns/sample"] = row.nsPerSample;
    state.counters["p99_us"] = row.p99us;
    state.counters["max_us"] = row.maxUs;
    state.counters["allocs"] = (double) row.audioThreadAllocations;
    state.SetLabel (std::string (scenarioNames[scenario]) + " " + qualityNames[quality]);

    const std::string key = std::to_string (scenario) + "/" + std::to_string (rate) + "/" + std::to_string (block) + "/" + std::to_string (quality);
    if (rows.count (key) == 0)
        rowOrder.push_back (key);
    rows[key] = row;
}

void renderArguments (benchmark::internal::Benchmark* b)
{
    for (int s = 0; s < numScenarios; ++s)
        for (int rate : { 44100, 48000, 96000 })
            for (int block : { 64, 512 })
                if (s != WorstSettled || rate == 48000)
                    for (int quality : { 0, 3 })
                        b->Args ({ s, rate, block, quality });
}
BENCHMARK (BM_Render)->Apply (renderArguments)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

double prepareMs = 0.0;
void BM_Prepare192k (benchmark::State& state)
{
    SampleRateConstants constants (48000.0);
    BrumveltCore core (constants);
    core.setBlockSize (512);
    core.prepare (true, true);
    double totalNs = 0.0;
    long runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        constants.setSampleRate (48000.0);
        core.prepare (true, false);
        state.ResumeTiming();
        const auto start = Clock::now();
        constants.setSampleRate (192000.0);
        core.prepare (true, false);
        totalNs += (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        ++runs;
    }
    prepareMs = totalNs / (double) runs * 1e-6;
    state.counters["prepare_ms"] = prepareMs;
}
BENCHMARK (BM_Prepare192k)->Unit (benchmark::kMillisecond);

// Heap held by one core (constructed, given the block size and prepared) at a rate.
long long coreHeapBytes (double rate)
{
    const long long before = heap::liveBytes.load();
    auto constants = std::make_unique<SampleRateConstants> (rate);
    auto core = std::make_unique<BrumveltCore> (*constants);
    core->setBlockSize (512);
    core->prepare (true, true);
    return heap::liveBytes.load() - before;
}

// Nanoseconds per step of a loop bound by arithmetic throughput alone. On a shared virtual
// machine another tenant on the same physical core slows this loop and the renders alike,
// so a figure above its quiet value marks a run whose loads read high.
double coreCheckNs()
{
    constexpr int chains = 32;
    constexpr long steps = 20'000'000;
    double x[chains];
    for (int k = 0; k < chains; ++k)
        x[k] = 1.0 + 1e-3 * k;
    const auto start = Clock::now();
    for (long i = 0; i < steps; ++i)
    {
        for (double& v : x)
            v = v * 0.9999999 + 1e-9;
        benchmark::ClobberMemory();
    }
    const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
    benchmark::DoNotOptimize (x);
    return ns / (double) steps;
}
double coreCheckBefore = 0.0;

void printTable()
{
    std::printf ("\n%-18s %7s %6s %-6s %9s %7s %10s %9s %9s %9s\n", "scenario", "rate", "block", "qual.", "RTF",
                 "% core", "ns/sample", "p99 us", "max us", "block us");
    for (const auto& key : rowOrder)
    {
        const auto& r = rows[key];
        std::printf ("%-18s %7d %6d %-6s %9.1f %7.3f %10.2f %9.2f %9.2f %9.1f%s\n", scenarioNames[r.scenario], r.rate,
                     r.block, qualityNames[r.quality], r.rtf, 100.0 / r.rtf, r.nsPerSample, r.p99us, r.maxUs, r.budgetUs,
                     r.audioThreadAllocations > 0 ? "  ALLOCATES" : "");
    }
    auto find = [] (int s, int rate, int block, int q) -> const Row*
    {
        for (auto& [k, r] : rows)
            if (r.scenario == s && r.rate == rate && r.block == block && r.quality == q)
                return &r;
        return nullptr;
    };
    auto load = [&] (int s, int block, int q) { auto* r = find (s, 48000, block, q); return r != nullptr ? 100.0 / r->rtf : -1.0; };
    std::printf ("\nGoals at 48 kHz, 512-sample blocks (Ultra unless said):\n");
    auto goal = [] (const char* what, double value, double limit, const char* unit)
    {
        if (value < 0.0)
            return;
        std::printf ("  %-40s %9.3f %-3s (goal < %g) %s\n", what, value, unit, limit, value < limit ? "met" : "MISSED");
    };
    goal ("worst case", load (Worst, 512, 3), 5.0, "%");
    goal ("busy pattern, typical kit", load (Busy, 512, 3), 1.0, "%");
    goal ("idle", load (Idle, 512, 3), 0.2, "%");
    goal ("worst-case setup after its tails", load (WorstSettled, 512, 3), 0.2, "%");
    if (load (Worst, 512, 0) > 0.0)
        goal ("Ultra / Draft, worst case", load (Worst, 512, 3) / load (Worst, 512, 0), 1.3, "x");
    if (load (Worst, 512, 3) > 0.0)
        goal ("64 / 512-sample blocks, worst case", load (Worst, 64, 3) / load (Worst, 512, 3), 1.3, "x");
    if (load (Busy, 512, 3) > 0.0)
        goal ("64 / 512-sample blocks, busy pattern", load (Busy, 64, 3) / load (Busy, 512, 3), 1.3, "x");
    if (prepareMs > 0.0)
        std::printf ("  %-40s %9.3f ms\n", "prepare at 192 kHz", prepareMs);
    const double mb48 = (double) coreHeapBytes (48000.0) / (1024.0 * 1024.0);
    const double mb192 = (double) coreHeapBytes (192000.0) / (1024.0 * 1024.0);
    goal ("heap held by the core at 48 kHz", mb48, 60.0, "MiB");
    std::printf ("  %-40s %9.3f MiB\n", "heap held by the core at 192 kHz", mb192);
    // A rate one hertz off a common one costs what the common one costs (the resamplers'
    // tables follow the rates, not their common divisor), and so does preparing it.
    const double mb44100 = (double) coreHeapBytes (44100.0) / (1024.0 * 1024.0);
    const double mb44101 = (double) coreHeapBytes (44101.0) / (1024.0 * 1024.0);
    goal ("heap at 44101 Hz over 44100 Hz", mb44101 - mb44100, 8.0, "MiB");
    const auto timedHeap = [] (double rate, double& ms)
    {
        const auto start = Clock::now();
        const double mb = (double) coreHeapBytes (rate) / (1024.0 * 1024.0);
        ms = (double) std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count() * 1e-3;
        return mb;
    };
    double ms768 = 0.0, msOdd = 0.0;
    const double mb768 = timedHeap (768000.0, ms768);
    const double mbOdd = timedHeap (767999.0, msOdd);
    goal ("heap at 767999 Hz over 768000 Hz", mbOdd - mb768, 8.0, "MiB");
    goal ("building a core at 767999 / 768000 Hz", msOdd / ms768, 1.5, "x");
    std::printf ("  %-40s %6.2f / %.2f ns per step (equal on a core no other load shares)\n",
                 "core check before / after", coreCheckBefore, coreCheckNs());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (const char* s = std::getenv ("BRUMVELT_BENCH_SECONDS"); s != nullptr && std::atof (s) > 0.0)
        secondsRendered = std::atof (s);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    coreCheckBefore = coreCheckNs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
