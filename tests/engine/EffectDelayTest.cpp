/*
 * Checks the delay's timing, mix, feedback, tail flag and stability, partly by reading line
 * targets and partly by rendering impulses and noise. The timing checks rest on one relation: a
 * line's target is 9 samples short of the asked delay, while an impulse comes out after the full
 * delay. Rendering overwrites the buffers it is given, so they have to be refilled before they
 * serve as input again. Tests that measure impulses make their settings first and call reset
 * before any audio.
 */
#include "engine/effects/InsertDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using DelayEffect = effects::InsertDelay;

namespace
{
// The switch reading follows normalised and is on above 0.5. Rows 4, 7 and 8 are varied through
// intValue in the random test, the others through value or normalised.
ParameterReading delayReading (int row, double value, double normalised, int intValue = 0)
{
    auto r = ParameterReading::make (169 + row, value, normalised, intValue, normalised > 0.5);
    r.row = row;
    return r;
}

struct DelayRig
{
    explicit DelayRig (double rate = 44100.0) : constants (rate), delay (constants) {}

    void render (std::vector<double>& l, std::vector<double>& r)
    {
        // The last block may be shorter: 8000 samples make 15 blocks of 512 and one of 320. Only
        // l's size is looked at, so r has to be at least as long.
        for (size_t start = 0; start < l.size(); start += 512)
        {
            const int n = (int) std::min<size_t> (512, l.size() - start);
            delay.process (l.data() + start, r.data() + start, n);
        }
    }

    // Has to stay declared before delay: members are built in declaration order, and delay's
    // constructor takes constants.
    SampleRateConstants constants;
    DelayEffect delay;
};

// The strict comparison keeps the first of equal peaks. A start above 0 lets a caller pass over a
// dry impulse at the head of the buffer.
size_t peakIndex (const std::vector<double>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}
} // namespace

TEST (EffectDelay, CentredLineLimitsAndClamps)
{
    DelayRig rig;
    auto& line = rig.delay.getLine (0);
    // The asked delay is cut by 9 and then raised to at least 16: 100 gives 91, while 20 would
    // give 11 and 0 would give -9, so both end at 16.
    const std::pair<float, float> cases[] = { { 0.0f, 16.0f }, { 20.0f, 16.0f }, { 100.0f, 91.0f } };
    for (auto [asked, expected] : cases)
    {
        line.setDelay (asked);
        EXPECT_FLOAT_EQ (line.getTargetDelay(), expected) << asked;
    }
    line.setDelay ((float) line.getLength() + 1000.0f);
    EXPECT_FLOAT_EQ (line.getTargetDelay(), (float) (line.getLength() - 1));
}

TEST (EffectDelay, SyncedAndFreeTimes)
{
    DelayRig rig;
    auto& d = rig.delay;
    d.setRateDuration (0); // 1/4
    struct Case { int sync; double seconds; };
    // The quarter lasts 0.5 s here, which is 120 bpm. Sync 2 is straight, 0 the triplet and 1 the
    // dotted length, so the targets are 22041, 14691 and 33066 samples. Dotted has to come last,
    // as the tempo check after the loop relies on it.
    for (auto c : { Case { 2, 0.5 }, Case { 0, 1.0 / 3.0 }, Case { 1, 0.75 } })
    {
        d.setRateSync (c.sync);
        EXPECT_NEAR (d.getLine (0).getTargetDelay(), (float) (44100.0 * c.seconds) - 9.0f, 0.01) << c.sync;
        EXPECT_NEAR (d.getLine (1).getTargetDelay(), (float) (44100.0 * c.seconds) - 9.0f, 0.01) << c.sync;
    }

    // The host tempo moves the synced time: 1/4 dotted at 60 bpm is 1.5 s.
    d.setTempo (60.0);
    EXPECT_NEAR (d.getLine (0).getTargetDelay(), 44100.0f * 1.5f - 9.0f, 0.01);

    // Off keeps the factor and switches to the free time.
    d.parameterChanged (delayReading (6, 250.0, 0.1));
    d.setRateSync (3);
    EXPECT_NEAR (d.getLine (0).getTargetDelay(), 44100.0f * 0.25f - 9.0f, 0.01);
    // A dotted note lasts 1.5 times as long, so its rate factor is 1 / 1.5, and 0.5 s divided by
    // it gives the 0.75 s above.
    EXPECT_DOUBLE_EQ (d.getSyncRateFactor(), 0.6666666666666666);

    DelayRig rig48 (48000.0);
    // No sync mode was set on this rig, so it also shows that a new delay runs on the free time.
    rig48.delay.parameterChanged (delayReading (6, 1000.0, 0.5));
    EXPECT_NEAR (rig48.delay.getLine (0).getTargetDelay(), 48000.0f - 9.0f, 0.01);
}

TEST (EffectDelay, ImpulseArrivesAtTheDelayTime)
{
    DelayRig rig;
    auto& d = rig.delay;
    d.setFreeTime (100.0);
    d.setMix (1.0);
    // 0.5 is the centre of the spread and delays neither side.
    d.setSpread (0.5);
    d.reset();
    std::vector<double> l (8000, 0.0), r (8000, 0.0);
    l[10] = r[10] = 1.0;
    rig.render (l, r);
    // 100 ms is 4410 samples. A second echo would be due at 8830, past the end of the buffer, so
    // it can't be mistaken for the first.
    EXPECT_NEAR ((double) peakIndex (l), 10.0 + 4410.0, 1.0);
    EXPECT_NEAR ((double) peakIndex (r), 10.0 + 4410.0, 1.0);
    EXPECT_NEAR (l[10], 0.0, 1e-12); // fully wet: no dry impulse
    EXPECT_GT (std::abs (l[peakIndex (l)]), 0.8);
}

TEST (EffectDelay, MixLawAndSpread)
{
    for (double spreadN : { 0.0, 1.0 })
    {
        DelayRig rig;
        auto& d = rig.delay;
        d.setFreeTime (50.0);
        d.setMix (0.5);
        d.setSpread (spreadN);
        d.reset();
        std::vector<double> l (10000, 0.0), r (10000, 0.0);
        l[0] = r[0] = 1.0;
        rig.render (l, r);
        EXPECT_DOUBLE_EQ (l[0], 1.0); // dry at full level at 50 %
        const double base = 2205.0;
        // Starting at 100 passes over the dry impulse at index 0, which could otherwise be taken
        // for the peak.
        const size_t pl = peakIndex (l, 100), pr = peakIndex (r, 100);
        if (spreadN == 0.0)
        {
            // -100 %: the left side waits a further half of the left delay.
            EXPECT_NEAR ((double) pr, base, 1.0);
            // Half of the line's 2196 samples is 1098, so the left peak is due near 2205 + 1098 =
            // 3303.
            EXPECT_NEAR ((double) pl, base + std::floor (0.5 * (base - 9.0)), 2.0);
        }
        else
        {
            EXPECT_NEAR ((double) pl, base, 1.0);
            EXPECT_NEAR ((double) pr, base + std::floor (0.5 * (base - 9.0)), 2.0);
        }
    }
}

TEST (EffectDelay, FullFeedbackDecaysByPointNine)
{
    DelayRig rig;
    auto& d = rig.delay;
    d.setFreeTime (10.0);
    d.setMix (1.0);
    d.setFeedback (1.0);
    d.setSpread (0.5);
    d.reset();
    std::vector<double> l (441 * 6, 0.0), r (441 * 6, 0.0);
    l[0] = r[0] = 1.0;
    rig.render (l, r);
    // Each pass smears the impulse through the interpolator, so compare the echoes' areas
    // (the interpolator's DC gain is 1) rather than their peaks.
    auto area = [&] (size_t from) { double s = 0.0; for (size_t i = from; i < from + 441; ++i) s += l[i]; return s; };
    // Echoes land near 441, 882 and 1323. Windows of 441 samples starting at 220, 661 and 1102
    // hold one echo each, about in the middle, so neighbouring areas compare one pass with the
    // next.
    EXPECT_NEAR (area (441 + 220) / area (220), 0.9, 0.005);
    EXPECT_NEAR (area (882 + 220) / area (441 + 220), 0.9, 0.005);
}

TEST (EffectDelay, TailFlagsHoldTenSecondsAfterTheLastOutput)
{
    DelayRig rig;
    auto& d = rig.delay;
    d.setFreeTime (10.0);
    d.setMix (1.0);
    d.setSpread (0.5);
    d.reset();
    std::vector<double> l (441, 0.0), r (441, 0.0);
    l[0] = 1.0;
    rig.render (l, r);
    EXPECT_TRUE (d.hasTail());
    std::vector<double> silence (44100, 0.0), silenceR (44100, 0.0);
    // Nine seconds of silence still lie inside the ten-second hold; the two after the next check
    // go past it. Both buffers are cleared each time because render has replaced them with output.
    for (int s = 0; s < 9; ++s)
    {
        std::fill (silence.begin(), silence.end(), 0.0);
        std::fill (silenceR.begin(), silenceR.end(), 0.0);
        rig.render (silence, silenceR);
    }
    EXPECT_TRUE (d.hasTail());
    for (int s = 0; s < 2; ++s)
    {
        std::fill (silence.begin(), silence.end(), 0.0);
        std::fill (silenceR.begin(), silenceR.end(), 0.0);
        rig.render (silence, silenceR);
    }
    EXPECT_FALSE (d.hasTail());
    for (double v : silence)
        ASSERT_EQ (v, 0.0);
}

// The hold counts from the last loud input or output: input after a quiet stretch restarts it,
// and echoes that ring on after the input (about 1.05 s at 0.9 feedback, then 0.63 s of
// follower decay) push its start back; in either channel, however the blocks split the audio.
TEST (EffectDelay, TailHoldCountsFromTheLastLoudInputOrEcho)
{
    struct Case
    {
        int channel;
        double feedback;
        double secondImpulseAt, stillHeldAt, goneAt;   // seconds; no second impulse below 0
    };
    // With a second impulse at 6 s the hold lasts to about 16 s; counted from the first impulse it
    // would be over by 15. With full feedback, 1.05 + 0.63 + 10 gives about 11.7 s, which lies
    // between the two checks, whereas a hold counted from the input alone would be gone by 11.3.
    const Case cases[] { { 0, 0.0, 6.0, 15.0, 18.0 }, { 1, 0.0, 6.0, 15.0, 18.0 }, { 0, 1.0, -1.0, 11.3, 12.5 },
                         { 1, 1.0, -1.0, 11.3, 12.5 } };
    for (const Case& c : cases)
        for (const int block : { 64, 441 })
        {
            DelayRig rig;
            auto& d = rig.delay;
            d.setFreeTime (10.0);
            d.setMix (1.0);
            // The spread delays the side that gets the impulse: below 0.5 that is the left, above
            // it the right.
            d.setSpread (c.channel == 0 ? 0.2 : 0.8);
            d.setFeedback (c.feedback);
            d.reset();
            long done = 0;
            // Renders from where the last call stopped, so the times have to rise from call to
            // call. An impulse is written only in the call whose span contains it, and a time of
            // -1 is dropped by the at >= 0.0 test.
            auto runUntil = [&] (double seconds)
            {
                const long end = std::lround (seconds * 44100.0);
                std::vector<double> l ((size_t) (end - done), 0.0), r (l.size(), 0.0);
                for (double at : { 0.0, c.secondImpulseAt })
                    if (const long i = std::lround (at * 44100.0) - done; at >= 0.0 && i >= 0 && i < (long) l.size())
                        (c.channel == 0 ? l : r)[(size_t) i] = 1.0;
                for (size_t start = 0; start < l.size(); start += (size_t) block)
                    d.process (l.data() + start, r.data() + start, (int) std::min<size_t> ((size_t) block, l.size() - start));
                done = end;
            };
            runUntil (c.stillHeldAt);
            EXPECT_TRUE (d.hasTail()) << "channel " << c.channel << " feedback " << c.feedback << " block " << block;
            runUntil (c.goneAt);
            EXPECT_FALSE (d.hasTail()) << "channel " << c.channel << " feedback " << c.feedback << " block " << block;
        }
}

TEST (EffectDelay, ResonantFeedbackLoopStaysBounded)
{
    // Band pass at the top resonance peaks at 1.43; with 90 % feedback the loop would grow.
    for (int type : { 1, 2, 3 })
    {
        DelayRig rig;
        auto& d = rig.delay;
        d.setFreeTime (5.0);
        d.setMix (1.0);
        d.setFeedback (1.0);
        d.setFilterType (type);
        d.setFilterResonance (1.0);
        d.setFilterCutoff (type == 3 ? 15000.0 : 1000.0);
        d.reset();
        const double loopPeak = d.getFilterPeakGain() * d.getInterpolatorPeakGain();
        // With a filter peak of 1.43 the loop gain is about 1.29 before the interpolator's share.
        // The check makes sure the setting really is one that needs holding back.
        EXPECT_GT (loopPeak * 0.9, 1.0) << type; // unguarded, this setting would grow
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        std::vector<double> l (44100 * 4), r (44100 * 4);
        // One second of noise is followed by three of silence. The peak of the first second is the
        // reference, and the last second must stay below it.
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double x = i < 44100 ? u (rng) : 0.0;
            l[i] = x;
            r[i] = -x;
        }
        rig.render (l, r);
        double early = 0.0, late = 0.0;
        for (size_t i = 0; i < 44100; ++i)
            early = std::max (early, std::abs (l[i]));
        for (size_t i = l.size() - 44100; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            late = std::max (late, std::abs (l[i]));
        }
        EXPECT_LT (late, early) << type;
    }
}

TEST (EffectDelay, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (2024);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        DelayRig rig (rate);
        auto& d = rig.delay;
        std::vector<double> l (2048), r (2048);
        // There is no reset between trials, so delay times, filter types and tempo jump while the
        // lines still hold earlier audio.
        for (int trial = 0; trial < 1000; ++trial)
        {
            d.parameterChanged (delayReading (1, 0.0, u (rng)));
            d.parameterChanged (delayReading (2, 20.0 + u (rng) * 21980.0, u (rng)));
            d.parameterChanged (delayReading (3, 0.0, u (rng)));
            d.parameterChanged (delayReading (4, 0.0, 0.0, (int) (u (rng) * 4.0)));
            d.parameterChanged (delayReading (5, 0.0, u (rng)));
            d.parameterChanged (delayReading (6, 1.0 + u (rng) * 2999.0, u (rng)));
            d.parameterChanged (delayReading (7, 0.0, 0.0, (int) (u (rng) * 4.0)));
            d.parameterChanged (delayReading (8, 0.0, 0.0, (int) (u (rng) * 4.0)));
            d.parameterChanged (delayReading (9, 0.0, u (rng)));
            d.setTempo (20.0 + u (rng) * 979.0);
            const int n = 1 + (int) (u (rng) * 2047.0);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = u (rng) * 2.0 - 1.0;
                r[(size_t) i] = u (rng) * 2.0 - 1.0;
            }
            d.process (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 100.0 && std::abs (r[(size_t) i]) < 100.0)
                    << "rate " << rate << " trial " << trial;
        }
    }
}

TEST (EffectDelay, ExtremeTempoAndSpreadStayInsideTheirRings)
{
    for (double rate : { 22050.0, 96000.0, 192000.0 })
    {
        DelayRig rig (rate);
        auto& d = rig.delay;
        d.setRateDuration (0);
        d.setRateSync (1);    // dotted quarter: the longest synced time
        // A dotted quarter at 1 bpm would last 90 s, so the target has to stop at the line's
        // length - 1.
        d.setTempo (1.0);     // beyond the 24 s line
        d.setSpread (1.0);    // +100 %: half the line again on the right
        d.setMix (1.0);
        d.setFeedback (1.0);
        EXPECT_LE (d.getLine (0).getTargetDelay(), (float) (d.getLine (0).getLength() - 1));
        std::vector<double> l (4096, 0.5), r (4096, -0.5);
        rig.render (l, r);
        EXPECT_LT (d.getSpreadOffset(), d.getSpreadRingSize());
        // Goes from the longest time to a very short one without a reset, so the read positions
        // move a long way while the rings keep their contents.
        d.setTempo (999.0);
        d.setRateDuration (3);
        d.setRateSync (0);
        rig.render (l, r);
        for (double v : l)
            ASSERT_TRUE (std::isfinite (v));
    }
}
