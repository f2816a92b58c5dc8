// Output of the seven voices and their shared sources over settings the reference
// scenes do not reach: other rates and block sizes, every voice control moving while
// voices ring, extreme velocities, chokes, preset resets and the oscillator bank resting
// while no metal voice sounds, against recordings of every sample.
#include "VoiceTestRig.h"
#include "engine/voices/MetallicShaperPair.h"
#include "support/RecordedOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace voice_tests;

namespace
{
// Small seeded generator of the performance (independent of the voices' own noise).
struct Dice
{
    std::uint64_t state;
    double unit() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (state >> 11) * (1.0 / 9007199254740992.0);
    }
    int below (int n) noexcept { return juce::jmin (n - 1, (int) (unit() * n)); }
};

constexpr int numStreams = 7 + 2; // the voices, then the noise and the oscillator bank

struct Case
{
    const char* name;
    double rate;
    int block;
    double seconds;
    std::uint64_t seed;
    double hitChance;         // per voice and step
    double controlChance;     // a random voice control moves, per step
    bool bankRestsLikeTheCore;
    bool resetMidway;
    double secondRate;        // > 0: the rate changes halfway through
    double playSeconds = 0.0; // > 0: strikes stop here and the tails ring out
    bool shortDecays = false; // every decay at its shortest, so voices fall silent often
};

constexpr int voiceControlIds[] = { 2, 3, 4, 7, 8, 9, 12, 13, 14, 17, 18, 19, 22, 25, 28, 29, 30, 31 };

RecordedOutput renderCase (const Case& c)
{
    VoiceRig rig (c.rate, c.block);
    auto& voices = *rig.voices;
    Dice dice { c.seed };
    std::array<RecordedOutput, numStreams> outputs;

    if (c.shortDecays)
        for (int id : { 4, 13, 18, 22, 25, 29 })
            voices.parameterChanged (id, 0.0);

    const long total = (long) (c.rate * c.seconds);
    const long half = total / 2;
    const double stepSeconds = 60.0 / 132.0 / 4.0;
    long nextStep = 0;
    bool switched = false;

    for (long done = 0; done < total;)
    {
        if (! switched && done >= half)
        {
            switched = true;
            if (c.resetMidway)
                voices.resetVoices();
            if (c.secondRate > 0.0)
            {
                rig.constants.setSampleRate (c.secondRate);
                for (int i = 0; i < 7; ++i)
                    rig.voice (i).prepare();
                voices.prepareSources (true, false, c.block);
            }
        }

        const double rate = rig.constants.sampleRate;

        if (done >= nextStep)
        {
            const bool playing = c.playSeconds <= 0.0 || done < (long) (c.rate * c.playSeconds);
            for (int i = 0; i < 7; ++i)
                if (dice.unit() < c.hitChance && playing)
                {
                    const double pick = dice.unit();
                    rig.strike (i, pick < 0.05 ? 0.0 : pick > 0.95 ? 1.0 : dice.unit());
                }

            if (dice.unit() < c.controlChance)
            {
                const int id = voiceControlIds[dice.below ((int) std::size (voiceControlIds))];
                const double pick = dice.unit();
                voices.parameterChanged (id, pick < 0.15 ? 0.0 : pick > 0.85 ? 1.0 : dice.unit());
            }

            nextStep = done + juce::jmax (1L, (long) (rate * stepSeconds * (0.25 + 1.5 * dice.unit())));
        }

        const int n = (int) juce::jmin ((long) (dice.unit() < 0.1 ? 1 : 1 + dice.below (c.block)), total - done, nextStep - done);

        // The core renders the bank only while a hat or the cymbal sounds.
        const bool metals = voices.closedHiHat.active || voices.openHiHat.active || voices.cymbal.active;
        voices.noise.render (n);
        if (metals || ! c.bankRestsLikeTheCore)
            voices.oscillators.render (n);

        for (int i = 0; i < 7; ++i)
        {
            rig.voice (i).render (n);
            outputs[(size_t) i].add (rig.voice (i).voiceBuffer.getReadPointer (0), n);
        }

        outputs[7].add (voices.noise.lowNoise.getReadPointer (0), n);
        outputs[7].add (voices.noise.bandNoise.getReadPointer (0), n);
        if (metals || ! c.bankRestsLikeTheCore)
        {
            outputs[8].add (voices.oscillators.upperBand.getReadPointer (0), n);
            outputs[8].add (voices.oscillators.lowerBand.getReadPointer (0), n);
        }

        done += n;
    }

    const char* const names[numStreams] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY", "noise", "oscillators" };
    RecordedOutput result;
    for (int i = 0; i < numStreams; ++i)
    {
        result.stream (names[i]);
        const auto& values = outputs[(size_t) i].streams();
        if (! values.empty())
            result.add (values[0].values.data(), (int) values[0].values.size());
    }
    return result;
}

// clang-format off
const Case cases[] = {
    { "44.1k defaults, blocks up to 64", 44100.0, 64, 3.0, 11, 0.4, 0.0, true, false, 0.0 },
    { "48k, controls moving, blocks up to 512", 48000.0, 512, 4.0, 23, 0.3, 0.5, true, false, 0.0 },
    { "96k, sparse hits, long tails, preset reset", 96000.0, 256, 4.0, 37, 0.06, 0.3, true, true, 0.0 },
    { "22.05k dense hits, bank always on", 22050.0, 33, 3.0, 41, 0.8, 0.8, false, false, 0.0 },
    { "192k then 44.1k", 192000.0, 1024, 1.5, 53, 0.25, 0.4, true, false, 44100.0 },
    { "44.1k then 96k, reset, blocks up to 7", 44100.0, 7, 2.0, 67, 0.5, 0.6, true, true, 96000.0 },
    { "48k, shortest decays, strikes then tails, blocks up to 512", 48000.0, 512, 6.0, 71, 0.3, 0.0, true, false, 0.0, 3.0, true },
    { "44.1k, shortest decays, sparse strikes, bank always on", 44100.0, 300, 5.0, 83, 0.1, 0.2, false, false, 0.0, 4.0, true },
    { "22.05k, shortest decays, strikes seconds apart", 22050.0, 200, 16.0, 97, 0.03, 0.0, true, false, 0.0, 0.0, true },
};
// clang-format on
} // namespace

TEST (VoiceExactness, EveryVoiceAndSourceMatchesItsRecording)
{
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (renderCase (c), "voices-" + std::to_string (index++))) << c.name;
}

// The cymbal steps its two shapers side by side; each lane must keep the bits of a
// shaper of its own, including its clamp of negative integrators and its high-pass,
// whether stepped one sub-sample or a whole stretch at a time.
TEST (VoiceExactness, ShaperPairLanesMatchSingleShapers)
{
    struct Setting
    {
        double rate, upperLeak, lowerLeak;
    };
    const Setting settings[] = { { 88200.0, 0.5, 0.3 }, { 96000.0, 0.25, 0.05 }, { 384000.0, 0.9, 0.0 } };

    for (const auto& setting : settings)
    {
        MetallicShaper upper, lower;
        upper.highPass = brumvelt_voices::Biquad::highPass (9200.0, 0.3333333333333333, setting.rate);
        lower.highPass = brumvelt_voices::Biquad::highPass (3300.0, 0.7142857142857143, setting.rate);
        const auto upperFactors = MetallicShaper::factorsFor (setting.upperLeak, setting.rate);
        const auto lowerFactors = MetallicShaper::factorsFor (setting.lowerLeak, setting.rate);

        MetallicShaperPair pair;
        pair.setDepths (0.002, 0.01);
        pair.setHighPasses (upper.highPass, lower.highPass);
        pair.setFactors (upperFactors, lowerFactors);
        MetallicShaperPair stretched = pair;

        constexpr int numSteps = 20000;
        std::vector<double> ratios, drives, outputs;
        Dice dice { 99 };
        for (int i = 0; i < numSteps; ++i)
        {
            // Drives from 0 up to past 1, inputs of either sign up to where the curve saturates.
            const double drive[2] = { dice.unit() < 0.1 ? 0.0 : 1.5 * dice.unit(), dice.unit() < 0.1 ? 0.0 : 1.5 * dice.unit() };
            const double ratio[2] = { brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (dice.unit() - 0.5)),
                                      brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (0.2 * (dice.unit() - 0.5))) };
            double out[2];
            pair.integrateStretch (ratio, drive, out, 1);
            const double expectedUpper = upper.integrateRatio (ratio[0], drive[0], 0.002, upperFactors);
            const double expectedLower = lower.integrateRatio (ratio[1], drive[1], 0.01, lowerFactors);

            ASSERT_EQ (std::memcmp (&out[0], &expectedUpper, sizeof (double)), 0) << "upper lane, step " << i << " at " << setting.rate;
            ASSERT_EQ (std::memcmp (&out[1], &expectedLower, sizeof (double)), 0) << "lower lane, step " << i << " at " << setting.rate;
            ASSERT_EQ (std::memcmp (&pair.integrator[0], &upper.integrator, sizeof (double)), 0) << i;
            ASSERT_EQ (std::memcmp (&pair.integrator[1], &lower.integrator, sizeof (double)), 0) << i;
            ratios.insert (ratios.end(), std::begin (ratio), std::end (ratio));
            drives.insert (drives.end(), std::begin (drive), std::end (drive));
            outputs.insert (outputs.end(), std::begin (out), std::end (out));
        }

        // The same steps taken a stretch at a time, stretches of 0 to 300 steps.
        std::vector<double> stretchOutputs (outputs.size());
        for (int done = 0; done < numSteps;)
        {
            const int count = juce::jmin (numSteps - done, dice.below (301));
            stretched.integrateStretch (ratios.data() + 2 * done, drives.data() + 2 * done, stretchOutputs.data() + 2 * done, count);
            done += count;
        }
        EXPECT_EQ (std::memcmp (stretchOutputs.data(), outputs.data(), outputs.size() * sizeof (double)), 0) << setting.rate;
        EXPECT_EQ (std::memcmp (&stretched, &pair, sizeof (pair)), 0) << setting.rate;

        pair.reset();
        upper.reset();
        lower.reset();
        EXPECT_EQ (pair.integrator[0], 0.0);
        EXPECT_EQ (pair.y1[1], 0.0);
    }
}

// The hats work out their shaper's inputs two sub-samples at a time before the
// integrator's chain runs; that must give the bits of stepping one sub-sample at a time.
TEST (VoiceExactness, HatShaperInputsInPairsMatchStepsOneAtATime)
{
    using simd::Double2;
    for (const double rate : { 88200.0, 192000.0 })
    {
        MetallicShaper single, paired;
        single.highPass = brumvelt_voices::Biquad::highPass (8200.0, 0.5555555555555556, rate);
        paired.highPass = single.highPass;
        const auto factors = MetallicShaper::factorsFor (0.5, rate);
        Dice dice { 7 };

        for (int i = 0; i < 20000; i += 2)
        {
            // Drives of 0 and past 1, inputs of either sign up to where the curve saturates.
            double ratio[2], drive[2];
            for (int k = 0; k < 2; ++k)
            {
                drive[k] = dice.unit() < 0.1 ? 0.0 : 1.5 * dice.unit();
                ratio[k] = brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (dice.unit() - 0.5));
            }
            const double expected[2] = { single.integrateRatio (ratio[0], drive[0], 0.002, factors),
                                         single.integrateRatio (ratio[1], drive[1], 0.002, factors) };
            double input[2];
            MetallicShaper::integratorInput (Double2::load_unaligned (ratio), Double2::load_unaligned (drive), 0.002).store_unaligned (input);
            const double got[2] = { paired.integrateInput (input[0], factors), paired.integrateInput (input[1], factors) };

            ASSERT_EQ (std::memcmp (got, expected, sizeof got), 0) << "sub-sample " << i << " at " << rate;
        }
    }
}

// A voice that cannot fall silent within a stretch renders it in passes (envelopes, shapers,
// exps, mix and the way down each over the whole stretch); otherwise it goes sample by sample.
// With a silence detector that decays at once and never stops the voice, every stretch takes
// the sample-by-sample path: each voice must give the bits of the passes.
TEST (VoiceExactness, StretchesRenderTheBitsOfSampleBySample)
{
    struct Strike
    {
        double seconds;
        int voice;
        double velocity;
    };
    const Strike strikes[] = { { 0.0, 6, 1.0 }, { 0.0, 4, 0.8 }, { 0.01, 5, 0.6 }, { 0.02, 0, 0.9 },
                               { 0.03, 1, 0.7 }, { 0.05, 2, 1.0 }, { 0.07, 3, 0.4 }, { 0.2, 4, 0.3 },
                               { 0.31, 6, 0.2 }, { 0.4, 5, 1.0 }, { 0.5, 1, 0.2 }, { 0.62, 4, 1.0 } };
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    VoiceRig passes (rate, block), sampleBySample (rate, block);
    for (int v = 0; v < 7; ++v)
    {
        passes.voice (v).silenceHoldSeconds = sampleBySample.voice (v).silenceHoldSeconds = 1.0e9;
        sampleBySample.voice (v).silenceFollowerFactor = 0.5;
    }

    const int numBlocks = (int) (1.5 * rate) / block;
    size_t next = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (; next < std::size (strikes) && strikes[next].seconds * rate < (b + 1) * block; ++next)
        {
            passes.strike (strikes[next].voice, strikes[next].velocity);
            sampleBySample.strike (strikes[next].voice, strikes[next].velocity);
        }
        passes.renderBlock (block);
        sampleBySample.renderBlock (block);
        for (int v = 0; v < 7; ++v)
            ASSERT_EQ (std::memcmp (passes.voice (v).voiceBuffer.getReadPointer (0),
                                    sampleBySample.voice (v).voiceBuffer.getReadPointer (0), block * sizeof (double)), 0)
                << "voice " << v << ", block " << b;
    }
}

// The metal voices raise their bands with the half-band's branches in two lanes; that must
// give the bits and leave the state of HalfBandStage::up, from any state.
TEST (VoiceExactness, UpsamplerLanesGiveTheBitsOfTheStage)
{
    Dice dice { 3 };
    HalfBandStage stage, laneStage;
    for (int run = 0; run < 50; ++run)
    {
        UpsamplerLanes lanes (laneStage);
        const int length = dice.below (300);
        for (int i = 0; i < length; ++i)
        {
            // Band-limited levels, with now and then a jump to full scale or a denormal.
            const double u = dice.unit() < 0.05 ? (dice.unit() < 0.5 ? 1.0 : 1.0e-310) : 0.6 * (dice.unit() - 0.5);
            double first = 0.0, second = 0.0;
            stage.up (u, first, second);
            const double expected[2] = { first, second };
            double got[2];
            lanes.up (u).store_unaligned (got);
            ASSERT_EQ (std::memcmp (got, expected, sizeof got), 0) << "run " << run << ", input " << i;
        }
        lanes.putBack (laneStage);
        ASSERT_TRUE (laneStage.holdsTheSameAs (stage)) << "run " << run;
    }
}

// The hats raise the upper band and find its curve ratios in passes of their own; a cymbal
// that takes a stretch a hat kept must render the bits of one that raised the band itself.
TEST (VoiceExactness, CymbalOnAHatsKeptStretchRendersItsOwnBits)
{
    for (const int block : { 512, 100 })
    {
        VoiceRig withHats (48000.0, block), alone (48000.0, block);
        withHats.strike (4, 0.9);
        withHats.strike (5, 0.7);
        withHats.strike (6, 1.0);
        alone.strike (6, 1.0);
        for (int b = 0; b < 24000 / block; ++b)
        {
            withHats.renderBlock (block);
            alone.renderBlock (block);
            ASSERT_EQ (std::memcmp (withHats.voice (6).voiceBuffer.getReadPointer (0),
                                    alone.voice (6).voiceBuffer.getReadPointer (0), (size_t) block * sizeof (double)), 0)
                << "block " << b << " of " << block;
        }
    }
}

// A metal voice takes the curve ratios another one kept for a stretch only when its
// half-band stage holds the same bits and the stretch's input is the same; then they and
// the stage's state after the stretch are those it would have found itself.
TEST (VoiceExactness, KeptUpperStretchIsTakenOnlyWhenItsInputAndStageMatch)
{
    SampleRateConstants constants;
    constants.setSampleRate (48000.0);
    OscillatorBank bank (constants);
    bank.setBlockSize (512);
    bank.prepare();
    bank.render (512);
    const double* in = bank.upperBand.getReadPointer (0);

    // The stretch from 128 on, raised by a stage that has already run on the first 128 samples.
    auto raise = [&] (HalfBandStage& stage, int start, int length, std::vector<double>& ratios)
    {
        ratios.assign ((size_t) (2 * length), 0.0);
        for (int k = 0; k < length; ++k)
        {
            double u0 = 0.0, u1 = 0.0;
            stage.up (in[start + k], u0, u1);
            ratios[(size_t) (2 * k)] = brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (u0));
            ratios[(size_t) (2 * k + 1)] = brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (u1));
        }
    };
    HalfBandStage before;
    for (int k = 0; k < 128; ++k)
    {
        double u0 = 0.0, u1 = 0.0;
        before.up (in[k], u0, u1);
    }
    HalfBandStage after = before;
    std::vector<double> ratios;
    raise (after, 128, 100, ratios);
    bank.keepUpperStretch (128, 100, in + 128, before, after, ratios.data());

    std::vector<double> changedInput (in + 128, in + 228);
    changedInput[99] += 1e-9;
    HalfBandStage negativeZero = before;
    HalfBandStage::State nudged = before.getState();
    nudged.bY = nudged.bY == 0.0 ? -0.0 : std::nextafter (nudged.bY, 1.0);
    negativeZero.setState (nudged);
    HalfBandStage otherPhase = before;
    HalfBandStage::State otherPhaseState = before.getState();
    otherPhaseState.phase = 1;
    otherPhase.setState (otherPhaseState);

    struct Ask
    {
        const char* name;
        int start, length;
        const double* input;
        HalfBandStage stage;
        bool taken;
    };
    const Ask asks[] = {
        { "same stage and input", 128, 100, in + 128, before, true },
        { "a stage one bit apart", 128, 100, in + 128, negativeZero, false },
        { "a stage in its other phase", 128, 100, in + 128, otherPhase, false },
        { "one input sample changed", 128, 100, changedInput.data(), before, false },
        { "a shorter stretch", 128, 99, in + 128, before, false },
        { "another stretch", 0, 100, in + 128, before, false },
    };

    for (const auto& ask : asks)
    {
        HalfBandStage stage = ask.stage;
        const double* taken = bank.sharedUpperRatios (ask.start, ask.length, ask.input, stage);
        ASSERT_EQ (taken != nullptr, ask.taken) << ask.name;
        if (taken == nullptr)
        {
            const double got = stage.getState().bY, want = ask.stage.getState().bY;
            EXPECT_EQ (std::memcmp (&got, &want, sizeof (double)), 0) << ask.name;
            continue;
        }

        // What the voice would have found itself.
        HalfBandStage own = ask.stage;
        std::vector<double> ownRatios;
        raise (own, ask.start, ask.length, ownRatios);
        EXPECT_EQ (std::memcmp (taken, ownRatios.data(), ownRatios.size() * sizeof (double)), 0) << ask.name;
        const HalfBandStage::State s = stage.getState(), o = own.getState();
        const double got[4] = { s.aX, s.aY, s.bX, s.bY };
        const double want[4] = { o.aX, o.aY, o.bX, o.bY };
        EXPECT_EQ (std::memcmp (got, want, sizeof got), 0) << ask.name;
        EXPECT_EQ (s.phase, o.phase) << ask.name;
    }
}

//==============================================================================
// A strike that lands while a tail is about to end: the voice renders sample by sample
// there (its silence may end the sound at any sample), and a new strike must sound with
// the same bits as ever. Each voice is struck again at several points of that last stretch.
TEST (VoiceExactness, StrikesAtTheEndOfATailMatchTheRecordings)
{
    for (int voice = 0; voice < 7; ++voice)
    {
        RecordedOutput output;
        for (int delay : { 0, 1, 3, 7, 15 })
        {
            VoiceRig rig (48000.0, 64);
            auto& voices = *rig.voices;
            auto renderChunk = [&] (int n)
            {
                voices.noise.render (n);
                voices.oscillators.render (n);
                auto& v = rig.voice (voice);
                v.render (n);
                output.add (v.voiceBuffer.getReadPointer (0), n);
            };

            rig.strike (voice, 0.9);
            // Up to 20 s for the tail to reach its last stretch, then `delay` chunks more.
            int chunks = 0;
            while (chunks < 48000 * 20 / 32 && rig.voice (voice).active && rig.voice (voice).silenceCannotStopWithin (64))
            {
                renderChunk (32);
                ++chunks;
            }
            EXPECT_TRUE (rig.voice (voice).active) << voice;
            for (int k = 0; k < delay && rig.voice (voice).active; ++k)
                renderChunk (32);
            rig.strike (voice, 0.6);
            for (int k = 0; k < 48000 / 2 / 32; ++k)
                renderChunk (k % 3 == 0 ? 7 : 32);
        }
        EXPECT_TRUE (matchesRecording (output, "voice-late-strike-" + std::to_string (voice))) << voice;
    }
}
