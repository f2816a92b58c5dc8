// The listening renders of tools/render: hits land where the sequencer's clock puts them,
// the delay compensation puts the sound on the hit, and renders repeat exactly.

#include "../../tools/render/RenderChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace brumvelt_render;

namespace
{
const ParameterManager& defaultParameters()
{
    static const auto manager = makeDefaultParameters();
    return *manager;
}

// First sample of the left or right master channel at or above the threshold, or -1.
juce::int64 firstSoundAt (const Render& r, double threshold)
{
    for (int i = 0; i < r.audio.getNumSamples(); ++i)
        if (std::abs (r.audio.getSample (0, i)) >= threshold || std::abs (r.audio.getSample (1, i)) >= threshold)
            return i;
    return -1;
}

auto key (const Hit& h) { return std::make_tuple (h.sample, h.instrument, h.velocity); }
} // namespace

TEST (ToolRender, PatternHitsLandOnTheClockStepsWithThePatternVelocities)
{
    Pattern pattern;
    makeDemoPattern (pattern);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Settings settings;
        settings.seconds = 4.0;   // two bars of 16 sixteenths at 120 bpm
        const Render r = renderPattern (pattern, rate, defaultParameters(), settings);

        // Step k starts k/4 beats in, on the first sample at or after that point.
        std::vector<Hit> expected;
        for (int bar = 0; bar < 2; ++bar)
            for (int row = 0; row < BRUMVELT::numInstruments; ++row)
                for (int step = 0; step < 16; ++step)
                {
                    const int s = pattern.track (row).getStep (step);
                    if ((s & StepFlags::On) == 0)
                        continue;
                    const int midiVelocity = (s & StepFlags::Accent) != 0 ? 96 : 64;
                    const auto at = (juce::int64) std::ceil ((bar * 16 + step) * rate * 0.125);
                    expected.push_back ({ at, row, (double) ((float) midiVelocity * 0.007874016f) });
                }

        auto hits = r.hits;
        const auto byKey = [] (const Hit& a, const Hit& b) { return key (a) < key (b); };
        std::sort (hits.begin(), hits.end(), byKey);
        std::sort (expected.begin(), expected.end(), byKey);

        ASSERT_EQ (hits.size(), expected.size());
        for (size_t i = 0; i < hits.size(); ++i)
        {
            EXPECT_EQ (hits[i].sample, expected[i].sample) << i;
            EXPECT_EQ (hits[i].instrument, expected[i].instrument) << i;
            EXPECT_EQ (hits[i].velocity, expected[i].velocity) << i;
        }

        EXPECT_EQ (r.audio.getNumSamples(), (int) std::llround (rate * 4.0));
        EXPECT_TRUE (r.allFinite());
        EXPECT_GT (r.peak(), 0.1);
        EXPECT_LT (r.peak(), 1.0);
        EXPECT_EQ (firstSoundAt (r, 1e-9), 0);   // the first step sounds on the first sample
    }
}

TEST (ToolRender, EveryVoiceSoundsFromItsHitAfterTheDelayCompensation)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (k);
            Settings settings;
            settings.seconds = 2.0;
            const Render r = renderVoice (k, rate, defaultParameters(), settings);

            ASSERT_EQ (r.hits.size(), voiceVelocities().size());
            const auto lead = (juce::int64) std::llround (rate * voiceLeadIn);
            EXPECT_EQ (r.hits[0].sample, lead);
            EXPECT_EQ (r.hits[1].sample, (juce::int64) std::llround (rate * (voiceLeadIn + 0.5)));
            EXPECT_GT (r.latency, 0);

            // Nothing before the hit; sound within a millisecond of it, and the bass drum,
            // which answers on its first sample, exactly on it.
            const auto onset = firstSoundAt (r, 1e-9);
            EXPECT_GE (onset, lead);
            EXPECT_LT (onset, lead + (juce::int64) (rate * 0.001));
            if (k == BRUMVELT::BD)
                EXPECT_EQ (onset, lead);
            EXPECT_TRUE (r.allFinite());
            EXPECT_GT (r.peak(), 0.1);
            EXPECT_LT (r.peak(), 1.0);
        }
}

TEST (ToolRender, RendersRepeatAndTheSeedChangesOnlyTheNoise)
{
    Pattern pattern;
    makeDemoPattern (pattern);
    Settings settings;
    settings.seconds = 2.0;

    const auto same = [] (const Render& a, const Render& b)
    {
        if (a.audio.getNumSamples() != b.audio.getNumSamples())
            return false;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.audio.getNumSamples(); ++i)
                if (a.audio.getSample (ch, i) != b.audio.getSample (ch, i))
                    return false;
        return true;
    };

    EXPECT_TRUE (same (renderPattern (pattern, 48000.0, defaultParameters(), settings),
                       renderPattern (pattern, 48000.0, defaultParameters(), settings)));
    EXPECT_TRUE (same (renderVoice (BRUMVELT::SD, 44100.0, defaultParameters(), settings),
                       renderVoice (BRUMVELT::SD, 44100.0, defaultParameters(), settings)));

    auto seeded = settings;
    seeded.seed = 7u;
    const Render a = renderVoice (BRUMVELT::SD, 44100.0, defaultParameters(), seeded);
    EXPECT_TRUE (same (a, renderVoice (BRUMVELT::SD, 44100.0, defaultParameters(), seeded)));
    EXPECT_FALSE (same (a, renderVoice (BRUMVELT::SD, 44100.0, defaultParameters(), settings)));
    // The bass drum takes no noise and the default buses no random effect: a seed leaves it.
    EXPECT_TRUE (same (renderVoice (BRUMVELT::BD, 44100.0, defaultParameters(), seeded),
                       renderVoice (BRUMVELT::BD, 44100.0, defaultParameters(), settings)));
}
