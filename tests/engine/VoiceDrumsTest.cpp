/*
 * Tests the drum voices through a small rig instead of the whole core, comparing their gains,
 * coefficients and envelopes with worked-out numbers. A typical test sets a control by number and
 * normalised value, strikes, renders and then reads the voice's fields. Some values are refreshed
 * only while rendering, so those tests render a sample before reading. Rigs with a block size of 1
 * let a test look at the state after every sample.
 */
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

using namespace voice_tests;

namespace
{
constexpr double pi = 3.141592653589793;
}

TEST (VoiceGains, EachVoiceRaisesTheBaseLevelByItsOwnFactor)
{
    VoiceRig rig;
    // Listed in voice order, from bass drum to cymbal, with the two toms sharing -10.4.
    const double dB[] = { 3.42, 4.0, -10.4, -10.4, 4.3, 3.2, 3.8 };

    // The decibels add before conversion: the bass drum has 5.5 + 3.42 = 8.92 dB, so its gain is
    // 0.5 x 2.793, about 1.396.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (rig.voice (i).outputGain, 0.5 * std::pow (10.0, (5.5 + dB[i]) / 20.0), 1e-12) << i;

    EXPECT_NEAR (BrumveltInstrument::voiceGain, 0.5 * std::pow (10.0, 5.5 / 20.0), 1e-15);
}

//==============================================================================
TEST (VoiceBassDrum, GateLastsFortyNineSamplesAt44k)
{
    // The countdown starts at rate x 0.001125 (49.6125 at 44.1 kHz) and the gate closes
    // on the sample whose countdown truncates to 0, before that sample's excitation.
    struct Case { double rate; int samples; };
    // The expected counts use the same double product as the countdown, so a product just under a
    // whole number is cut down alike on both sides.
    for (auto c : { Case { 44100.0, 49 }, Case { 48000.0, (int) std::floor (48000.0 * 0.001125) },
                    Case { 96000.0, (int) std::floor (96000.0 * 0.001125) } })
    {
        VoiceRig rig (c.rate, 1);
        auto& bd = rig.voices->bassDrum;
        rig.strike (BRUMVELT::BD, 1.0);
        EXPECT_DOUBLE_EQ (bd.gateCountdown, c.rate * 0.001125);

        int open = 0;
        // The limit of 200 is above the longest expected gate, about 108 samples at 96 kHz, so a
        // gate that stays open fails the count instead of looping forever.
        for (int n = 0; n < 200; ++n)
        {
            rig.renderBlock (1);
            if (bd.gate != 0.0)
                ++open;
            else
                break;
        }

        EXPECT_EQ (open, c.samples) << c.rate;
    }
}

TEST (VoiceBassDrum, FullStrikeDrivesResonatorIntoItsLimit)
{
    VoiceRig rig (44100.0, 1);
    auto& bd = rig.voices->bassDrum;
    rig.strike (BRUMVELT::BD, 1.0);

    double peak = 0.0;
    int firstLimited = -1, lastLimited = -1, firstNegative = -1;
    for (int n = 0; n < 600; ++n)
    {
        rig.renderBlock (1);
        peak = std::max (peak, bd.resonator1Unlimited);
        if (bd.resonator1Unlimited > 1.1)
        {
            // The first index is kept once and the last is overwritten, so together they span
            // every sample above 1.1 in the 600 rendered.
            if (firstLimited < 0)
                firstLimited = n;
            lastLimited = n;
        }
        if (firstNegative < 0 && bd.band1 < 0.0)
            firstNegative = n;
    }

    // About 2.0 before the limit, reached as the gate closes.
    EXPECT_NEAR (peak, 2.0, 0.05);
    // The limit acts within the first positive half-cycle, which lasts about 160 samples.
    EXPECT_GT (firstLimited, 0);
    EXPECT_GT (lastLimited, 49);
    // If band1 never went negative, firstNegative would still be -1 and this would fail too. A
    // second positive half-cycle above 1.1 would also break it.
    EXPECT_LT (lastLimited, firstNegative);
    EXPECT_NEAR (firstNegative, 160, 25);
}

TEST (VoiceBassDrum, TuneAttackAndDecayEnds)
{
    const double rate = 44100.0;
    VoiceRig rig (rate, 1);
    auto& bd = rig.voices->bassDrum;

    struct TuneCase { double v, factor; };
    // The factor is 0.5 + v and moves both resonators together: 0 gives 30.67 and 65 Hz, 1 gives
    // 92.01 and 195 Hz.
    for (auto c : { TuneCase { 0.0, 0.5 }, TuneCase { 0.5, 1.0 }, TuneCase { 1.0, 1.5 } })
    {
        rig.voices->parameterChanged (2, c.v);
        rig.strike (BRUMVELT::BD, 1.0);
        rig.renderBlock (1);
        EXPECT_NEAR (frequencyOfCoefficient (bd.F1, rate), 61.34 * c.factor, 1e-9);
        EXPECT_NEAR (frequencyOfCoefficient (bd.F2, rate), 130.0 * c.factor, 1e-9);
    }

    rig.voices->parameterChanged (3, 0.0);
    // The pole follows exp(-2 pi f / rate), so 20 Hz gives about 0.9972 and 1600 Hz about 0.796.
    // The gain target moves the other way from the cutoff, from 4 down to 1.
    EXPECT_NEAR (bd.lowPassPole, std::exp (-2.0 * pi * 20.0 / rate), 1e-12);
    EXPECT_NEAR (bd.attackGainTarget, 4.0, 1e-9);
    rig.voices->parameterChanged (3, 1.0);
    EXPECT_NEAR (bd.lowPassPole, std::exp (-2.0 * pi * 1600.0 / rate), 1e-12);
    EXPECT_NEAR (bd.attackGainTarget, 1.0, 1e-12);

    rig.voices->parameterChanged (4, 0.0);
    // The damping is read after one more sample. It falls from 0.195 to 0.065 as the control
    // rises, so a higher setting rings longer.
    rig.renderBlock (1);
    EXPECT_DOUBLE_EQ (bd.damping1, 1.5 * 0.13);
    rig.voices->parameterChanged (4, 1.0);
    rig.renderBlock (1);
    EXPECT_DOUBLE_EQ (bd.damping1, 0.5 * 0.13);
}

TEST (VoiceBassDrum, AttackGainGlidesWhileIdle)
{
    VoiceRig rig;
    auto& bd = rig.voices->bassDrum;
    rig.voices->parameterChanged (3, 0.0);
    const double before = bd.attackGain;
    rig.render (BRUMVELT::BD, 1);
    // One sample covers 0.002 of the remaining distance to 4; a gain of 1 would move to 1.006.
    // This must happen although the voice was not struck.
    EXPECT_NEAR (bd.attackGain, before + (4.0 - before) * 0.002, 1e-12);
    EXPECT_FALSE (bd.active);
}

TEST (VoiceBassDrum, ResetClearsTheRingSoTheNextHitSoundsFresh)
{
    VoiceRig fresh, used;
    fresh.render (BRUMVELT::BD, 44100); // lets the attack gain settle as in a running engine
    used.render (BRUMVELT::BD, 44100);

    used.strike (BRUMVELT::BD, 1.0);
    used.render (BRUMVELT::BD, 2000);
    used.voices->resetVoices();

    fresh.strike (BRUMVELT::BD, 0.8);
    used.strike (BRUMVELT::BD, 0.8);
    // The used rig has run 2000 samples more, so its gain glide may be a hair further on; hence a
    // tiny tolerance instead of exact equality.
    const auto a = fresh.render (BRUMVELT::BD, 4000);
    const auto b = used.render (BRUMVELT::BD, 4000);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-12) << i;
}

//==============================================================================
TEST (VoiceSnareDrum, BodyTuneSetsTheResonanceBeforeTheSweep)
{
    struct Case { double v, hz; };
    for (double rate : { 44100.0, 96000.0 })
    {
        VoiceRig rig (rate, 1);
        auto& sd = rig.voices->snareDrum;

        // The middle setting gives the base 211 Hz, the lowest three quarters of it, and the
        // highest adds 70.32 for 281.32 Hz.
        for (auto c : { Case { 0.5, 211.0 }, Case { 0.0, 158.25 }, Case { 1.0, 211.0 + 70.32 } })
        {
            rig.voices->parameterChanged (7, c.v);
            rig.strike (BRUMVELT::SD, 1.0);
            rig.renderBlock (1); // the pitch envelope starts at 0
            EXPECT_NEAR (frequencyOfCoefficient (sd.F, rate), c.hz, 0.01) << c.v << " at " << rate;
            EXPECT_NEAR (sd.getBodyFrequency(), c.hz, 0.01);
        }

        // During the gate the sweep raises the body toward 211 + 462 Hz.
        rig.voices->parameterChanged (7, 0.5);
        rig.strike (BRUMVELT::SD, 1.0);
        // Two samples are needed: the first still uses an envelope of 0, and the second is the
        // first to show the raised pitch.
        rig.renderBlock (1);
        rig.renderBlock (1);
        EXPECT_GT (frequencyOfCoefficient (sd.F, rate), 211.0);
    }
}

TEST (VoiceSnareDrum, ToneSetsTheSnareDecayAfterTheGate)
{
    struct Case { double tone, coefficient; };
    for (double rate : { 44100.0, 48000.0 })
    {
        for (auto c : { Case { 0.0, 0.0078 }, Case { 1.0, 1e-4 } })
        {
            VoiceRig rig (rate, 1);
            auto& sd = rig.voices->snareDrum;
            rig.voices->parameterChanged (8, c.tone);
            rig.strike (BRUMVELT::SD, 1.0);
            EXPECT_EQ (sd.gateCountdown, (int) (rate * 0.001125));
            // While the gate is open the coefficient is the same for both tone settings; tone
            // takes over only once it closes.
            EXPECT_DOUBLE_EQ (sd.noiseEnvelopeCoefficient, rig.constants.fastCoefficientScale * 0.02);

            const int gateSamples = sd.gateCountdown;
            // The loop runs one sample past the gate length, 50 samples for a countdown of 49, to
            // include the sample on which the gate closes.
            for (int n = 0; n <= gateSamples; ++n)
                rig.renderBlock (1);

            EXPECT_EQ (sd.gate, 0.0);
            EXPECT_NEAR (sd.noiseEnvelopeCoefficient, c.coefficient * rig.constants.fastCoefficientScale, 1e-12);
        }
    }
}

TEST (VoiceSnareDrum, NegativeNoiseHoldsTheSnaresSilent)
{
    // With every noise sample negative the chopped ramp stays at 0, so Snappy changes nothing.
    auto renderWithNegativeNoise = [] (double snappy)
    {
        VoiceRig rig (44100.0, 64);
        rig.voices->parameterChanged (9, snappy);
        rig.strike (BRUMVELT::SD, 1.0);

        std::vector<double> out;
        for (int block = 0; block < 20; ++block)
        {
            rig.voices->renderSources (64);
            // The noise is overwritten after the sources render and before the snare does, so the
            // voice reads only -0.1. The snare is then rendered directly, without running the
            // sources again.
            for (int i = 0; i < 64; ++i)
                rig.voices->noise.lowNoise.setSample (0, i, -0.1);
            rig.voice (BRUMVELT::SD).render (64);
            const auto* s = rig.voice (BRUMVELT::SD).voiceBuffer.getReadPointer (0);
            out.insert (out.end(), s, s + 64);
        }
        return out;
    };

    const auto without = renderWithNegativeNoise (0.0);
    const auto with = renderWithNegativeNoise (1.0);
    // The drum body must still be heard, or two silent renders would pass the comparison.
    EXPECT_GT (peakOf (without), 0.01);
    for (size_t i = 0; i < with.size(); ++i)
        ASSERT_EQ (with[i], without[i]) << i;
}

TEST (VoiceSnareDrum, StrikeWithoutVelocityIsNotPlayed)
{
    // The body is divided by the strike level; a zero level must not turn into NaN.
    VoiceRig rig;
    auto& sd = rig.voices->snareDrum;
    // The voice is called directly, so the zero level reaches it without the rig's strike in
    // between.
    sd.noteOn (0.0);
    EXPECT_FALSE (sd.active);
    const auto out = rig.render (BRUMVELT::SD, 2000);
    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (peakOf (out), 0.0);
}

//==============================================================================
TEST (VoiceToms, SweepStartsAboveTheTunedPitchAndSettles)
{
    struct Case { int index; double start, settle, rateA; };
    for (auto c : { Case { BRUMVELT::LT, 175.0, 132.0, 4.5e-4 }, Case { BRUMVELT::HT, 214.0, 199.0, 1e-4 } })
    {
        VoiceRig rig (44100.0, 1);
        auto& tom = static_cast<BrumveltTom&> (rig.voice (c.index));
        // The envelope check below needs the tom to keep running for all 20000 samples, so the
        // ring is set to its longest.
        rig.voices->parameterChanged (tom.firstParameterId + 1, 1.0); // longest ring
        rig.strike (c.index, 1.0);

        rig.renderBlock (1);
        // The first sample plays at the full start pitch, so the envelope is still 1 when the
        // pitch is first worked out.
        EXPECT_NEAR (frequencyOfCoefficient (tom.F, 44100.0), c.start, 1e-6);

        for (int n = 1; n < 20000; ++n)
            rig.renderBlock (1);

        EXPECT_NEAR (tom.pitchEnvelope, std::pow (1.0 - c.rateA, 20000.0), 1e-9);
        // The sweep closes the gap in proportion to the envelope. For the low tom it is about
        // 0.000123, leaving 132.005 Hz; the high tom's slower rate leaves 0.135, or about 201.03
        // Hz.
        EXPECT_NEAR (tom.getCurrentFrequency(), c.settle + (c.start - c.settle) * tom.pitchEnvelope, 1e-9);
        EXPECT_LT (tom.getCurrentFrequency(), c.start);
    }
}

TEST (VoiceToms, TuneAndDecayEnds)
{
    VoiceRig rig;
    auto& lt = rig.voices->lowTom;
    auto& ht = rig.voices->hiTom;

    struct TuneCase { double v, factor; };
    // The ends are reciprocal, 3/4 and 4/3, so both toms move by equal musical intervals around
    // the centre.
    for (auto c : { TuneCase { 0.0, 0.75 }, TuneCase { 0.5, 1.0 }, TuneCase { 1.0, 4.0 / 3.0 } })
    {
        rig.voices->parameterChanged (12, c.v);
        rig.voices->parameterChanged (17, c.v);
        EXPECT_NEAR (lt.tuneFactor, c.factor, 1e-4);
        EXPECT_NEAR (ht.tuneFactor, c.factor, 1e-4);
    }

    struct DecayCase { double v, damping, noiseDecay; };
    for (auto c : { DecayCase { 0.0, 0.25, 0.00075 }, DecayCase { 1.0, 0.01, 0.00004 } })
    {
        rig.voices->parameterChanged (13, c.v);
        EXPECT_NEAR (lt.damping, c.damping, 1e-12);
        EXPECT_NEAR (lt.noiseDecay, c.noiseDecay, 1e-10);
    }

    // After the gate the tail decays with e x noiseDecay (live).
    rig.strike (BRUMVELT::LT, 1.0);
    rig.render (BRUMVELT::LT, 100);
    EXPECT_NEAR (lt.noiseEnvelopeCoefficient, 0.00004, 1e-10);
    // The control moves while the tom rings, and a single sample later the new decay must be in
    // use, with no new strike.
    rig.voices->parameterChanged (13, 0.0);
    rig.render (BRUMVELT::LT, 1);
    EXPECT_NEAR (lt.noiseEnvelopeCoefficient, 0.00075, 1e-10);
}

TEST (VoiceToms, ChokeDampsOnlyWhenSwitchedOn)
{
    auto ringOfHiTom = [] (bool chokeOn, bool strikeLowTom)
    {
        // Each run has a fresh rig, so the runs differ only in the choke switch and the low tom's
        // strike.
        VoiceRig rig;
        rig.voices->parameterChanged (31, chokeOn ? 1.0 : 0.0);
        rig.strike (BRUMVELT::HT, 1.0);
        rig.render (BRUMVELT::HT, 500);
        if (strikeLowTom)
            rig.strike (BRUMVELT::LT, 1.0);
        return rig.render (BRUMVELT::HT, 4000);
    };

    const auto alone = ringOfHiTom (false, false);
    const auto unchoked = ringOfHiTom (false, true);
    const auto choked = ringOfHiTom (true, true);

    // With the switch off, striking the low tom must not change even one bit of the high tom's
    // output.
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ (alone[i], unchoked[i]) << i;

    // Only the second half of the 4000 samples is compared, leaving the choked resonator 2000
    // samples to die away.
    const std::vector<double> lateAlone (alone.begin() + 2000, alone.end());
    const std::vector<double> lateChoked (choked.begin() + 2000, choked.end());
    // The resonator dies within a few hundred samples; the noise tail keeps its own decay.
    EXPECT_LT (peakOf (lateChoked), 0.2 * peakOf (lateAlone));
}

TEST (VoiceToms, ChokeSetsDampingAndAFreshStrikeRestoresIt)
{
    VoiceRig rig;
    auto& lt = rig.voices->lowTom;
    rig.voices->parameterChanged (31, 1.0);

    rig.strike (BRUMVELT::LT, 1.0);
    rig.strike (BRUMVELT::HT, 1.0);
    EXPECT_EQ (lt.chokeDamping, 30.0);
    // A choke changes the noise tail's coefficient as well as the resonator's damping.
    EXPECT_DOUBLE_EQ (lt.noiseEnvelopeCoefficient, rig.constants.fastCoefficientScale * 0.002);
    EXPECT_EQ (rig.voices->hiTom.chokeDamping, 1.0);

    // The roles now swap: the struck tom returns to 1 and the other takes the 30.
    rig.strike (BRUMVELT::LT, 1.0);
    EXPECT_EQ (lt.chokeDamping, 1.0);
    EXPECT_EQ (rig.voices->hiTom.chokeDamping, 30.0);
}
