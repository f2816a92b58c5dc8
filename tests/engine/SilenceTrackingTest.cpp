/*
 * Holds the instrument's block-wise silence tracking to the result of one trackSilence call per
 * sample. The two comparison tests put a pair of fresh instruments in the same start state, drive
 * one sample by sample and the other through trackSilenceBlock or trackQuietSamples, then compare
 * snapshots. trackSilenceBlock is used only after silenceCannotStopWithin agrees to the block
 * length, while trackQuietSamples runs without asking. The last test holds that check itself
 * against a probe fed zeros.
 */
#include "engine/Instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct SilenceState
{
    bool active, sounding;
    double follower, silentSeconds;
};

// The braces fill SilenceState by position, so the order here must follow its declaration:
// swapping the two bools or the two doubles would still compile and mislabel the values.
SilenceState stateOf (const DrumMachineInstrument& v)
{
    return { v.active, v.sounding, v.silenceFollower, v.silentSeconds };
}

// The block form against one trackSilence call per sample: same state, bit for bit, and
// `active` never changing inside a block the check let through.
TEST (SilenceTracking, BlockFormLeavesThePerSampleState)
{
    SampleRateConstants constants (48000.0);
    const double loud = 0.5, quiet = 1e-6;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Start { const char* name; bool active, sounding; double follower, silentSeconds, hold; };
    // In the third row 0.0001 s of the hold is left, 4.8 samples at 48 kHz, so most of the signals
    // outlast it.
    const Start starts[] = {
        { "just struck", true, true, 1.0, 0.0, 0.05 },
        { "follower near threshold", true, true, DrumMachineInstrument::silenceThreshold * 1.001, 0.0, 0.001 },
        { "follower under threshold, hold nearly over", true, true, DrumMachineInstrument::silenceThreshold * 0.5, 0.0009, 0.001 },
        { "stopped", false, false, 1e-6, 0.5, 0.001 },
        { "stopped but sounding", false, true, 0.3, 0.0, 0.001 },
    };
    struct Signal { const char* name; std::vector<double> y; };
    // Calls f once per index from 0 upwards. The sparse signal, for example, is loud at 5, 66,
    // 127, 188 and 249 and NaN at multiples of 7.
    auto pattern = [] (int n, auto f) { std::vector<double> y ((size_t) n); for (int i = 0; i < n; ++i) y[(size_t) i] = f (i); return y; };
    const Signal signals[] = {
        { "all loud", pattern (512, [&] (int i) { return (i % 2 ? loud : -loud); }) },
        { "all quiet", pattern (512, [&] (int) { return quiet; }) },
        { "loud, then quiet", pattern (300, [&] (int i) { return i < 100 ? loud : -quiet; }) },
        { "quiet, loud last", pattern (200, [&] (int i) { return i == 199 ? -loud : 0.0; }) },
        { "sparse loud, NaN between", pattern (257, [&] (int i) { return i % 61 == 5 ? loud : (i % 7 == 0 ? nan : quiet); }) },
        { "one sample", { loud } },
    };

    int blocksTaken = 0;
    for (const auto& start : starts)
        for (const auto& signal : signals)
        {
            SCOPED_TRACE (std::string (start.name) + " / " + signal.name);
            DrumMachineInstrument a (constants), b (constants);
            for (auto* v : { &a, &b })
            {
                // prepare() comes before the field writes so that nothing it sets can replace the
                // start state.
                v->prepare();
                v->active = start.active;
                v->sounding = start.sounding;
                v->silenceFollower = start.follower;
                v->silentSeconds = start.silentSeconds;
                v->silenceHoldSeconds = start.hold;
            }
            const int n = (int) signal.y.size();
            // The answer is asked for before any sample is tracked and sees only the length, not
            // the signal. A refusal skips the pair instead of failing it.
            if (! b.silenceCannotStopWithin (n))
                continue;
            ++blocksTaken;
            for (double y : signal.y)
            {
                a.trackSilence (y);
                // Checked after each sample, since a change of `active` that was undone later in
                // the block would not show in the final snapshot.
                EXPECT_EQ (a.active, start.active);
            }
            b.trackSilenceBlock (signal.y.data(), n);
            const auto sa = stateOf (a), sb = stateOf (b);
            EXPECT_EQ (sa.active, sb.active);
            EXPECT_EQ (sa.sounding, sb.sounding);
            // EXPECT_EQ compares doubles without tolerance, and a NaN would fail even if both
            // sides held it.
            EXPECT_EQ (sa.follower, sb.follower);
            EXPECT_EQ (sa.silentSeconds, sb.silentSeconds);
        }
    // If the check refused every block, the comparisons above would all be skipped and the test
    // would pass without testing anything.
    EXPECT_GT (blocksTaken, 0);
}

// Quiet runs in any state, including the ones that end the sound part-way.
TEST (SilenceTracking, QuietRunLeavesThePerSampleState)
{
    SampleRateConstants constants (44100.0);
    const double threshold = DrumMachineInstrument::silenceThreshold;
    struct Start { bool active, sounding; double follower, silentSeconds, hold; };
    // At 44.1 kHz a hold of 0.01 s is 441 samples and one of 0.001 s about 44, so runs of 40 and
    // 700 lie on either side of both.
    const Start starts[] = {
        { true, true, 1.0, 0.0, 0.01 },
        { true, true, threshold * 1.02, 0.0, 0.001 },
        { true, true, threshold * 0.5, 0.0009, 0.001 },
        { true, false, 0.2, 0.0, 0.001 },
        { false, false, 0.0, 3.0, 0.001 },
    };
    for (const auto& start : starts)
        for (int k : { 0, 1, 40, 700 })
        {
            DrumMachineInstrument a (constants), b (constants);
            for (auto* v : { &a, &b })
            {
                v->prepare();
                v->active = start.active;
                v->sounding = start.sounding;
                v->silenceFollower = start.follower;
                v->silentSeconds = start.silentSeconds;
                v->silenceHoldSeconds = start.hold;
            }
            for (int i = 0; i < k; ++i)
                a.trackSilence (0.0);
            // For k = 0 the loop above does nothing, so this call must leave the state untouched.
            b.trackQuietSamples (k);
            const auto sa = stateOf (a), sb = stateOf (b);
            EXPECT_EQ (sa.active, sb.active) << start.follower << " over " << k;
            EXPECT_EQ (sa.sounding, sb.sounding) << start.follower << " over " << k;
            EXPECT_EQ (sa.follower, sb.follower) << start.follower << " over " << k;
            EXPECT_EQ (sa.silentSeconds, sb.silentSeconds) << start.follower << " over " << k;
        }
}

// The check refuses every block in which quiet samples could stop the voice.
TEST (SilenceTracking, CheckRefusesBlocksThatCanStopTheVoice)
{
    SampleRateConstants constants (48000.0);
    DrumMachineInstrument v (constants);
    v.prepare();
    // With no hold to wait out, a stop comes as early as the follower allows, the hardest case for
    // the check.
    v.silenceHoldSeconds = 0.0;
    v.active = v.sounding = true;
    for (double follower : { 1.0, 0.5, 1e-3, DrumMachineInstrument::silenceThreshold * 1.01 })
        for (int n : { 1, 64, 512, 2048 })
        {
            v.silenceFollower = follower;
            // Tracking changes the state, so each length gets a new probe, while v is only queried
            // and can be reused.
            DrumMachineInstrument probe (constants);
            probe.prepare();
            probe.silenceHoldSeconds = 0.0;
            probe.active = probe.sounding = true;
            probe.silenceFollower = follower;
            for (int i = 0; i < n; ++i)
                probe.trackSilence (0.0);
            // Tested in one direction only: refusing a block the probe survives is allowed,
            // accepting one that stops it is not.
            if (! probe.active)
                EXPECT_FALSE (v.silenceCannotStopWithin (n)) << follower << " over " << n;
        }
}
} // namespace
