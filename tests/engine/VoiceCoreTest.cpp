/*
 * Checks the core with the real voices and sources in its slots, so that control routing, strike
 * scaling, chokes, preset loads and the master output run through the core's own calls. The
 * fixture hands the voices and sources to the core, and then sets the rate, prepares, sends the
 * default parameters and enables the voices, in that order. Tests set controls by number, strike
 * through the core, and read either a voice's internal state or the master's left channel. Each
 * test builds its own fixture, so nothing carries over between tests.
 */
#include "VoiceTestRig.h"

#include "engine/BrumveltCore.h"

#include <gtest/gtest.h>

using namespace voice_tests;

namespace
{
// The product core with the real voices and sources installed in its slots.
struct CoreWithVoices
{
    explicit CoreWithVoices (double rate = 44100.0, int block = 256)
        : constants (44100.0), core (constants)
    {
        std::unique_ptr<SharedSoundSource> sources[BrumveltCore::numSharedSources];
        std::unique_ptr<DrumMachineInstrument> voices[BRUMVELT::numInstruments];
        createBrumveltVoices (constants, sources, voices);
        // The local arrays own the objects only until these moves; afterwards the core is the
        // place to reach them.
        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
            core.setVoice (k, std::move (voices[k]));
        for (int i = 0; i < BrumveltCore::numSharedSources; ++i)
            core.setSharedSource (i, std::move (sources[i]));

        constants.setSampleRate (rate);
        core.setBlockSize (block);
        core.prepare (true, true);

        // The defaults go in after prepare and through the same route as a test's own changes, so
        // a later set overrides them.
        for (const auto& [id, value] : defaultVoiceParameters())
            set (id, value);

        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
            core.getInstrument (k)->setEnabled (true);
    }

    void set (int id, double normalised)
    {
        // One normalised value is passed in several forms: 0.5 gives 50.0, 0.5, 0 and true. The
        // integer cast truncates, so it reaches 1 only at 1.0, while the flag turns on from 0.5.
        core.parameterChanged (ParameterReading::make (id, normalised * 100.0, normalised, (int) normalised, normalised >= 0.5));
    }

    // The cast is unchecked, so the index must name a filled slot that really holds a Voice.
    template <typename Voice>
    Voice& voice (int index) { return static_cast<Voice&> (*core.getInstrument (index)); }

    // Renders n samples in blocks; returns the master's left channel.
    std::vector<double> render (int n)
    {
        std::vector<double> out;
        for (int done = 0; done < n;)
        {
            // The last block is cut to fit: 2000 samples at a block size of 256 give seven full
            // blocks and one of 208.
            const int m = std::min (core.getBlockSize(), n - done);
            core.process (m, false);
            const auto* p = core.getMasterBuffer().getReadPointer (0);
            out.insert (out.end(), p, p + m);
            done += m;
        }
        return out;
    }

    // Members are built in declaration order and the core is constructed from the constants, so
    // these must stay first.
    SampleRateConstants constants;
    BrumveltCore core;
};
} // namespace

TEST (VoiceCore, SlotsHoldTheVoicesInInstrumentOrder)
{
    CoreWithVoices c;
    EXPECT_NE (dynamic_cast<BrumveltBassDrum*> (c.core.getInstrument (BRUMVELT::BD)), nullptr);
    EXPECT_NE (dynamic_cast<BrumveltSnareDrum*> (c.core.getInstrument (BRUMVELT::SD)), nullptr);
    // Both toms share one class, so a type check could not tell swapped slots apart; their base
    // frequencies can.
    EXPECT_EQ (c.voice<BrumveltTom> (BRUMVELT::LT).baseFrequency, 132.0);
    EXPECT_EQ (c.voice<BrumveltTom> (BRUMVELT::HT).baseFrequency, 199.0);
    EXPECT_NE (dynamic_cast<BrumveltClosedHiHat*> (c.core.getInstrument (BRUMVELT::CH)), nullptr);
    EXPECT_NE (dynamic_cast<BrumveltOpenHiHat*> (c.core.getInstrument (BRUMVELT::OH)), nullptr);
    EXPECT_NE (dynamic_cast<BrumveltCymbal*> (c.core.getInstrument (BRUMVELT::CY)), nullptr);
    EXPECT_NE (dynamic_cast<NoiseSource*> (c.core.getSharedSource (0)), nullptr);
    EXPECT_NE (dynamic_cast<OscillatorBank*> (c.core.getSharedSource (1)), nullptr);
    // Indices just outside the slots, 0 to 6, must give null.
    EXPECT_EQ (c.core.getInstrument (7), nullptr);
    EXPECT_EQ (c.core.getInstrument (-1), nullptr);
}

TEST (VoiceCore, VoiceControlsReachTheirVoiceAndStrikesAreScaled)
{
    CoreWithVoices c;
    c.set (12, 0.0);
    EXPECT_NEAR (c.voice<BrumveltTom> (BRUMVELT::LT).tuneFactor, 0.75, 1e-9);
    EXPECT_NEAR (c.voice<BrumveltTom> (BRUMVELT::HT).tuneFactor, 1.0, 1e-9);

    c.set (22, 1.0);
    auto& ch = c.voice<BrumveltClosedHiHat> (BRUMVELT::CH);
    EXPECT_NEAR (ch.decayCoefficient, 0.00025 * ch.hatRates.slowCoefficientScale, 1e-12);

    c.core.triggerInstrument (BRUMVELT::SD, 1.0);
    // At velocity 0.5 the bass drum below expects about 2.367, half of its full-strike 4.735.
    EXPECT_NEAR (c.voice<BrumveltSnareDrum> (BRUMVELT::SD).level, 1.377 * 2.6449999809265137, 1e-12);
    c.core.triggerInstrument (BRUMVELT::BD, 0.5);
    EXPECT_NEAR (c.voice<BrumveltBassDrum> (BRUMVELT::BD).drive, 0.5 * 1.377 * 3.4385000000000003, 1e-12);
}

TEST (VoiceCore, ChokeRulesThroughTheCore)
{
    CoreWithVoices c;
    auto& lt = c.voice<BrumveltTom> (BRUMVELT::LT);
    auto& ht = c.voice<BrumveltTom> (BRUMVELT::HT);
    auto& ch = c.voice<BrumveltClosedHiHat> (BRUMVELT::CH);
    auto& oh = c.voice<BrumveltOpenHiHat> (BRUMVELT::OH);

    c.core.triggerInstrument (BRUMVELT::HT, 1.0);
    c.core.triggerInstrument (BRUMVELT::LT, 1.0);
    c.core.triggerInstrument (BRUMVELT::OH, 1.0);
    c.core.triggerInstrument (BRUMVELT::CH, 1.0);
    EXPECT_EQ (ht.chokeDamping, 1.0);
    EXPECT_FALSE (oh.choked);

    c.set (30, 1.0);
    c.set (31, 1.0);
    c.render (512);
    c.core.triggerInstrument (BRUMVELT::LT, 1.0);
    EXPECT_EQ (ht.chokeDamping, 30.0);
    EXPECT_EQ (lt.chokeDamping, 1.0);
    c.core.triggerInstrument (BRUMVELT::CH, 1.0);
    EXPECT_TRUE (oh.choked);
    c.render (512);
    // The choke works both ways: the open hat's strike clears its own choke and changes the closed
    // hat's envelope coefficient.
    c.core.triggerInstrument (BRUMVELT::OH, 1.0);
    EXPECT_FALSE (oh.choked);
    EXPECT_DOUBLE_EQ (ch.envelopeCoefficient, c.constants.slowCoefficientScale * 0.002);

    // A muted tom is not struck but still chokes the other one.
    c.core.triggerInstrument (BRUMVELT::HT, 1.0);
    // The fresh strike puts the damping back to 1, so the 30 below can come only from the muted
    // low tom.
    EXPECT_EQ (ht.chokeDamping, 1.0);
    lt.setEnabled (false);
    c.core.triggerInstrument (BRUMVELT::LT, 1.0);
    EXPECT_EQ (ht.chokeDamping, 30.0);
}

TEST (VoiceCore, PresetLoadClearsTheRing)
{
    CoreWithVoices c;
    auto& bd = c.voice<BrumveltBassDrum> (BRUMVELT::BD);
    auto& cy = c.voice<BrumveltCymbal> (BRUMVELT::CY);
    c.core.triggerInstrument (BRUMVELT::BD, 1.0);
    c.core.triggerInstrument (BRUMVELT::CY, 1.0);
    c.render (2000);
    // Both voices must be sounding here, or the zeros after the preset load would prove nothing.
    ASSERT_NE (bd.band1, 0.0);
    ASSERT_GT (cy.envelope2, 0.0);

    c.core.beginPresetLoad (1);
    c.core.endPresetLoad (1);
    EXPECT_EQ (bd.band1, 0.0);
    EXPECT_EQ (bd.low1, 0.0);
    EXPECT_EQ (cy.envelope2, 0.0);
    EXPECT_FALSE (bd.active);
}

TEST (VoiceCore, SameHitsRenderTheSameMasterAndEveryVelocityStaysFinite)
{
    auto play = []
    {
        CoreWithVoices c (48000.0, 300);
        std::vector<double> out;
        // Velocities run 1, 10, 19 up to 127, fifteen rounds of 2400 samples, with new strikes
        // landing on whatever still rings.
        for (int velocity = 1; velocity <= 127; velocity += 9)
        {
            for (int k = 0; k < BRUMVELT::numInstruments; ++k)
                c.core.triggerInstrument (k, velocity / 127.0);
            const auto part = c.render (2400);
            out.insert (out.end(), part.begin(), part.end());
        }
        return out;
    };

    const auto first = play();
    const auto second = play();
    ASSERT_EQ (first.size(), second.size());
    EXPECT_TRUE (allFinite (first));
    EXPECT_GT (peakOf (first), 0.01);
    EXPECT_LT (peakOf (first), 4.0);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ (first[i], second[i]) << i;
}
