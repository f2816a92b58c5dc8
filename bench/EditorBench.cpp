// Drum-machine editor benchmark in a real window (needs a display, e.g. Xvfb; without one the
// editor benchmarks are skipped):
// - the first open of an instance's editor with the default skin, from the editor request (the
//   processor already made and prepared to play) until the skin is applied and the first frame
//   painted; making and preparing the processor is reported apart, as information;
// - a size change through the editor's skin sizes (1372 -> 2058 -> 1372), end to end: from the
//   size chosen as the settings menu chooses it, through the skin read and decoded at the new
//   size, its components built and bound and the window resized to the editor's final size,
//   to the first frame painted at that size;
// - the editor's CPU while the sequencer plays a busy pattern through every effect (all meters
//   moving) and while the instance is idle, with an audio thread calling processBlock in real
//   time: CPU time of the message thread over a few seconds of its message loop, as % of one core,
//   and, as information, how often the message thread woke up (its cost is mostly per wake-up,
//   and the count does not depend on what else the machine is doing);
// - the memory an open editor adds to the process (resident set before and after);
// - opening the editor of an instance whose factory scene carries 100,000 user tags, until every
//   browser is built and shows them: the longest message of the open and the peak memory it adds;
// - the longest message while hosts restore and save two instances from their own threads and
//   the user opens and closes their editors and loads scenes (see BM_RestoringHostsMessageTurns).
// Goals on the development machine: open < 300 ms, size change < 500 ms, playing < 3 % and
// idle < 0.5 % of one core, an open editor adds < 80 MB; with 100,000 user tags no message over
// 1 s and < 600 MB added; beside the restoring hosts no message over 1 s.
#include <benchmark/benchmark.h>

#include "BrumveltReadings.h"
#include "drum_editor/DrumMachineEditor.h"
#include "editor/AlertWindow.h"
#include "engine/BrumveltEngineCore.h"
#include "frame/Brumvelt.h"
#include "frame/PluginAudioProcessor.h"
#include "parameters/ParameterManager.h"
#include "sequencer/StepSequencer.h"
#include "support/NamedItems.h"
#include "support/WindowManagerAtoms.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

// Before JUCE connects to the display in main.
const bool windowManagerAtoms = (testing_support::makeWindowManagerAtoms(), true);

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

double secondsOfCpu (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Times the calling thread went to sleep and was woken again (voluntary context switches).
long wakeUpsOfThisThread()
{
    rusage usage {};
    return getrusage (RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

double residentMiB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Runs the message loop for a while, sleeping in the loop's own wait (not polling), so the
// message thread's CPU time is what the editor costs.
void runMessageLoop (double milliseconds)
{
    const auto end = Clock::now() + std::chrono::microseconds ((long long) (milliseconds * 1000.0));
    while (Clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Delivers whatever is queued without waiting.
void pumpPending (int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);
    while (Clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (500));
}


std::unique_ptr<EditorHandle> makeEditor (BasePlugin& engine)
{
    auto editor = std::make_unique<BrumveltEditor> (dynamic_cast<DrumMachine&> (engine));
    editor->setEngineReadings (std::make_unique<BrumveltReadings> (engine));
    return editor;
}

// Data folders of one run, with every factory skin size installed where an installed
// plug-in finds them; removed at the end.
struct DataFolders
{
    DataFolders()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("brumvelt-editor-bench", {}, false);
        const auto skins = root.getChildFile ("common/K48 Group/Brumvelt 2/Skins/Default");
        skins.createDirectory();
        for (auto* width : { "1029", "1372", "2058", "2744" })
            juce::File (BRUMVELT_FACTORY_SKINS_DIR).getChildFile ("Default").getChildFile (juce::String (width) + ".k48skin")
                .copyFileTo (skins.getChildFile (juce::String (width) + ".k48skin"));
        complete = skins.getChildFile ("1372.k48skin").existsAsFile() && skins.getChildFile ("2058.k48skin").existsAsFile();
    }
    ~DataFolders() { root.deleteRecursively(); }

    PluginFolders::Roots roots() const
    {
        PluginFolders::Roots r;
        r.commonApplicationData = root.getChildFile ("common");
        r.userApplicationData = root.getChildFile ("user");
        r.temporary = root.getChildFile ("temp");
        return r;
    }

    juce::File root;
    bool complete = false;
};

// One instance; the window is opened and closed by the benchmarks.
struct Instance
{
    explicit Instance (const DataFolders& folders)
    {
        setEditorFactory (makeEditor);
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, folders.roots());
    }

    ~Instance()
    {
        stopAudio();
        closeWindow();
        release();
        processor.reset();
        pumpPending (20);
    }

    BasePluginEditor* editor() { return dynamic_cast<BasePluginEditor*> (processor->getEngine().getEditor (false)); }

    // Shows the editor in a window and returns once its skin is applied and painted.
    bool openWindow()
    {
        const auto start = Clock::now();
        window.reset (processor->createEditor());
        if (window == nullptr)
            return false;
        windowMadeMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        window->setVisible (true);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        return waitForSkin (SkinKey { "Default", "1372" });
    }

    void closeWindow()
    {
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
    }

    bool waitForSkin (const SkinKey& key, int timeoutMs = 20000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            auto* e = editor();
            if (e != nullptr && e->getGuiRoot() != nullptr && ! e->isLoadingSkin() && e->getCurrentSkin() == key
                && (window == nullptr || window->getWidth() == e->getWidth()))
                break;
            if (Clock::now() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        if (window != nullptr)
            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
        return true;
    }

    // A size chosen as the settings menu chooses it (the "GUI was changed" prompt follows), up
    // to the first frame painted at the new size: the skin read and decoded, its components
    // built and bound, the window resized to the editor's final size and painted whole.
    bool changeSize (const SkinKey& key, int timeoutMs = 20000)
    {
        auto* e = editor();
        if (e == nullptr || window == nullptr)
            return false;

        e->selectSkin (key, true, false);
        const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
        auto* peer = window->getPeer();
        for (;;)
        {
            if (! e->isLoadingSkin() && e->getCurrentSkin() == key && peer != nullptr)
            {
                // Whatever the load queued (the editor's own resize, the prompt) runs first.
                for (int guard = 0; guard < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++guard)
                {
                }
                if (window->getWidth() == e->getWidth() && window->getHeight() == e->getHeight()
                    && peer->getBounds().getWidth() == window->getWidth() && peer->getBounds().getHeight() == window->getHeight())
                    break;
            }
            if (Clock::now() > end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        peer->performAnyPendingRepaintsNow();
        return true;
    }

    void set (int index, int value)
    {
        if (auto* p = processor->getEngine().getParameterManager().getParameter (index))
            p->setIntValue (value, true);
    }

    // As a host does before it asks for the editor.
    void prepare()
    {
        if (! prepared)
            processor->prepareToPlay (48000.0, blockSize);
        prepared = true;
    }

    void release()
    {
        if (prepared)
            processor->releaseResources();
        prepared = false;
    }

    // A real-time audio thread: one 512-sample block at 48 kHz every 10.7 ms.
    void startAudio()
    {
        prepare();
        running = true;
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (juce::jmax (2, processor->getTotalNumOutputChannels()), blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::nanoseconds ((long long) (1e9 * blockSize / 48000.0));
            auto next = Clock::now();
            const double cpuStart = secondsOfCpu (CLOCK_THREAD_CPUTIME_ID);
            while (running)
            {
                juce::ScopedNoDenormals noDenormals;
                buffer.clear();
                midi.clear();
                processor->processBlock (buffer, midi);
                audioCpuSeconds = secondsOfCpu (CLOCK_THREAD_CPUTIME_ID) - cpuStart;
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stopAudio()
    {
        if (! audio.joinable())
            return;
        running = false;
        audio.join();
        release();
    }

    static constexpr int blockSize = 512;
    double windowMadeMs = 0.0; // editor made, skin built and bound, window made (not shown)
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    std::thread audio;
    std::atomic<bool> running { false };
    bool prepared = false;
    std::atomic<double> audioCpuSeconds { 0.0 };
};

// Results for the table printed at exit.
struct Results
{
    double firstOpenMs = -1.0, meanOpenMs = -1.0;
    double firstProcessorMs = -1.0, firstWindowMadeMs = -1.0;
    double sizeUpMs = -1.0, sizeDownMs = -1.0, firstSizeUpMs = -1.0, firstSizeDownMs = -1.0;
    double playingMessage = -1.0, playingGui = -1.0;
    double idleMessage = -1.0, idleGui = -1.0;
    double playingWakeUps = -1.0, idleWakeUps = -1.0;
    double addedMiB = -1.0;
    bool skipped = false;
} results;

double cpuSecondsOfRun()
{
    if (const char* s = std::getenv ("BRUMVELT_BENCH_EDITOR_SECONDS"); s != nullptr && std::atof (s) > 0.0)
        return std::atof (s);
    return 5.0;
}

bool ready (benchmark::State& state, const DataFolders& folders)
{
    if (! haveDisplay())
    {
        results.skipped = true;
        state.SkipWithError ("the editor benchmarks need a display (run under Xvfb)");
        return false;
    }
    if (! folders.complete)
    {
        state.SkipWithError ("the factory skins are missing: build brumvelt_factory_skins");
        return false;
    }
    return true;
}

void BM_EditorFirstOpen (benchmark::State& state)
{
    DataFolders folders;
    if (! ready (state, folders))
        return;

    double totalMs = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        // The instance as a host has it when it asks for the editor: made and prepared (not
        // part of the open; the first is reported apart). Memory: the first open in the
        // process, read from a trimmed heap once the instance is ready (not timed).
        state.PauseTiming();
        const bool measureMemory = results.addedMiB < 0.0;
        const auto made = Clock::now();
        auto instance = std::make_unique<Instance> (folders);
        instance->prepare();
        if (results.firstProcessorMs < 0.0)
            results.firstProcessorMs = std::chrono::duration<double, std::milli> (Clock::now() - made).count();
        double before = 0.0;
        if (measureMemory)
        {
            malloc_trim (0);
            before = residentMiB();
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        const bool opened = instance->openWindow();
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        if (! opened)
        {
            state.SkipWithError ("the editor did not open with the default skin");
            return;
        }
        state.SetIterationTime (ms * 1e-3);
        if (runs == 0 && results.firstOpenMs < 0.0)
        {
            results.firstOpenMs = ms;
            results.firstWindowMadeMs = instance->windowMadeMs;
        }
        totalMs += ms;
        ++runs;

        state.PauseTiming();
        if (measureMemory)
        {
            runMessageLoop (500); // a few polls and frames, as a user sees it
            results.addedMiB = residentMiB() - before;
            state.counters["added_MiB"] = results.addedMiB;
        }
        instance.reset();
        state.ResumeTiming();
    }
    results.meanOpenMs = totalMs / runs;
    state.counters["first_ms"] = results.firstOpenMs;
    state.counters["mean_ms"] = results.meanOpenMs;
}
BENCHMARK (BM_EditorFirstOpen)->Iterations (5)->Unit (benchmark::kMillisecond)->UseManualTime();

void BM_EditorSizeChange (benchmark::State& state)
{
    DataFolders folders;
    if (! ready (state, folders))
        return;

    Instance instance (folders);
    if (! instance.openWindow())
    {
        state.SkipWithError ("the editor did not open with the default skin");
        return;
    }
    auto* editor = instance.editor();
    const SkinKey large { "Default", "2058" }, design { "Default", "1372" };

    double upMs = 0.0, downMs = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        double taken[2] {};
        for (int i = 0; i < 2; ++i)
        {
            const auto& key = i == 0 ? large : design;
            const auto start = Clock::now();
            if (! instance.changeSize (key))
            {
                state.SkipWithError ("the size change did not finish");
                return;
            }
            taken[i] = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

            // Kept, as a user answers "GUI was changed" (not timed).
            state.PauseTiming();
            if (auto* alert = editor->getSkinSizeAlert())
                editor->alertWindowResult (alert, K48::AlertWindow::okId);
            pumpPending (50);
            state.ResumeTiming();
        }
        state.SetIterationTime ((taken[0] + taken[1]) * 1e-3);
        if (runs == 0)
        {
            results.firstSizeUpMs = taken[0];
            results.firstSizeDownMs = taken[1];
        }
        upMs += taken[0];
        downMs += taken[1];
        ++runs;
    }
    results.sizeUpMs = upMs / runs;
    results.sizeDownMs = downMs / runs;
    state.counters["first_to_2058_ms"] = results.firstSizeUpMs;
    state.counters["to_2058_ms"] = results.sizeUpMs;
    state.counters["to_1372_ms"] = results.sizeDownMs;
}
BENCHMARK (BM_EditorSizeChange)->Iterations (3)->Unit (benchmark::kMillisecond)->UseManualTime();

// A 16th-note pattern on all seven voices, every insert effect and the master stage on.
void setUpPlaying (Instance& instance)
{
    auto& engine = instance.processor->getEngine();
    auto& pattern = engine.getPatternBank().pattern (0);
    pattern.setLength (16);
    const char* rows[] = { "O...o...O...o.o.", "....O.......O..o", "o.o.o.o.o.o.o.o.", "..o...o...o...o.",
                           "O.o.O.o.O.o.O.oO", "..O.......O.....", "O.......o......." };
    for (int row = 0; row < 7; ++row)
        pattern.track (row).parseSteps (rows[row]);

    for (int index : { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253, 57, 82, 102 })
        instance.set (index, 1);
    instance.set (273, 1); // "Int Seq"
    instance.set (280, 0); // Live
}

void measureCpu (benchmark::State& state, bool playing)
{
    DataFolders folders;
    if (! ready (state, folders))
        return;

    Instance instance (folders);
    if (playing)
        setUpPlaying (instance);
    if (! instance.openWindow())
    {
        state.SkipWithError ("the editor did not open with the default skin");
        return;
    }
    instance.startAudio();
    auto& sequencer = instance.processor->getEngine().getStepSequencer();
    if (playing)
    {
        sequencer.requestStartStop();
        runMessageLoop (1500); // the sequencer starts and the meters rise
        if (! sequencer.isRunning())
        {
            state.SkipWithError ("the sequencer did not start");
            return;
        }
    }
    else
        runMessageLoop (1500);

    const double seconds = cpuSecondsOfRun();
    double messageShare = 0.0, guiShare = 0.0, wakeUps = 0.0;
    for (auto _ : state)
    {
        const long wakeUps0 = wakeUpsOfThisThread();
        const double wall0 = secondsOfCpu (CLOCK_MONOTONIC);
        const double thread0 = secondsOfCpu (CLOCK_THREAD_CPUTIME_ID);
        const double process0 = secondsOfCpu (CLOCK_PROCESS_CPUTIME_ID);
        const double audio0 = instance.audioCpuSeconds.load();
        runMessageLoop (seconds * 1000.0);
        const double wall = secondsOfCpu (CLOCK_MONOTONIC) - wall0;
        messageShare = 100.0 * (secondsOfCpu (CLOCK_THREAD_CPUTIME_ID) - thread0) / wall;
        wakeUps = (double) (wakeUpsOfThisThread() - wakeUps0) / wall;
        // Everything but the audio thread: message thread, timer thread, JUCE's helpers.
        guiShare = 100.0 * ((secondsOfCpu (CLOCK_PROCESS_CPUTIME_ID) - process0) - (instance.audioCpuSeconds.load() - audio0)) / wall;
        state.SetIterationTime (wall);
    }
    if (playing && ! sequencer.isRunning())
        state.SkipWithError ("the sequencer stopped while measuring");
    instance.stopAudio();

    state.counters["message_thread_pct"] = messageShare;
    state.counters["non_audio_pct"] = guiShare;
    state.counters["message_wakeups_per_s"] = wakeUps;
    (playing ? results.playingWakeUps : results.idleWakeUps) = wakeUps;
    (playing ? results.playingMessage : results.idleMessage) = messageShare;
    (playing ? results.playingGui : results.idleGui) = guiShare;
}

void BM_EditorCpuPlaying (benchmark::State& state) { measureCpu (state, true); }
void BM_EditorCpuIdle (benchmark::State& state) { measureCpu (state, false); }
BENCHMARK (BM_EditorCpuPlaying)->Iterations (1)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (BM_EditorCpuIdle)->Iterations (1)->Unit (benchmark::kMillisecond)->UseManualTime();

// One factory scene carrying this many user tags ("tag1" ... , 100,000 of them an 889 KB tag
// side file), given through the instance's own tagging and written into the user folder.
bool tagFirstFactoryScene (const DataFolders& folders, int count)
{
    if (count == 0)
        return true;
    Instance writer (folders);
    auto* scenes = writer.processor->getEngine().getFactoryContent (0);
    if (scenes == nullptr)
        return false;
    scenes->refresh (true);
    const auto items = scenes->getItems();
    if (items.isEmpty())
        return false;

    juce::StringArray tags;
    tags.ensureStorageAllocated (count);
    for (int i = 1; i <= count; ++i)
        tags.add ("tag" + juce::String (i));
    if (! scenes->setItemTags (items.getFirst()->name, tags))
        return false;
    scenes->tagging.flushPendingSave();
    return scenes->tagging.getFile().getSize() > count;
}

// The peak resident set of the process, in MiB, since the last resetPeakResident.
double peakResidentMiB()
{
    double kib = 0.0;
    if (auto* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof (line), f) != nullptr)
            if (std::strncmp (line, "VmHWM:", 6) == 0)
                kib = std::atof (line + 6);
        std::fclose (f);
    }
    return kib / 1024.0;
}

void resetPeakResident()
{
    if (auto* f = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", f);
        std::fclose (f);
    }
}

struct HugeTagResults
{
    double openMs = -1.0, longestMessageMs = -1.0, peakAddedMiB = -1.0, closeMs = -1.0;
} hugeTags;

// Opening the editor of an instance whose factory scene carries 100,000 user tags: from the
// editor request until the skin is up and every browser is built and has shown its tags (each
// browser has refreshed its results and applied its tag design), the longest the message thread
// was held by one message (the editor's making included), the peak memory the open added, and
// the close.
void BM_EditorOpenHugeTagList (benchmark::State& state)
{
    DataFolders folders;
    if (! ready (state, folders))
        return;
    const int count = (int) state.range (0);
    if (! tagFirstFactoryScene (folders, count))
    {
        state.SkipWithError ("the factory scene could not be tagged");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        auto instance = std::make_unique<Instance> (folders);
        instance->prepare();
        malloc_trim (0);
        resetPeakResident();
        const double before = residentMiB();
        state.ResumeTiming();

        const auto start = Clock::now();
        double longest = 0.0;
        instance->window.reset (instance->processor->createEditor());
        longest = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        if (instance->window == nullptr)
        {
            state.SkipWithError ("no editor");
            return;
        }
        instance->window->setVisible (true);
        instance->window->addToDesktop (juce::ComponentPeer::windowIsTemporary);

        auto* editor = dynamic_cast<DrumMachineEditor*> (instance->editor());
        auto allBuilt = [editor]
        {
            if (editor == nullptr || editor->getGuiRoot() == nullptr || editor->isLoadingSkin())
                return false;
            for (int i = 0; i < DrumMachineEditor::numBrowsers; ++i)
                if (! editor->isBrowserBuilt (i))
                    return false;
            return true;
        };
        // Until everything is built, then a second of whatever it still queued.
        const auto limit = Clock::now() + std::chrono::seconds (120);
        std::optional<Clock::time_point> builtAt;
        while (Clock::now() < limit && (! builtAt || Clock::now() < *builtAt + std::chrono::seconds (1)))
        {
            const auto t0 = Clock::now();
            const bool ran = juce::dispatchNextMessageOnSystemQueue (true);
            longest = std::max (longest, std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
            if (! builtAt && allBuilt())
                builtAt = Clock::now();
            if (! ran)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        if (! builtAt)
        {
            state.SkipWithError ("the editor's browsers were not all built");
            return;
        }
        const double openMs = std::chrono::duration<double, std::milli> (*builtAt - start).count();
        state.SetIterationTime (openMs * 1e-3);

        state.PauseTiming();
        const double peak = peakResidentMiB() - before;
        const auto closeStart = Clock::now();
        instance->closeWindow();
        const double closeMs = std::chrono::duration<double, std::milli> (Clock::now() - closeStart).count();
        instance.reset();
        state.ResumeTiming();

        hugeTags = { openMs, longest, peak, closeMs };
    }
    state.counters["open_ms"] = hugeTags.openMs;
    state.counters["longest_message_ms"] = hugeTags.longestMessageMs;
    state.counters["peak_added_MiB"] = hugeTags.peakAddedMiB;
    state.counters["close_ms"] = hugeTags.closeMs;
}
BENCHMARK (BM_EditorOpenHugeTagList)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseManualTime();

// Two instances whose hosts restore and save their states from threads of their own (args:
// the threads per instance, each one's pause between rounds in ms, and 1 when the user opens
// editors; the bar is three threads each every 3 ms, with editors) while a learnt "Preset Next" is
// pressed on both every 16 ms and the message thread, as a user does, opens and closes their
// editors (or not) and loads scenes, for 30 s
// (BRUMVELT_BENCH_TURNS_SECONDS changes that). Reported: longest_message_ms, the longest call of
// the message loop's dispatch (it returns once the queue is empty: while it runs, the window's
// events wait), longest_action_ms, the longest of the user's actions (an editor's open among
// them), the turns the message thread took (dispatch calls that ran something) and the host
// rounds. Goal: no message over 1 s.
struct TurnResults
{
    double longestMessageMs = -1.0, longestActionMs = -1.0;
} turnResults;

double turnSeconds()
{
    if (const char* s = std::getenv ("BRUMVELT_BENCH_TURNS_SECONDS"); s != nullptr && std::atof (s) > 0.0)
        return std::atof (s);
    return 30.0;
}

void BM_RestoringHostsMessageTurns (benchmark::State& state)
{
    DataFolders folders;
    if (! ready (state, folders))
        return;
    const int threadsPerInstance = (int) state.range (0);
    const int pauseMs = (int) state.range (1);
    const bool editors = state.range (2) != 0;
    const std::array<const char*, 2> scenes { "Deep House Night", "- Init -" };
    double longestMessage = 0.0, longestAction = 0.0;
    long turns = 0, actions = 0;
    std::atomic<long> hostRounds { 0 };

    for (auto _ : state)
    {
        std::array<std::unique_ptr<Instance>, 2> instances;
        std::array<juce::MemoryBlock, 2> hostStates;
        std::array<Parameter*, 2> next {};

        for (size_t i = 0; i < instances.size(); ++i)
        {
            instances[i] = std::make_unique<Instance> (folders);
            auto& engine = instances[i]->processor->getEngine();
            // The host's state holds another scene than the one loaded, so every restore changes it.
            if (! testing_support::loadNamedItem (engine, scenes[0], 0))
            {
                state.SkipWithError ("the scene was not loaded");
                return;
            }
            instances[i]->processor->getStateInformation (hostStates[i]);
            testing_support::loadNamedItem (engine, scenes[1], 0);
            next[i] = engine.getParameterManager().getParameter (ParameterManager::presetNextIndex);
        }
        pumpPending (100);

        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;
        for (size_t i = 0; i < instances.size(); ++i)
            for (int t = 0; t < threadsPerInstance; ++t)
                threads.emplace_back ([&, i, pauseMs]
                {
                    auto& processor = *instances[i]->processor;
                    juce::MemoryBlock saved;
                    while (! stop.load())
                    {
                        processor.setStateInformation (hostStates[i].getData(), (int) hostStates[i].getSize());
                        processor.getStateInformation (saved);
                        ++hostRounds;
                        if (pauseMs > 0)
                            std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
                    }
                });
        threads.emplace_back ([&]
        {
            while (! stop.load())
            {
                for (auto* p : next)
                {
                    p->setBoolValue (true, true);
                    p->setBoolValue (false, true);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (16));
            }
        });
        // The hosts stop at the end whether or not the message thread got its turn.
        const auto end = Clock::now() + std::chrono::microseconds ((long long) (turnSeconds() * 1e6));
        threads.emplace_back ([&]
        {
            std::this_thread::sleep_until (end);
            stop = true;
        });

        // The user's actions, one every 250 ms, as messages: open an editor, load a scene in it,
        // close it, load a scene without it; the other instance next.
        auto act = [&] (int step)
        {
            auto& instance = *instances[(size_t) ((step / 4) % 2)];
            const auto start = Clock::now();
            switch (step % 4)
            {
                case 0:
                    if (! editors)
                        break;
                    instance.window.reset (instance.processor->createEditor());
                    if (instance.window != nullptr)
                    {
                        instance.window->setVisible (true);
                        instance.window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                    }
                    break;
                case 2: instance.closeWindow(); break;
                default: testing_support::loadNamedItem (instance.processor->getEngine(), scenes[(size_t) ((step / 2) % 2)], 0); break;
            }
            longestAction = std::max (longestAction, std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            ++actions;
        };

        int step = 0;
        auto nextAction = Clock::now() + std::chrono::milliseconds (250);
        while (! stop.load())
        {
            if (Clock::now() >= nextAction)
            {
                juce::MessageManager::callAsync ([&act, s = step] { act (s); });
                ++step;
                nextAction = Clock::now() + std::chrono::milliseconds (250);
            }
            const auto t0 = Clock::now();
            const bool ran = juce::dispatchNextMessageOnSystemQueue (true);
            longestMessage = std::max (longestMessage, std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
            if (ran)
                ++turns;
            else
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        for (auto& t : threads)
            t.join();
        pumpPending (200);
        for (auto& instance : instances)
        {
            instance->closeWindow();
            instance->processor->getEngine().stopDeferredDelivery();
        }
        pumpPending (100);
        instances = {};
        pumpPending (100);
    }

    state.counters["longest_message_ms"] = longestMessage;
    state.counters["longest_action_ms"] = longestAction;
    state.counters["turns"] = (double) turns;
    state.counters["actions"] = (double) actions;
    state.counters["host_rounds"] = (double) hostRounds.load();
    if (threadsPerInstance == 3 && pauseMs == 3 && editors)
        turnResults = { longestMessage, longestAction };
}
BENCHMARK (BM_RestoringHostsMessageTurns)->Args ({ 1, 3, 1 })->Args ({ 1, 3, 0 })->Args ({ 3, 0, 0 })->Args ({ 3, 3, 1 })->Iterations (1)->Unit (benchmark::kMillisecond);

void printEditorTable()
{
    if (results.skipped)
    {
        std::printf ("\nEditor: skipped (no display; run under Xvfb)\n");
        return;
    }
    if (results.firstOpenMs < 0.0 && results.sizeUpMs < 0.0 && results.playingMessage < 0.0 && results.idleMessage < 0.0
        && hugeTags.longestMessageMs < 0.0 && turnResults.longestMessageMs < 0.0)
        return;

    std::printf ("\nEditor goals (Xvfb window, factory skin \"Default\"):\n");
    auto goal = [] (const char* what, double value, double limit, const char* unit)
    {
        if (value < 0.0)
            return;
        std::printf ("  %-44s %9.2f %-4s (goal < %g) %s\n", what, value, unit, limit, value < limit ? "met" : "MISSED");
    };
    auto info = [] (const char* what, double value, const char* unit)
    {
        if (value >= 0.0)
            std::printf ("  %-44s %9.2f %-4s\n", what, value, unit);
    };
    goal ("first editor open, 1372", results.firstOpenMs, 300.0, "ms");
    info ("  of which: editor, skin and window made", results.firstWindowMadeMs, "ms");
    info ("before it: processor made and prepared", results.firstProcessorMs, "ms");
    info ("open, mean of the 5 runs incl. the first", results.meanOpenMs, "ms");
    goal ("size change 1372 -> 2058, first", results.firstSizeUpMs, 500.0, "ms");
    goal ("size change 2058 -> 1372, first", results.firstSizeDownMs, 500.0, "ms");
    goal ("size change 1372 -> 2058, mean of 3", results.sizeUpMs, 500.0, "ms");
    goal ("size change 2058 -> 1372, mean of 3", results.sizeDownMs, 500.0, "ms");
    goal ("playing, message thread", results.playingMessage, 3.0, "%");
    info ("playing, all but the audio thread", results.playingGui, "%");
    info ("playing, message-thread wake-ups", results.playingWakeUps, "/s");
    goal ("idle, message thread", results.idleMessage, 0.5, "%");
    info ("idle, all but the audio thread", results.idleGui, "%");
    info ("idle, message-thread wake-ups", results.idleWakeUps, "/s");
    goal ("memory an open editor adds (RSS)", results.addedMiB * 1.048576, 80.0, "MB");
    goal ("100k user tags: longest message of the open", hugeTags.longestMessageMs, 1000.0, "ms");
    goal ("100k user tags: peak memory the open adds", hugeTags.peakAddedMiB * 1.048576, 600.0, "MB");
    info ("100k user tags: open, all browsers built", hugeTags.openMs, "ms");
    info ("100k user tags: close", hugeTags.closeMs, "ms");
    goal ("restoring hosts: longest message", turnResults.longestMessageMs, 1000.0, "ms");
    info ("restoring hosts: longest user action", turnResults.longestActionMs, "ms");
}

// The render benchmark's main prints its table and returns; this one follows it.
const int printAtExit = std::atexit (printEditorTable);
} // namespace
