/*
 * Strikes the two hats and the cymbal, renders short stretches and reads the voices' own fields to
 * check gates, decays, chokes and tone. These voices run at twice the host rate, so one rendered
 * host sample moves their envelopes by two sub-samples. A strike opens a gate with a raised
 * target; rendering counts it down, and its end sets the target to 0 and loads the release
 * coefficients. Settings arrive by id through the voice set: 22 closed decay, 25 open decay, 28
 * cymbal tone, 29 cymbal decay, 30 the hats' choke.
 */
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

using namespace voice_tests;

TEST (VoiceHiHats, RunAtTwiceTheHostRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VoiceRig rig (rate);
        EXPECT_EQ (rig.voices->closedHiHat.hatRates.sampleRate, 2.0 * rate);
        EXPECT_EQ (rig.voices->openHiHat.hatRates.sampleRate, 2.0 * rate);
        EXPECT_EQ (rig.voices->cymbal.cymbalRates.sampleRate, 2.0 * rate);
    }
}

TEST (VoiceHiHats, ClosedDecayCoefficientEnds)
{
    VoiceRig rig;
    auto& ch = rig.voices->closedHiHat;
    const double s2 = ch.hatRates.slowCoefficientScale;
    // With two steps per host sample, each step takes about half the coefficient, which keeps
    // decay times the same in seconds.
    EXPECT_NEAR (s2, 0.5000128226432795, 1e-12);

    // The knob is geometric. Its ends, 0.004 and 0.00025, are a factor of 16 apart, and the middle
    // is sqrt (0.004 x 0.00025) = 0.001, where a linear knob would give 0.002125.
    rig.voices->parameterChanged (22, 0.0);
    EXPECT_NEAR (ch.decayCoefficient, 0.004 * s2, 1e-12);
    rig.voices->parameterChanged (22, 1.0);
    EXPECT_NEAR (ch.decayCoefficient, 0.00025 * s2, 1e-12);
    rig.voices->parameterChanged (22, 0.5);
    EXPECT_NEAR (ch.decayCoefficient, 0.001 * s2, 1e-12);
}

TEST (VoiceHiHats, ClosedGateHoldsTheTargetForNinetyNineSubSamples)
{
    VoiceRig rig (44100.0, 1);
    auto& ch = rig.voices->closedHiHat;
    rig.strike (BRUMVELT::CH, 1.0);
    // The gate lasts 1.125 ms, which is 99.225 sub-samples here, and the fraction is kept. 98
    // steps leave 1.225, the 99th leaves 0.225 and the 100th takes it below zero.
    EXPECT_DOUBLE_EQ (ch.gateCountdown, 88200.0 * 0.001125);
    EXPECT_EQ (ch.target, 0.723);

    // 49 host samples are 98 sub-samples: still in the gate.
    for (int n = 0; n < 49; ++n)
    {
        rig.renderBlock (1);
        ASSERT_EQ (ch.target, 0.723) << n;
        ASSERT_LE (ch.drive, 1.0);
    }
    EXPECT_NEAR (ch.gateCountdown, 99.225 - 98.0, 1e-9);

    // The 100th sub-sample ends it.
    rig.renderBlock (1);
    EXPECT_EQ (ch.target, 0.0);
    EXPECT_EQ (ch.envelopeCoefficient, ch.decayCoefficient);

    // The envelope rose toward 0.723 x velocity and the drive never passes 1.
    EXPECT_GT (ch.envelope, 0.5);
    EXPECT_LT (ch.envelope, 0.723 * velocityScale);
    // The cap on the drive has to hold through the release too, so this runs on for about 45 ms.
    for (int n = 0; n < 2000; ++n)
    {
        rig.renderBlock (1);
        ASSERT_LE (ch.drive, 1.0);
    }
}

TEST (VoiceHiHats, OpenGateEndsAfterNinetyNineSubSamples)
{
    VoiceRig rig (44100.0, 1);
    auto& oh = rig.voices->openHiHat;
    const double s2 = oh.hatRates.slowCoefficientScale;
    rig.strike (BRUMVELT::OH, 1.0);
    EXPECT_DOUBLE_EQ (oh.coefficient1, s2 * 0.05);
    EXPECT_DOUBLE_EQ (oh.coefficient2, s2 * 0.03);
    EXPECT_EQ (oh.damper, 0.0);

    for (int n = 0; n < 49; ++n)
        rig.renderBlock (1);
    EXPECT_EQ (oh.target, 1.0);
    EXPECT_GT (oh.envelope1, 0.0);

    // Sub-samples 99 and 100 both belong to the 50th host sample, so the end of the gate first
    // shows after this block.
    rig.renderBlock (1);
    EXPECT_EQ (oh.target, 0.0);
    EXPECT_DOUBLE_EQ (oh.coefficient1, s2 * 6.25e-4);
}

TEST (VoiceHiHats, OpenDecaySetsThePulsePeriod)
{
    VoiceRig rig;
    auto& oh = rig.voices->openHiHat;
    rig.voices->parameterChanged (25, 0.0);
    EXPECT_EQ (oh.period, 0);
    rig.voices->parameterChanged (25, 1.0);
    EXPECT_EQ (oh.period, 2000);

    VoiceRig fast (96000.0);
    fast.voices->parameterChanged (25, 1.0);
    // The period counts sub-samples and is truncated: 192000 / 44100 x 1000 = 4353.7 gives 4353,
    // against exactly 2000 at a 44.1 kHz host rate.
    EXPECT_EQ (fast.voices->openHiHat.period, (int) (1.0 * (192000.0 / 44100.0) * 1000.0));
}

TEST (VoiceHiHats, OpenDecayAtZeroGivesTheShortestRing)
{
    VoiceRig shortest, longest;
    shortest.voices->parameterChanged (25, 0.0);
    longest.voices->parameterChanged (25, 1.0);
    shortest.strike (BRUMVELT::OH, 1.0);
    longest.strike (BRUMVELT::OH, 1.0);

    // 8,820 host samples are 0.2 s, far past the gate, so the fields read below are those of the
    // release.
    const auto a = shortest.render (BRUMVELT::OH, 8820);
    const auto b = longest.render (BRUMVELT::OH, 8820);

    auto& oh = shortest.voices->openHiHat;
    const double s2 = oh.hatRates.slowCoefficientScale;
    EXPECT_EQ (oh.target, 0.0);
    EXPECT_NEAR (oh.damper, 1.0, 1e-12);
    // With the damper fully on, the second envelope falls 26 times as fast as the 2e-5 of the
    // longest setting.
    EXPECT_NEAR (oh.coefficient2, 5.2e-4 * s2, 1e-12);

    auto& ohLong = longest.voices->openHiHat;
    EXPECT_LT (ohLong.damper, 0.5);
    EXPECT_NEAR (ohLong.coefficient2, 2e-5 * s2, 1e-12);
    EXPECT_NEAR (ohLong.coefficient1, 6.25e-4 * s2, 1e-12);

    const std::vector<double> lateShort (a.end() - 2000, a.end());
    const std::vector<double> lateLong (b.end() - 2000, b.end());
    EXPECT_LT (peakOf (lateShort), 0.5 * peakOf (lateLong));
}

TEST (VoiceHiHats, ChokesFollowTheSwitch)
{
    VoiceRig rig;
    auto& ch = rig.voices->closedHiHat;
    auto& oh = rig.voices->openHiHat;

    rig.strike (BRUMVELT::OH, 1.0);
    rig.strike (BRUMVELT::CH, 1.0);
    EXPECT_FALSE (oh.choked);

    // The switch acts on later strikes: the same open-then-closed order that left the open hat
    // ringing above now chokes it.
    rig.voices->parameterChanged (30, 1.0);
    rig.strike (BRUMVELT::OH, 1.0);
    rig.render (BRUMVELT::OH, 200);
    rig.strike (BRUMVELT::CH, 1.0);
    EXPECT_TRUE (oh.choked);
    // The closed strike only sets the flag; the open hat loads its choke coefficients when it next
    // renders, hence this one sample.
    rig.render (BRUMVELT::OH, 1);
    EXPECT_DOUBLE_EQ (oh.coefficient1, rig.constants.slowCoefficientScale * 0.002);
    EXPECT_DOUBLE_EQ (oh.coefficient2, rig.constants.slowCoefficientScale * 0.002);

    rig.render (BRUMVELT::CH, 200); // past the closed hat's gate
    rig.strike (BRUMVELT::OH, 1.0);
    EXPECT_FALSE (oh.choked);
    // In this direction the choke is written by the strike itself, so no render is needed before
    // reading it. Its scale comes from the rig's constants, not from hatRates as for the decays.
    EXPECT_DOUBLE_EQ (ch.envelopeCoefficient, rig.constants.slowCoefficientScale * 0.002);
}

//==============================================================================
TEST (VoiceCymbal, ToneWeightsAtTheEnds)
{
    // Turning Tone up brings in the upper path from exactly 0 and lowers the lower path to two
    // thirds of its weight.
    EXPECT_NEAR (BrumveltCymbal::lowerPathWeight (0.0), 0.0257049, 1e-12);
    EXPECT_EQ (BrumveltCymbal::upperPathWeight (0.0), 0.0);
    EXPECT_NEAR (BrumveltCymbal::lowerPathWeight (1.0), 0.0171366, 1e-12);
    EXPECT_NEAR (BrumveltCymbal::upperPathWeight (1.0), 0.079092, 1e-12);
}

TEST (VoiceCymbal, ToneZeroLeavesOnlyTheLowerPath)
{
    auto render = [] (bool silenceUpperBand)
    {
        VoiceRig rig (44100.0, 64);
        rig.voices->parameterChanged (28, 0.0);
        rig.voices->cymbal.resetVoice(); // smoothed Tone starts at its value
        rig.strike (BRUMVELT::CY, 1.0);

        std::vector<double> out;
        for (int block = 0; block < 40; ++block)
        {
            rig.voices->renderSources (64);
            // Clearing between the source render and the voice render removes the band from the
            // cymbal's input alone. At Tone 0 its weight is exactly 0, so the outputs must match
            // bit for bit, not just closely.
            if (silenceUpperBand)
                rig.voices->oscillators.upperBand.clear();
            rig.voice (BRUMVELT::CY).render (64);
            const auto* s = rig.voice (BRUMVELT::CY).voiceBuffer.getReadPointer (0);
            out.insert (out.end(), s, s + 64);
        }
        return out;
    };

    const auto full = render (false);
    const auto lowerOnly = render (true);
    // Two silent renders would also be equal, so the output must first be shown to carry sound.
    EXPECT_GT (peakOf (full), 1e-3);
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_EQ (full[i], lowerOnly[i]) << i;
}

TEST (VoiceCymbal, DecayScalesEveryReleaseCoefficient)
{
    struct Case { double v, multiplier; };
    for (auto c : { Case { 0.0, 8.0 }, Case { 1.0, 1.0 } })
    {
        VoiceRig rig;
        auto& cy = rig.voices->cymbal;
        const double s2 = cy.cymbalRates.slowCoefficientScale;
        rig.voices->parameterChanged (29, c.v);
        EXPECT_NEAR (cy.decayMultiplier, c.multiplier, 1e-8);

        rig.strike (BRUMVELT::CY, 1.0);
        // The attack coefficient ignores Decay; the multiplier applies to the release only.
        EXPECT_DOUBLE_EQ (cy.coefficient1, s2 * 0.05);
        rig.render (BRUMVELT::CY, 60); // 120 sub-samples: past the 99 of the gate

        EXPECT_EQ (cy.target, 0.0);
        // A larger coefficient means a shorter tail: at Decay 0 this one is 0.008 x s2, at Decay 1
        // it is 0.001 x s2.
        EXPECT_NEAR (cy.coefficient1, s2 * 0.001 * c.multiplier, 1e-10);
        EXPECT_NEAR (cy.coefficient2, s2 * 1.3e-5 * c.multiplier, 1e-12);
        EXPECT_NEAR (cy.coefficient3, s2 * 2.5e-5 * c.multiplier, 1e-12);
        EXPECT_NEAR (cy.coefficient4, s2 * 4e-4 * c.multiplier, 1e-12);
    }
}

TEST (VoiceCymbal, DecayDuringTheGateWaitsForItsEnd)
{
    VoiceRig rig (44100.0, 1);
    auto& cy = rig.voices->cymbal;
    const double s2 = cy.cymbalRates.slowCoefficientScale;
    rig.strike (BRUMVELT::CY, 1.0);
    rig.renderBlock (1);

    // The new multiplier is stored at once, but the attack coefficients stay in place until the
    // gate ends. Loading release values here would cut the attack short.
    rig.voices->parameterChanged (29, 0.0);
    EXPECT_NEAR (cy.decayMultiplier, 8.0, 1e-8);
    EXPECT_DOUBLE_EQ (cy.coefficient1, s2 * 0.05);
    EXPECT_DOUBLE_EQ (cy.coefficient3, s2 * 0.1);

    for (int n = 0; n < 60; ++n)
        rig.renderBlock (1);
    EXPECT_NEAR (cy.coefficient1, s2 * 0.001 * 8.0, 1e-10);

    // After the gate a Decay change acts at once.
    rig.voices->parameterChanged (29, 1.0);
    EXPECT_NEAR (cy.coefficient2, s2 * 1.3e-5, 1e-12);
}

TEST (VoiceCymbal, ToneGlidesPerHostSample)
{
    VoiceRig rig;
    auto& cy = rig.voices->cymbal;
    rig.voices->parameterChanged (28, 0.0);
    cy.resetVoice();
    ASSERT_EQ (cy.smoothedTone, 0.0);

    rig.voices->parameterChanged (28, 1.0);
    rig.render (BRUMVELT::CY, 1);
    // One host sample must give one smoothing step from 0 towards 1, which equals the coefficient,
    // about 0.00117. Stepping per sub-sample would give nearly twice that.
    EXPECT_NEAR (cy.smoothedTone, cy.cymbalRates.smoothingCoefficient, 1e-15);
    EXPECT_NEAR (cy.cymbalRates.smoothingCoefficient, (2.0 - std::sqrt (2.0)) * 0.002, 1e-12);
}
