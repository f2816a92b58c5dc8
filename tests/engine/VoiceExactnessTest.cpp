// Exact output of the seven voices and their shared sources over settings the reference
// scenes do not reach: other rates and block sizes, every voice control moving while
// voices ring, extreme velocities, chokes, preset resets and the oscillator bank resting
// while no metal voice sounds. Each case is compared with a digest of every sample, so a
// faster render must keep every bit of every output.
#include "VoiceTestRig.h"
#include "engine/voices/MetallicShaperPair.h"
#include "OutputDigest.h"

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

constexpr int numDigests = 7 + 2; // the voices, then the noise and the oscillator bank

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
    std::uint64_t expected[numDigests];
    double playSeconds = 0.0; // > 0: strikes stop here and the tails ring out
    bool shortDecays = false; // every decay at its shortest, so voices fall silent often
};

constexpr int voiceControlIds[] = { 2, 3, 4, 7, 8, 9, 12, 13, 14, 17, 18, 19, 22, 25, 28, 29, 30, 31 };

std::array<std::uint64_t, numDigests> renderCase (const Case& c)
{
    VoiceRig rig (c.rate, c.block);
    auto& voices = *rig.voices;
    Dice dice { c.seed };
    std::array<OutputDigest, numDigests> digests;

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
            digests[(size_t) i].add (rig.voice (i).voiceBuffer.getReadPointer (0), n);
        }

        digests[7].add (voices.noise.lowNoise.getReadPointer (0), n);
        digests[7].add (voices.noise.bandNoise.getReadPointer (0), n);
        if (metals || ! c.bankRestsLikeTheCore)
        {
            digests[8].add (voices.oscillators.upperBand.getReadPointer (0), n);
            digests[8].add (voices.oscillators.lowerBand.getReadPointer (0), n);
        }

        done += n;
    }

    std::array<std::uint64_t, numDigests> result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = digests[i].value();
    return result;
}

const char* const digestNames[numDigests] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY", "noise", "oscillators" };

// clang-format off
const Case cases[] = {
    { "44.1k defaults, blocks up to 64", 44100.0, 64, 3.0, 11, 0.4, 0.0, true, false, 0.0,
      { 0x618167007483794d, 0x78ece6e4dc69f952, 0x68a3597bffe99d62, 0x8a232ea3258067ec, 0x830e2e22990fc8cb, 0x1bc97e1fc37f84aa, 0x874c328a86a74e47, 0xec3b442f3591d229, 0xa81890072edee1e2 } },
    { "48k, controls moving, blocks up to 512", 48000.0, 512, 4.0, 23, 0.3, 0.5, true, false, 0.0,
      { 0x7ca5ceefa5b2b0d0, 0x09c660a66f5cb233, 0x47dce61bcc6f24bb, 0x886ff79980882808, 0xa572dc748aecc15e, 0x1a2ba7912e240a04, 0x73af7c5d7b809c7b, 0x13fe8186503a2272, 0xa43d4d69fe0c32dd } },
    { "96k, sparse hits, long tails, preset reset", 96000.0, 256, 4.0, 37, 0.06, 0.3, true, true, 0.0,
      { 0x49a107cac9eba518, 0x726363794c4227f5, 0xbd48abcad2b9e907, 0xfc3d281293375e8c, 0x57592fe702ab9f3c, 0x52fccc00d0af8383, 0xc9bbc4371a97afb1, 0xf046c6f4643b43ea, 0x8b2f6227ed098174 } },
    { "22.05k dense hits, bank always on", 22050.0, 33, 3.0, 41, 0.8, 0.8, false, false, 0.0,
      { 0x7f2eb43980b9d84f, 0xa2fc86b5bb9eca76, 0x1c7479bf9dc0d8e4, 0xb1b0e3437d928f23, 0x77c4e416c686d506, 0xf25e8728c4449ab9, 0xcee380cc5cb5f1dc, 0xc27358b9c07582a4, 0xacc1259b76e9e885 } },
    { "192k then 44.1k", 192000.0, 1024, 1.5, 53, 0.25, 0.4, true, false, 44100.0,
      { 0xeafa1d1a9dded1bd, 0x3343d2d21a8a9ff2, 0x8094561a61f23322, 0xd53ca0d8ef4e705b, 0x25b719a1b3b1a33e, 0xbaf2a158321eba1a, 0x2194846b17e4b26b, 0xdc5983367eaec1e1, 0x49a305c14ca3d99e } },
    { "44.1k then 96k, reset, blocks up to 7", 44100.0, 7, 2.0, 67, 0.5, 0.6, true, true, 96000.0,
      { 0x59159dc328c1a15c, 0x52e681f539286ede, 0xe4c4e50fd29082c0, 0x47fc14703cd4bbe9, 0x1c1787e385008b7e, 0x8d7fcbd1ecb515fe, 0xfbc5531fa793e050, 0x11d92deefe76c305, 0xc4a902b5345842b4 } },
    { "48k, shortest decays, strikes then tails, blocks up to 512", 48000.0, 512, 6.0, 71, 0.3, 0.0, true, false, 0.0,
      { 0xf869b4c816da1654, 0x473c8e902a2ba4f8, 0xaf52dd22422e2a1d, 0xd51f30f754777a94, 0xd33a93f235708ee2, 0x318c0ce3ef631f3b, 0x65212c00573aabc0, 0x6b15584e70bb9c4b, 0x63721cd23fd27476 }, 3.0, true },
    { "44.1k, shortest decays, sparse strikes, bank always on", 44100.0, 300, 5.0, 83, 0.1, 0.2, false, false, 0.0,
      { 0x32f8a07fda9a63ae, 0x4edfe7771fd4b80e, 0xc324d2ac43eae0b7, 0x0d1f2fbb42e69535, 0x130cb937234324ba, 0xcd550d7d7c340303, 0x51512e5e9129f420, 0xc1f1f559e272f450, 0x20a05da9b1d5bd62 }, 4.0, true },
    { "22.05k, shortest decays, strikes seconds apart", 22050.0, 200, 16.0, 97, 0.03, 0.0, true, false, 0.0,
      { 0xd630a2ce19370685, 0x1d239ba7dbbc359e, 0x90a3aae0fa6acf83, 0xc4d8b02576fbf86f, 0x93daf78d0ea6abb6, 0x07781256203a78cf, 0x4f78b8399eb02a79, 0x54fe55237b757429, 0x17581af59f8e357b }, 0.0, true },
};
// clang-format on
} // namespace

TEST (VoiceExactness, EveryVoiceAndSourceKeepsEveryBit)
{
    for (const auto& c : cases)
    {
        const auto digests = renderCase (c);
        std::string actual;
        for (auto d : digests)
        {
            char text[32];
            std::snprintf (text, sizeof text, "0x%016" PRIx64 "ull, ", d);
            actual += text;
        }

        for (int i = 0; i < numDigests; ++i)
            EXPECT_EQ (digests[(size_t) i], c.expected[i]) << c.name << ": " << digestNames[i] << "\n  actual: " << actual;
    }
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
        upper.highPass.design (9200.0, 0.3333333333333333, setting.rate);
        lower.highPass.design (3300.0, 0.7142857142857143, setting.rate);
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
            pair.integrate (ratio, drive, out);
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
    negativeZero.branchB.yPrev = before.branchB.yPrev == 0.0 ? -0.0 : std::nextafter (before.branchB.yPrev, 1.0);
    HalfBandStage otherPhase = before;
    otherPhase.phase = 1;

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
            EXPECT_EQ (std::memcmp (&stage.branchB.yPrev, &ask.stage.branchB.yPrev, sizeof (double)), 0) << ask.name;
            continue;
        }

        // What the voice would have found itself.
        HalfBandStage own = ask.stage;
        std::vector<double> ownRatios;
        raise (own, ask.start, ask.length, ownRatios);
        EXPECT_EQ (std::memcmp (taken, ownRatios.data(), ownRatios.size() * sizeof (double)), 0) << ask.name;
        const double got[4] = { stage.branchA.xPrev, stage.branchA.yPrev, stage.branchB.xPrev, stage.branchB.yPrev };
        const double want[4] = { own.branchA.xPrev, own.branchA.yPrev, own.branchB.xPrev, own.branchB.yPrev };
        EXPECT_EQ (std::memcmp (got, want, sizeof got), 0) << ask.name;
        EXPECT_EQ (stage.phase, own.phase) << ask.name;
    }
}

//==============================================================================
// A strike that lands while a tail is about to end: the voice renders sample by sample
// there (its silence may end the sound at any sample), and a new strike must sound with
// the same bits as ever. Each voice is struck again at several points of that last stretch.
TEST (VoiceExactness, StrikesAtTheEndOfATailKeepEveryBit)
{
    // clang-format off
    const std::uint64_t expected[7] = { 0x57050775ff4c31a8, 0x64160e4bc76748d0, 0x0b69b3cab4810abd, 0x82fd963d68b2ad88,
                                        0x38f2aa67495c60d4, 0x9014f1e3fa190a00, 0xb37f82df15f4f339 };
    // clang-format on
    std::string actual;
    for (int voice = 0; voice < 7; ++voice)
    {
        OutputDigest digest;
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
                digest.add (v.voiceBuffer.getReadPointer (0), n);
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
        char text[32];
        std::snprintf (text, sizeof text, "0x%016" PRIx64 ", ", digest.value());
        actual += text;
        EXPECT_EQ (digest.value(), expected[voice]) << voice;
    }
    if (::testing::Test::HasFailure())
        std::printf ("actual: %s\n", actual.c_str());
}
