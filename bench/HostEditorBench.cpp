// The built plug-in's editor as a host shows it, through JUCE's own plug-in hosting (needs a
// display and the built VST3 and LV2 bundles): the time from the host's editor request to the
// first frame the plug-in paints with its skin, in a window on the desktop. The instance is
// made and prepared first (not timed), as a host has it when the user opens its window; with
// the VST3, JUCE's hosting makes the plug-in's view (and so its GUI) when asked whether the
// plug-in has an editor, so that question is timed as part of the open.
// Goal on the development machine: the LV2's first show < 300 ms.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "host/HostLoading.h"


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;
using Count = int (*)();

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// A function the built module of this format exports (the host has already loaded it).
Count findExport (const juce::String& formatName, const char* name)
{
    return reinterpret_cast<Count> (host_test::findBuiltExport (formatName, name));
}

void drainMessages (int quietRounds = 3)
{
    for (int quiet = 0, guard = 0; quiet < quietRounds && guard < 10000; ++guard)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            quiet = 0;
        else
        {
            ++quiet;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
}

struct HostResults
{
    double firstShowMs[2] { -1.0, -1.0 }, meanShowMs[2] { -1.0, -1.0 };
    bool skipped = false;
} hostResults;

void measureFirstShow (benchmark::State& state, const char* formatName, int slot)
{
    if (! haveDisplay())
    {
        hostResults.skipped = true;
        state.SkipWithError ("the host editor benchmarks need a display (run under Xvfb)");
        return;
    }

    double total = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::PluginDescription description;
        juce::String error;
        auto plugin = host_test::loadBuiltPlugin (formatName, description, error, {}, 48000.0, 512);

        if (plugin == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        plugin->prepareToPlay (48000.0, 512);
        const auto framesPainted = findExport (formatName, "brumveltSkinFramesPainted");

        if (framesPainted == nullptr)
        {
            state.SkipWithError ("the module exports no frame count");
            return;
        }

        drainMessages();
        const int framesBefore = framesPainted();
        state.ResumeTiming();

        const auto start = Clock::now();
        const bool hasEditor = plugin->hasEditor();
        std::unique_ptr<juce::AudioProcessorEditor> editor (hasEditor ? plugin->createEditorIfNeeded() : nullptr);
        std::unique_ptr<host_test::HostWindow> window;

        if (editor != nullptr)
            window = std::make_unique<host_test::HostWindow> (*editor);

        const auto end = start + std::chrono::seconds (20);
        bool painted = false;

        while (editor != nullptr && ! (painted = framesPainted() > framesBefore) && Clock::now() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::microseconds (200));

        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

        state.PauseTiming();
        window.reset();
        drainMessages();
        editor.reset();
        drainMessages();
        plugin->releaseResources();
        plugin.reset();
        drainMessages();
        state.ResumeTiming();

        if (! painted)
        {
            state.SkipWithError ("the plug-in's editor painted no frame");
            return;
        }

        state.SetIterationTime (ms * 1e-3);

        if (runs == 0)
            hostResults.firstShowMs[slot] = ms;

        total += ms;
        ++runs;
    }

    hostResults.meanShowMs[slot] = total / runs;
    state.counters["first_ms"] = hostResults.firstShowMs[slot];
    state.counters["mean_ms"] = hostResults.meanShowMs[slot];
}

// A fresh instance each time (its first show), in one process: the module stays loaded.
void BM_HostEditorFirstShowLv2 (benchmark::State& state) { measureFirstShow (state, "LV2", 0); }
void BM_HostEditorFirstShowVst3 (benchmark::State& state) { measureFirstShow (state, "VST3", 1); }
BENCHMARK (BM_HostEditorFirstShowLv2)->Iterations (5)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (BM_HostEditorFirstShowVst3)->Iterations (5)->Unit (benchmark::kMillisecond)->UseManualTime();

void printHostTable()
{
    if (hostResults.skipped || (hostResults.firstShowMs[0] < 0.0 && hostResults.firstShowMs[1] < 0.0))
        return;

    std::printf ("\nPlug-in editor through JUCE's hosting (Xvfb window, factory skin \"Default\"):\n");
    const char* names[] = { "LV2", "VST3" };

    for (int i = 0; i < 2; ++i)
    {
        if (hostResults.firstShowMs[i] < 0.0)
            continue;

        const auto what = juce::String (names[i]) + " first show, first instance";
        if (i == 0)
            std::printf ("  %-44s %9.2f ms   (goal < 300) %s\n", what.toRawUTF8(), hostResults.firstShowMs[i],
                         hostResults.firstShowMs[i] < 300.0 ? "met" : "MISSED");
        else
            std::printf ("  %-44s %9.2f ms\n", what.toRawUTF8(), hostResults.firstShowMs[i]);
        std::printf ("  %-44s %9.2f ms\n", (juce::String (names[i]) + " first show, mean of 5 instances").toRawUTF8(),
                     hostResults.meanShowMs[i]);
    }
}

const int printHostAtExit = std::atexit (printHostTable);
} // namespace
