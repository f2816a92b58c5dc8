// Pattern editor responsiveness in a real window (needs a display, e.g. Xvfb):
// - a click on a step of a 64-step pattern, from the mouse event to the painted frame
//   (goal < 2 ms), with the painted area per click;
// - the playing step moving one column, polled and painted as the editor's timer does;
// - for comparison, a repaint of the whole editor area.
#include <benchmark/benchmark.h>

#include "drum_editor/PatternEditorComp.h"
#include "frame/Brumvelt.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace juce
{
// JUCE's own message pump, declared by hand so that settle can run the queue itself. With true it
// returns false at once when nothing is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

// Lets the window system finish the last frame (and deliver whatever is queued).
void settle (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // Queued messages run back to back, and the thread sleeps only when the queue is empty. The
    // deadline is checked between messages, so a slow handler can overrun it.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Counts the frames painted and the pixels they covered.
struct PaintProbe : juce::Component
{
    // The probe covers the editor, so real mouse events must pass through it.
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        // The clip bounds are the box around everything dirty: two small areas far apart count as
        // the whole box between them. A full frame is 752 x 232 = 174,464 pixels.
        pixels += (double) g.getClipBounds().getWidth() * g.getClipBounds().getHeight();
    }
    int paints = 0;
    double pixels = 0.0;
};

// The pattern editor at the factory skin's design size in its own window.
struct EditorWindow
{
    EditorWindow()
    {
        PatternEditorStyle::writeProductColours (look);
        window.setLookAndFeel (&look);
        // Being opaque obliges the window to fill every pixel, which Window::paint does.
        window.setOpaque (true);
        window.setSize (752, 232);
        view = std::make_unique<PatternEditorComp> (engine);
        window.addAndMakeVisible (*view);
        view->setBounds (window.getLocalBounds());
        // Added after the view, so it lies on top, and any dirty part of the editor also reaches
        // its paint.
        window.addAndMakeVisible (probe);
        probe.setBounds (window.getLocalBounds());

        auto& pattern = engine.getPatternBank().pattern (0);
        pattern.setLength (64);
        const char* rows[] = { "O...o...O...o.o.", "....O.......O..o", "..........x.o...", "......2.....o...",
                               "o.o.o.o.o.o.o.oO", "..O.......O.....", "O..............." };
        // Each text holds 16 steps, so four repeats fill the 64 set above.
        for (int row = 0; row < 7; ++row)
            pattern.track (row).parseSteps (juce::String::repeatedString (rows[row], 4));
        view->setPattern (&pattern);

        window.setVisible (true);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        // Gives the new window time to appear and paint its first frames before anything is
        // measured.
        settle (200);
    }

    ~EditorWindow()
    {
        // The view goes first, while the window, look and engine it was set up with still exist.
        view.reset();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff111315)); }
    };

    // Members are destroyed in reverse order, so the engine and the look must stay declared before
    // the window and view that use them.
    Brumvelt engine;
    DefaultLookAndFeel look;
    Window window;
    std::unique_ptr<PatternEditorComp> view;
    PaintProbe probe;
};

bool haveDisplay()
{
    // Only tells whether the variable is set and not empty, not whether a display answers.
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

void report (benchmark::State& state, double totalNs, long runs, const EditorWindow& w, double goalMs)
{
    // Needs at least one run. For example, 300,000,000 ns over 200 runs gives 1.5 ms, which meets
    // a goal of 2.0; exactly 2.0 would miss it.
    const double ms = totalNs / (double) runs * 1e-6;
    state.counters["ms_per_frame"] = ms;
    state.counters["frames_per_event"] = (double) w.probe.paints / (double) runs;
    // The lower bound of 1 avoids dividing by zero when nothing was painted.
    state.counters["pixels_per_frame"] = w.probe.pixels / juce::jmax (1.0, (double) w.probe.paints);
    if (goalMs > 0.0)
        state.SetLabel (ms < goalMs ? "goal met" : "goal MISSED");
}

void BM_PatternEditorStepClick (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("needs a display");
        return;
    }

    EditorWindow w;
    auto* peer = w.window.getPeer();
    auto& tracks = w.view->tracks;
    const int displayRow = tracks.rowTable[3];
    // The halves aim at the middle of a cell: with steps 10 wide, x is 95, inside column 9
    // (counted from zero, 90 to 100).
    const juce::Point<float> at (9.5f * tracks.stepWidth, ((float) displayRow + 0.5f) * tracks.rowHeight);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tracks, &tracks, now, at, now, 1, false);
    // The hover is painted and settled before the counters are cleared, so the first click does
    // not pay for it.
    tracks.mouseMove (press);
    peer->performAnyPendingRepaintsNow();
    settle (50);
    w.probe.paints = 0;
    w.probe.pixels = 0.0;

    double totalNs = 0.0;
    long runs = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        tracks.mouseDown (press);
        // Paints the dirty area now instead of at the peer's next turn, so that the frame falls
        // inside the timed stretch.
        peer->performAnyPendingRepaintsNow();
        const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        state.SetIterationTime (ns * 1e-9);
        totalNs += ns;
        ++runs;
        // Frames painted in here still reach the probe, so frames_per_event can exceed 1 though
        // their time is left out.
        settle (25); // not timed: the last frame reaches the screen
    }
    report (state, totalNs, runs, w, 2.0);
}
// Manual time makes the library report only what SetIterationTime was given; the 200 pauses alone
// add about 5 seconds of running.
BENCHMARK (BM_PatternEditorStepClick)->Iterations (200)->Unit (benchmark::kMicrosecond)->UseManualTime();

void BM_PatternEditorPlayStep (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("needs a display");
        return;
    }

    EditorWindow w;
    auto* peer = w.window.getPeer();
    w.probe.paints = 0;
    w.probe.pixels = 0.0;

    double totalNs = 0.0;
    long runs = 0;
    int step = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        w.view->setPlayStep (step);
        peer->performAnyPendingRepaintsNow();
        const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        state.SetIterationTime (ns * 1e-9);
        totalNs += ns;
        ++runs;
        // Stays in the first 16 of the 64 columns; after column 15 the playing step jumps back to
        // 0.
        step = (step + 1) % 16;
        settle (25); // not timed
    }
    // A goal of 0.0 leaves the result without a label.
    report (state, totalNs, runs, w, 0.0);
}
BENCHMARK (BM_PatternEditorPlayStep)->Iterations (200)->Unit (benchmark::kMicrosecond)->UseManualTime();

void BM_PatternEditorWholeRepaint (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("needs a display");
        return;
    }

    EditorWindow w;
    auto* peer = w.window.getPeer();
    w.probe.paints = 0;
    w.probe.pixels = 0.0;

    double totalNs = 0.0;
    long runs = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        // Marks the whole view dirty although nothing in it changed, which gives the cost the two
        // partial repaints are compared with.
        w.view->repaint();
        peer->performAnyPendingRepaintsNow();
        const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        state.SetIterationTime (ns * 1e-9);
        totalNs += ns;
        ++runs;
        settle (25); // not timed: the last frame reaches the screen
    }
    report (state, totalNs, runs, w, 0.0);
}
BENCHMARK (BM_PatternEditorWholeRepaint)->Iterations (200)->Unit (benchmark::kMicrosecond)->UseManualTime();
} // namespace
