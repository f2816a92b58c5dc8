#include <gtest/gtest.h>

#include <vector>

#include "sequencer/Clock.h"

namespace
{
struct Ev
{
    int step, kind, sample;
    bool operator== (const Ev& o) const { return step == o.step && kind == o.kind && sample == o.sample; }
};

std::ostream& operator<< (std::ostream& os, const Ev& e)
{
    return os << "(" << e.step << (e.kind == 0 ? " start @" : " end @") << e.sample << ")";
}

std::vector<Ev> run (Clock& c, int samples, int firstSample = 0)
{
    std::vector<Ev> out;
    for (int n = 0; n < samples; ++n)
        if (c.advance())
            for (int e = 0; e < c.getNumEvents(); ++e)
                out.push_back ({ c.getEvent (e).step, c.getEvent (e).kind, firstSample + n });
    return out;
}

std::vector<int> samplesOf (const std::vector<Ev>& evs, int kind)
{
    std::vector<int> r;
    for (auto& e : evs)
        if (e.kind == kind)
            r.push_back (e.sample);
    return r;
}

TEST (ClockRates, ListAndModifiers)
{
    EXPECT_DOUBLE_EQ (Clock::rateValueFor (0), 1.0 / 256.0);
    EXPECT_DOUBLE_EQ (Clock::rateValueFor (8), 1.0);
    EXPECT_DOUBLE_EQ (Clock::rateValueFor (12), 16.0);
    EXPECT_EQ (Clock::rateValueFor (13), 0.0);
    EXPECT_EQ (Clock::rateValueFor (-1), 0.0);
    EXPECT_EQ (Clock::modifierFactorFor (3), 0.0);

    Clock c;
    EXPECT_EQ (c.getStepsPerBeat(), 4.0);
    c.setModifier (1);
    EXPECT_DOUBLE_EQ (c.getStepsPerBeat(), 2.6666666666666665);
    EXPECT_TRUE (c.setRateAndModifier (10, 2));
    EXPECT_DOUBLE_EQ (c.getStepsPerBeat(), 6.0);
    EXPECT_FALSE (c.setRateAndModifier (10, 2));
}

TEST (ClockTiming, SixteenthsAt120AndGateHalf)
{
    Clock c;
    c.start (0.0);
    const auto evs = run (c, 22051);
    EXPECT_EQ (samplesOf (evs, 0), (std::vector<int> { 0, 5513, 11025, 16538, 22050 }));
    const auto ends = samplesOf (evs, 1);
    ASSERT_GE (ends.size(), 3u);
    EXPECT_EQ (std::vector<int> (ends.begin(), ends.begin() + 3), (std::vector<int> { 2757, 8269, 13782 }));
}

TEST (ClockTiming, FullShuffleDelaysOnlyOddSteps)
{
    Clock c;
    c.setShuffle (0.36);
    c.start (0.0);
    const auto evs = run (c, 22051);
    // The odd step starts at 0.34 beats = exactly 7497 samples; its end (gate 0.5) at 0.42 beats
    // = 9261 samples. Positions are not accumulated, so no rounding pushes 7497 to 7498.
    EXPECT_EQ (samplesOf (evs, 0), (std::vector<int> { 0, 7497, 11025, 18522, 22050 }));
    ASSERT_GE (evs.size(), 4u);
    EXPECT_EQ (evs[3], (Ev { 1, 1, 9261 }));
}

TEST (ClockTiming, GateOneEndsBeforeNextStarts)
{
    Clock c;
    c.setGate (1.0);
    c.start (0.0);
    const auto evs = run (c, 5515);
    ASSERT_EQ (evs.size(), 3u);
    EXPECT_EQ (evs[1], (Ev { 0, 1, 5513 }));
    EXPECT_EQ (evs[2], (Ev { 1, 0, 5514 }));
}

TEST (ClockTiming, DottedAndTripletStepLengths)
{
    struct Case { int modifier; int stepsIn; int samplesFor; };
    // Dotted: 8 steps per 3 beats (66150 samples). Triplet: 6 steps per beat (22050 samples).
    for (auto cs : { Case { 1, 8, 66150 }, Case { 2, 6, 22050 } })
    {
        Clock c;
        c.setModifier (cs.modifier);
        c.start (0.0);
        const auto starts = samplesOf (run (c, cs.samplesFor + 1), 0);
        ASSERT_EQ ((int) starts.size(), cs.stepsIn + 1) << cs.modifier;
        EXPECT_EQ (starts.back(), cs.samplesFor);
    }
}

TEST (ClockTiming, ShuffleRequestedDuringOddStepWaitsForNextPair)
{
    Clock c;
    c.start (0.0);
    run (c, 6000); // inside the odd step 1 (starts 5513)
    c.setShuffle (0.18);
    const auto evs = run (c, 22051 - 6000, 6000);
    const auto starts = samplesOf (evs, 0);
    // Step 2 still at 11025; step 3 at 0.75 + 0.18 * 0.25 beats = 0.795 beats = 17529.75 samples.
    ASSERT_GE (starts.size(), 2u);
    EXPECT_EQ (starts[0], 11025);
    EXPECT_EQ (starts[1], 17530);
    EXPECT_DOUBLE_EQ (c.getShuffle(), 0.18);
}

TEST (ClockTiming, NegativeStartIsSilentUntilZero)
{
    Clock c;
    c.start (-0.5); // 11025 samples of pre-roll
    const auto evs = run (c, 11030);
    ASSERT_EQ (evs.size(), 1u);
    EXPECT_EQ (evs[0], (Ev { 0, 0, 11025 }));
}

TEST (ClockTiming, StartMidwayBeginsAtThatStep)
{
    Clock c;
    c.start (4.0);
    const auto evs = run (c, 2);
    ASSERT_EQ (evs.size(), 1u);
    EXPECT_EQ (evs[0], (Ev { 16, 0, 0 }));
}

TEST (ClockTiming, TempoChangeMidStepNeitherRepeatsNorDrops)
{
    Clock c;
    c.start (0.0);
    run (c, 3000);
    c.setTempo (90.0); // step 0 still sounding; 0.25 beats = 7350 samples at 90
    const auto evs = run (c, 30000, 3000);
    const auto starts = samplesOf (evs, 0);
    // Position at 3000 is 3000/22050 beats; step 1 at 0.25 beats.
    const double pos = 3000.0 / 22050.0;
    const int expected = 3000 + (int) std::ceil ((0.25 - pos) * 29400.0);
    ASSERT_FALSE (starts.empty());
    EXPECT_EQ (starts[0], expected);
    // Step 0 had already ended; the next event is step 1's start, once, then its end.
    EXPECT_EQ (evs[0], (Ev { 1, 0, expected }));
    EXPECT_EQ (evs[1].step, 1);
    EXPECT_EQ (evs[1].kind, 1);
    EXPECT_EQ (evs[2].step, 2);
}

struct ListenerCount : Clock::Listener
{
    int startStops = 0;
    void clockStartedOrStopped (Clock*) override { ++startStops; }
};

TEST (ClockState, StopOnStoppedClockRaisesNothing)
{
    Clock c;
    ListenerCount l;
    c.addListener (&l);
    c.stop();
    c.handleAsyncUpdate();
    EXPECT_EQ (l.startStops, 0);
    c.start (0.0);
    c.stop();
    c.handleAsyncUpdate();
    EXPECT_EQ (l.startStops, 1);
    EXPECT_FALSE (c.isRunning());
    EXPECT_FALSE (c.advance());
    c.removeListener (&l);
}
} // namespace

// A clock whose position the host moves while a step sounds (48 kHz, 60 BPM, quarter-note steps
// of 48000 samples, gate 0.5). A move of more than a quarter of a step either way is a jump: the
// step it lands in plays at once (when it lands before that step's end point), also when it is the
// step the clock is in, and the steps after it play on their grid points. A smaller move corrects
// the clock's own running: nothing plays again and nothing is skipped. The release of the step
// left by a jump is no point reached: it does not sound.
TEST (ClockHostMoves, AJumpPlaysTheStepItLandsInAndACorrectionNothingTwice)
{
    struct Case
    {
        double from, to;  // steps
        int atOnce;       // the step that plays at the move, -1 none
        int next;         // the next step on its grid point
    };

    const Case cases[] = {
        { 0.9, 0.0, 0, 1 },  { 0.3, 0.0, 0, 1 },   { 2.9, 2.0, 2, 3 },   { 5.6, 5.0, 5, 6 },
        { 5.6, 4.9, -1, 5 }, { 5.6, 4.95, -1, 5 }, { 1.2, 1.05, -1, 2 }, { 1.1, 0.9, -1, 2 },
        { 1.4, 1.7, -1, 2 }, { 1.4, 2.05, 2, 3 },  { 1.9, 2.1, 2, 3 },   { 3.5, 0.25, 0, 1 },
        { 0.2, 6.2, 6, 7 },  { 6.05, 2.05, 2, 3 }, { 2.3, 2.0, 2, 3 },   { 2.45, 2.2, -1, 3 },
    };

    constexpr double samplesPerStep = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from step " << c.from << " to " << c.to);
        Clock clock;
        clock.setSampleRate (48000.0);
        clock.setTempo (60.0);
        clock.setRate (8);
        clock.setGate (0.5);
        clock.start (0.0);

        const int jumpAt = (int) std::lround (c.from * samplesPerStep);
        run (clock, jumpAt);
        clock.setPosition (c.to);

        std::vector<Ev> starts, ends;
        const int span = (int) (2.2 * samplesPerStep);

        for (int n = 0; n < span; ++n)
            if (clock.advance())
                for (int e = 0; e < clock.getNumEvents(); ++e)
                    if (const auto& ev = clock.getEvent (e); ev.sounds)
                        (ev.kind == 0 ? starts : ends).push_back ({ ev.step, ev.kind, jumpAt + n });

        std::vector<Ev> expected;
        if (c.atOnce >= 0)
            expected.push_back ({ c.atOnce, 0, jumpAt });
        for (int k = c.next; (double) (k - c.to) * samplesPerStep < (double) span - 1.0; ++k)
            expected.push_back ({ k, 0, jumpAt + (int) std::lround ((k - c.to) * samplesPerStep) });

        ASSERT_EQ (starts.size(), expected.size()) << testing::PrintToString (starts);
        for (size_t i = 0; i < starts.size(); ++i)
        {
            EXPECT_EQ (starts[i].step, expected[i].step) << i;
            EXPECT_NEAR (starts[i].sample, expected[i].sample, 1) << i;
        }

        // Every end that sounds is a step's gate point reached after the move.
        for (const auto& e : ends)
            EXPECT_NEAR (e.sample, jumpAt + (e.step + 0.5 - c.to) * samplesPerStep, 1.0) << e;
    }
}
