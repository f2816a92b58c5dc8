/*
 * Tests the frame arithmetic and the timed modes of the animated image strip: flash, blink and
 * runs. StripHolder supplies a numbered strip and a hand-moved clock, so a test sets the time,
 * calls timerCallback itself and then reads the frame, the mode and the timer state. Starting an
 * animation records the clock's time, and the ticks of a run work out their frame from the time
 * elapsed since then. RecordingAnimated checks the base class's arithmetic without an image. The
 * final test uses the system timer instead and depends on messages being pumped.
 */
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "widgets/ImageStrip.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A strip whose frame i is filled with the colour (i, 100, 200).
juce::Image makeNumberedStrip (int numFrames, int frameWidth = 4, int frameHeight = 3)
{
    juce::Image image (juce::Image::ARGB, frameWidth, numFrames * frameHeight, true);
    juce::Graphics g (image);

    for (int i = 0; i < numFrames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 100, (juce::uint8) 200));
        g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
    }

    return image;
}

// A strip holder that records what the widget would hear, stepped by a hand-moved clock.
struct StripHolder : public ImageStripComponent
{
    explicit StripHolder (int numFrames, juce::uint32 startMs = 1000) : clock (startMs)
    {
        setClock (&clock);
        strip.setImage (makeNumberedStrip (numFrames), numFrames);
    }

    // The clock is a member of this struct and is destroyed before the base class, so the timer
    // has to stop here, while the clock a tick may read still exists.
    ~StripHolder() override { stopTimer(); }

    void frameChanged() override { ++framesChanged; }
    void blinkToggled() override { ++blinks; }

    // The frame number drawFrame puts on screen, read back from its colour.
    int drawnFrame()
    {
        // Goes through drawFrame, so it sees a blink's substitute frame where getFrame still
        // returns the real one. Pixel (1, 1) lies inside a 4 x 3 frame, and the fill is opaque, so
        // red comes back unchanged.
        juce::Image target (juce::Image::ARGB, strip.frameWidth, strip.frameHeight, true);
        {
            juce::Graphics g (target);
            drawFrame (g);
        }
        return target.getPixelAt (1, 1).getRed();
    }

    ManualAnimationClock clock;
    int framesChanged = 0;
    int blinks = 0;
};

// The base with a frame count of its choice, recording the frames it is asked for.
struct RecordingAnimated : public AnimatedComponent
{
    RecordingAnimated (int frame, int count) : shown (frame), numFrames (count) {}

    bool setFrame (int f) override
    {
        asked.push_back (f);
        return true;
    }
    int getFrame() const override { return shown; }
    int getNumFrames() const override { return numFrames; }

    int shown;
    int numFrames;
    std::vector<int> asked;
};
} // namespace

//==============================================================================
TEST (AnimatedComponentBase, SetFrameFromValueScalesByTheFrameCount)
{
    // The expected frame is x times the count, plus a half, floored: -1.0 with 10 frames gives
    // -9.5, which floors to -10 where truncation would give -9. NaN and infinity need fixed
    // results because converting them straight to int is undefined.
    struct Case { int numFrames; float x; int frame; };
    const Case cases[] = {
        { 10, 1.0f, 10 },   // the count, not one less: past the last frame
        { 10, 0.5f, 5 },
        { 10, 0.04f, 0 },   // 0.4 + 0.5 floors to 0
        { 10, 0.05f, 1 },   // 0.5 + 0.5
        { 10, -1.0f, -10 },
        { 0, 0.7f, 0 },
        { 10, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 10, std::numeric_limits<float>::infinity(), 1000000000 },
    };

    for (const auto& c : cases)
    {
        RecordingAnimated a (0, c.numFrames);
        a.setFrameFromValue (c.x);
        ASSERT_EQ (a.asked.size(), 1u);
        EXPECT_EQ (a.asked[0], c.frame) << c.numFrames << " frames, x " << c.x;
    }
}

TEST (AnimatedComponentBase, StepsStayInsideTheFramesAndChangeNothing)
{
    // Each neighbour is clamped to 0 .. numFrames - 1: from frame 20 of 10, the previous one would
    // be 19 and becomes 9. With no frames the upper limit is -1, so the lower limit has to win.
    struct Case { int frame, numFrames, previous, next; };
    const Case cases[] = {
        { 5, 10, 4, 6 },
        { 0, 10, 0, 1 },
        { 9, 10, 8, 9 },
        { -3, 10, 0, 0 },
        { 20, 10, 9, 9 },
        { 0, 0, 0, 0 },   // no frames: never a negative frame
        { 0, 1, 0, 0 },
    };

    for (const auto& c : cases)
    {
        RecordingAnimated a (c.frame, c.numFrames);
        EXPECT_EQ (a.getPreviousFrame(), c.previous) << c.frame << "/" << c.numFrames;
        EXPECT_EQ (a.getNextFrame(), c.next) << c.frame << "/" << c.numFrames;
        EXPECT_EQ (a.getPreviousPageFrame(), c.previous);
        EXPECT_EQ (a.getNextPageFrame(), c.next);
        EXPECT_TRUE (a.asked.empty());
    }

    AnimatedComponent plain;
    EXPECT_FALSE (plain.setFrame (3));
    EXPECT_EQ (plain.getFrame(), 0);
    EXPECT_EQ (plain.getNumFrames(), 0);
}

TEST (AnimatedComponentBase, StartsIdle)
{
    AnimatedComponent a;
    EXPECT_EQ (a.mode, 0);
    EXPECT_EQ (a.targetFrame, 0);
    EXPECT_EQ (a.blinkFrame, 0);
    EXPECT_FALSE (a.blinkOn);
    EXPECT_EQ (a.firstFrame, 0);
    EXPECT_EQ (a.lastFrame, 0);
    EXPECT_EQ (a.loopLength, 0);
    EXPECT_FALSE (a.looping);
    EXPECT_EQ (a.startTime, 0u);
    EXPECT_EQ (a.frameInterval, 0);
    EXPECT_FALSE (a.isTimerRunning());
}

//==============================================================================
TEST (Animation, FlashShowsItsFrameForOneTick)
{
    StripHolder s (10);

    // The way callers write it by hand.
    ASSERT_EQ (s.mode, 0);
    // targetFrame is the frame the flash returns to, so it has to be read before setFrame moves
    // on; the other way round the flash would end on 1 instead of 0.
    s.targetFrame = s.getFrame();
    s.setFrame (1);
    s.mode = AnimatedComponent::modeFlash;
    s.startAnimation (175);

    EXPECT_EQ (s.getFrame(), 1);
    EXPECT_TRUE (s.isTimerRunning());
    EXPECT_EQ (s.frameInterval, 175);

    s.clock.advance (175);
    s.timerCallback();
    EXPECT_EQ (s.getFrame(), 0);
    EXPECT_EQ (s.mode, 0);
    EXPECT_FALSE (s.isTimerRunning());
}

TEST (Animation, SecondFlashReturnsToTheFrameBeforeTheFirst)
{
    StripHolder s (10);
    s.setFrame (4);

    s.startFlash (7, 175);
    s.clock.advance (100);
    // The strip shows frame 7 here. Saving that as the return frame would leave the strip on 7
    // afterwards, so a flash begun during a flash keeps the stored 4.
    s.startFlash (8, 175);

    EXPECT_EQ (s.getFrame(), 8);
    EXPECT_EQ (s.targetFrame, 4);
    EXPECT_EQ (s.startTime, 1100u);   // restarted

    // The clock still reads 1100, so no time has passed since the restart: a flash ends at its
    // first tick whatever the time, unlike a run.
    s.timerCallback();
    EXPECT_EQ (s.getFrame(), 4);
    EXPECT_FALSE (s.isTimerRunning());
}

TEST (Animation, BlinkAlternatesUntilStopped)
{
    StripHolder s (10);
    s.setFrame (3);

    // A blink leaves the frame at 3 and swaps only what is drawn. Nothing changes at the start
    // itself; the first tick brings up the blink frame 0.
    s.startBlink (0, 250);
    EXPECT_EQ (s.mode, AnimatedComponent::modeBlink);
    EXPECT_EQ (s.drawnFrame(), 3);

    const int expected[] = { 0, 3, 0, 3, 0 };

    for (int i = 0; i < 5; ++i)
    {
        s.clock.advance (250);
        s.timerCallback();
        EXPECT_EQ (s.drawnFrame(), expected[i]) << "tick " << i;
        EXPECT_EQ (s.blinks, i + 1);
        EXPECT_TRUE (s.isTimerRunning());
    }

    // Stopped with the blink frame on: the frame comes back, because the mode is none again.
    ASSERT_TRUE (s.blinkOn);
    // Ending a blink that is on also switches it off, which counts as one more toggle, so blinks
    // goes from 5 to 6.
    s.endBlink();
    EXPECT_EQ (s.mode, 0);
    EXPECT_FALSE (s.isTimerRunning());
    EXPECT_EQ (s.blinks, 6);
    EXPECT_EQ (s.drawnFrame(), 3);
    EXPECT_EQ (s.getFrame(), 3);   // the blink never moved the frame itself
}

TEST (Animation, BlinkDoesNotStartOverAnotherMode)
{
    StripHolder s (10);
    s.startFlash (2, 175);
    s.startBlink (5, 250);
    EXPECT_EQ (s.mode, AnimatedComponent::modeFlash);
    EXPECT_EQ (s.frameInterval, 175);
}

//==============================================================================
// Runs: the frame follows the elapsed time, not the number of ticks.
struct RunStep
{
    juce::uint32 elapsedMs;
    int frame;
    bool running;
};

struct RunCase
{
    const char* name;
    int mode;
    int first, last;
    bool looping;
    int loopLength;
    int intervalMs;
    std::vector<RunStep> steps;
};

class RunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P (RunTest, FramesFollowTheClock)
{
    const auto& c = GetParam();
    StripHolder s (12);
    // Frame 11 lies outside the range of every row, so a tick that failed to set the frame would
    // show up.
    s.setFrame (11);

    // The fields are written directly because startRun works out the loop length from the range,
    // so the row with a loop length of 0 could not be built through it.
    s.firstFrame = c.first;
    s.lastFrame = c.last;
    s.looping = c.looping;
    s.loopLength = c.loopLength;
    s.mode = c.mode;
    s.startAnimation (c.intervalMs);

    for (const auto& step : c.steps)
    {
        // The unsigned sum may wrap: 1000 + 0xfffffff0 becomes 984. Subtracting the start of 1000
        // in the same 32 bits gives 0xfffffff0 back, so the elapsed time is kept.
        s.clock.setTime (1000 + step.elapsedMs);
        s.timerCallback();
        EXPECT_EQ (s.getFrame(), step.frame) << "at " << step.elapsedMs << " ms";
        EXPECT_EQ (s.isTimerRunning(), step.running) << "at " << step.elapsedMs << " ms";
        EXPECT_EQ (s.mode, step.running ? c.mode : 0) << "at " << step.elapsedMs << " ms";
    }
}

// A run divides the elapsed time by the interval and adds the rounded result to first, or takes it
// from last when going backwards. Without looping it stops once the result passes last - first:
// 500 / 100 = 5 is more than 6 - 2, so the frame is held at 6. With looping the result is reduced
// by the loop length: 3001 % 3 = 1 gives frame 2 + 1 = 3. For the longest times the count is
// capped at 1000000000, which still fits an int.
INSTANTIATE_TEST_SUITE_P (
    Animation, RunTest,
    ::testing::Values (
        // 1.5 and 2.5 and 4.5 frames round to even; at 500 ms the run passes its end and stops.
        RunCase { "forwardOnce", 3, 2, 6, false, 0, 100,
                  { { 0, 2, true }, { 100, 3, true }, { 149, 3, true }, { 150, 4, true }, { 250, 4, true },
                    { 350, 6, true }, { 450, 6, true }, { 500, 6, false } } },
        // Late ticks skip frames instead of slowing the run.
        RunCase { "forwardOnceLateTicks", 3, 0, 10, false, 0, 40,
                  { { 40, 1, true }, { 280, 7, true }, { 1000, 10, false } } },
        RunCase { "backwardOnce", 4, 3, 7, false, 0, 100,
                  { { 0, 7, true }, { 100, 6, true }, { 200, 5, true }, { 400, 3, true }, { 500, 3, false } } },
        RunCase { "forwardLoop", 3, 2, 4, true, 3, 50,
                  { { 0, 2, true }, { 50, 3, true }, { 100, 4, true }, { 150, 2, true }, { 200, 3, true },
                    { 50 * 3001, 3, true } } },
        RunCase { "backwardLoop", 4, 0, 9, true, 10, 100,
                  { { 0, 9, true }, { 100, 8, true }, { 500, 4, true }, { 900, 0, true }, { 1000, 9, true },
                    { 1100, 8, true } } },
        // A loop length left at 0 by a caller holds the first frame instead of dividing by zero.
        RunCase { "loopWithoutLength", 3, 5, 8, true, 0, 10,
                  { { 0, 5, true }, { 30, 5, true }, { 70, 5, true } } },
        // A clock far past the start (almost the whole counter range, 1 ms frames) stays in range.
        RunCase { "forwardLoopAfterDays", 3, 1, 4, true, 4, 1,
                  { { 0xfffffff0u, 1 + (int) (1000000000 % 4), true } } },
        RunCase { "backwardOnceAfterDays", 4, 0, 9, false, 0, 1,
                  { { 0xfffffff0u, 0, false } } }),
    [] (const ::testing::TestParamInfo<RunCase>& info) { return std::string (info.param.name); });

TEST (Animation, RunSurvivesTheCounterWrapping)
{
    StripHolder s (12, 0xffffff9cu);   // 100 ms before the counter wraps
    s.startRun (AnimatedComponent::modeForward, 0, 11, false, 100);

    s.clock.advance (300);   // now 200, past the wrap
    s.timerCallback();
    EXPECT_EQ (s.getFrame(), 3);
    EXPECT_TRUE (s.isTimerRunning());
}

TEST (Animation, StartRunFillsTheLoopFromTheRange)
{
    StripHolder s (12);
    s.startRun (AnimatedComponent::modeBackward, 2, 5, true, 20);
    EXPECT_EQ (s.loopLength, 4);
    EXPECT_EQ (s.mode, AnimatedComponent::modeBackward);

    const int expected[] = { 5, 4, 3, 2, 5, 4 };

    for (int i = 0; i < 6; ++i)
    {
        s.clock.setTime (1000 + (juce::uint32) (20 * i));
        s.timerCallback();
        EXPECT_EQ (s.getFrame(), expected[i]) << "tick " << i;
    }
}

//==============================================================================
TEST (Animation, TickWithoutAModeStopsTheTimerAndKeepsTheMode)
{
    for (int written : { 0, 5, -1 })
    {
        StripHolder s (10);
        s.setFrame (2);
        s.startAnimation (30);
        // Written after the start, so the timer is running when a tick meets a mode it has no
        // action for. The tick leaves the written value alone, whereas a finished run resets the
        // mode to 0.
        s.mode = written;

        s.timerCallback();
        EXPECT_FALSE (s.isTimerRunning()) << written;
        EXPECT_EQ (s.mode, written);
        EXPECT_EQ (s.getFrame(), 2);
    }
}

TEST (Animation, StopWhenIdleChangesNothing)
{
    StripHolder s (10);
    s.mode = AnimatedComponent::modeForward;   // written, never started
    s.targetFrame = 4;

    s.stopAnimation();
    EXPECT_EQ (s.mode, AnimatedComponent::modeForward);
    EXPECT_EQ (s.targetFrame, 4);
    EXPECT_FALSE (s.isTimerRunning());
}

TEST (Animation, RestartTakesTheNewPeriodAndKeepsTheMode)
{
    StripHolder s (10);
    s.startRun (AnimatedComponent::modeForward, 0, 9, false, 100);

    s.clock.advance (70);
    // The start time moves to 1000 + 70, so the run's elapsed time counts from the restart and no
    // longer from the first start.
    s.startAnimation (40);
    EXPECT_EQ (s.mode, AnimatedComponent::modeForward);
    EXPECT_EQ (s.frameInterval, 40);
    EXPECT_EQ (s.startTime, 1070u);
    EXPECT_EQ (s.getTimerInterval(), 40);

    // A period below 1 ms would stop a juce::Timer and divide by zero in a run.
    for (int period : { 0, -5 })
    {
        s.startAnimation (period);
        EXPECT_TRUE (s.isTimerRunning()) << period;
        EXPECT_EQ (s.frameInterval, 1) << period;
    }
}

TEST (Animation, SystemTimerDrivesATickAndDestroyingARunningAnimationIsSafe)
{
    struct Flasher : public ImageStripComponent
    {
        Flasher() { strip.setImage (makeNumberedStrip (4), 4); }
        ~Flasher() override { stopTimer(); }
    };

    {
        Flasher f;
        f.startFlash (3, 1);

        // The flashes run on the timer: their time has to pass.
        EXPECT_TRUE (testing_support::waitUntil ([&] { return ! f.isTimerRunning(); }));
        EXPECT_EQ (f.getFrame(), 0);
    }

    {
        auto running = std::make_unique<Flasher>();
        // A blink does not end by itself, so the timer is still running at the destruction below.
        // Pumping messages afterwards gives a tick already queued for the dead object the chance
        // to show itself.
        running->startBlink (1, 1);
        running.reset();
        testing_support::pumpMessages (20);
    }
}
