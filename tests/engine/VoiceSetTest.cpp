/*
 * Checks the seven voices as a set: lookup by index, routing of parameters, going idle, repeatable
 * output, independence from block size, and bounded levels. A performance alternates strikes with
 * renders; a strike takes effect at the current position, so the loops cut their blocks to end
 * exactly on the next strike time. The shared noise and oscillator sources are rendered before the
 * voices that read them, and both must cover the same number of samples.
 */
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace voice_tests;

TEST (VoiceSet, InstrumentsInTheEngineOrder)
{
    VoiceRig rig;
    auto& v = *rig.voices;
    EXPECT_EQ (v.getInstrument (BRUMVELT::BD), &v.bassDrum);
    EXPECT_EQ (v.getInstrument (BRUMVELT::SD), &v.snareDrum);
    EXPECT_EQ (v.getInstrument (BRUMVELT::LT), &v.lowTom);
    EXPECT_EQ (v.getInstrument (BRUMVELT::HT), &v.hiTom);
    EXPECT_EQ (v.getInstrument (BRUMVELT::CH), &v.closedHiHat);
    EXPECT_EQ (v.getInstrument (BRUMVELT::OH), &v.openHiHat);
    EXPECT_EQ (v.getInstrument (BRUMVELT::CY), &v.cymbal);
    EXPECT_EQ (v.getInstrument (7), nullptr);
    EXPECT_EQ (v.getInstrument (-1), nullptr);

    EXPECT_EQ (v.lowTom.baseFrequency, 132.0);
    EXPECT_EQ (v.hiTom.baseFrequency, 199.0);
}

TEST (VoiceSet, ParametersReachOnlyTheirVoice)
{
    VoiceRig rig;
    auto& v = *rig.voices;

    // Both toms have a Tune of their own, so moving the low tom to its lower end, a factor of
    // 0.75, must leave the high tom at 1.
    v.parameterChanged (12, 0.0);
    EXPECT_NEAR (v.lowTom.tuneFactor, 0.75, 1e-9);
    EXPECT_NEAR (v.hiTom.tuneFactor, 1.0, 1e-9);

    v.parameterChanged (19, 0.25);
    EXPECT_EQ (v.hiTom.snappy, 0.25);
    EXPECT_EQ (v.lowTom.snappy, 1.0);

    // Solo and mute ids and ids outside 2-31 change nothing here.
    for (int id : { 0, 1, 5, 6, 10, 11, 15, 16, 20, 21, 23, 24, 26, 27, 32, 300 })
        v.parameterChanged (id, 0.123);
    // These are the default values, and 0.123 differs from both numbers, so a value routed to the
    // wrong voice would show.
    EXPECT_EQ (v.bassDrum.tune, 0.5);
    EXPECT_EQ (v.cymbal.tone, 1.0);
    EXPECT_FALSE (v.hiHatsChoke);
    EXPECT_FALSE (v.tomsChoke);

    v.parameterChanged (30, 1.0);
    v.parameterChanged (31, 1.0);
    EXPECT_TRUE (v.hiHatsChoke);
    EXPECT_TRUE (v.tomsChoke);
}

TEST (VoiceSet, EachVoiceGoesIdleAboutPointSixThreeSecondsAfterItsLastAudibleSample)
{
    // Silence follower: 1 - 4e-4 per sample takes 27,720 samples to fall below the threshold.
    for (int index = 0; index < 7; ++index)
    {
        // The idle time is measured to the sample, which needs blocks of one: active is read after
        // every sample.
        VoiceRig rig (44100.0, 1);
        rig.voices->parameterChanged (29, 0.0); // shortest cymbal
        auto& voice = rig.voice (index);
        rig.strike (index, 1.0);

        long lastAudible = -1, idleAt = -1;
        // The 40 s limit ends the loop for a voice that never goes idle; idleAt then stays -1 and
        // the assertion below reports it.
        for (long n = 0; n < 44100L * 40 && idleAt < 0; ++n)
        {
            rig.voices->renderSources (1);
            voice.render (1);
            const double y = voice.voiceBuffer.getSample (0, 0);
            if (std::abs (y) > silenceThreshold)
                lastAudible = n;
            if (! voice.active)
                idleAt = n;
        }

        ASSERT_GE (lastAudible, 0) << index;
        ASSERT_GE (idleAt, 0) << "voice " << index << " never went idle";
        // Over 27,720 samples a factor of 0.9996 shrinks to about 1.5e-5, and 27,720 / 44,100 is
        // 0.63 s. The count starts at the last audible sample, so it is the same for short and
        // long sounds.
        EXPECT_NEAR ((double) (idleAt - lastAudible), 27720.0, 3.0) << "voice " << index;

        // Idle voices output silence.
        const auto after = rig.render (index, 4096);
        for (double s : after)
            ASSERT_LE (std::abs (s), silenceThreshold) << index;
    }
}

TEST (VoiceSet, SameStrikesRenderTheSameSamples)
{
    auto performance = [] (std::uint32_t seedA, std::uint32_t seedB)
    {
        VoiceRig rig (48000.0, 128);
        rig.voices->setNoiseSeed (seedA, seedB);
        rig.voices->parameterChanged (30, 1.0);
        rig.voices->parameterChanged (31, 1.0);

        std::vector<std::vector<double>> out (7);
        // Pairs of voice index and time in host samples. Times must not decrease, because the gap
        // to the next strike is rendered before it.
        const int strikes[][2] = { { 0, 0 }, { 1, 300 }, { 2, 700 }, { 3, 900 }, { 4, 1200 }, { 5, 1500 }, { 6, 1700 }, { 4, 5000 }, { 1, 6000 } };

        int time = 0;
        for (const auto& s : strikes)
        {
            const int gap = s[1] - time;
            // A gap is split into blocks of at most 128, the size the rig was built for: the 300
            // samples before the second strike become 128, 128 and 44.
            for (int done = 0; done < gap;)
            {
                const int n = std::min (128, gap - done);
                rig.renderBlock (n);
                for (int i = 0; i < 7; ++i)
                {
                    const auto* p = rig.voice (i).voiceBuffer.getReadPointer (0);
                    out[(size_t) i].insert (out[(size_t) i].end(), p, p + n);
                }
                done += n;
            }
            time = s[1];
            rig.strike (s[0], 0.9);
        }

        // Whole blocks only, so the tail is 188 x 128 = 24,064 samples.
        for (int done = 0; done < 24000; done += 128)
        {
            rig.renderBlock (128);
            for (int i = 0; i < 7; ++i)
            {
                const auto* p = rig.voice (i).voiceBuffer.getReadPointer (0);
                out[(size_t) i].insert (out[(size_t) i].end(), p, p + 128);
            }
        }
        return out;
    };

    const auto first = performance (NoiseSource::defaultSeedA, NoiseSource::defaultSeedB);
    const auto second = performance (NoiseSource::defaultSeedA, NoiseSource::defaultSeedB);
    const auto reseeded = performance (0x12345678u, 0x9abcdef0u);

    for (size_t v = 0; v < 7; ++v)
    {
        ASSERT_EQ (first[v].size(), second[v].size());
        // Equal but silent renders would prove nothing, so each voice must be heard.
        EXPECT_GT (peakOf (first[v]), 1e-3) << v;
        for (size_t i = 0; i < first[v].size(); ++i)
            ASSERT_EQ (first[v][i], second[v][i]) << "voice " << v << " sample " << i;
    }

    // Another seed changes the voices that use the noise, and only those.
    EXPECT_NE (first[BRUMVELT::SD], reseeded[BRUMVELT::SD]);
    EXPECT_NE (first[BRUMVELT::LT], reseeded[BRUMVELT::LT]);
    EXPECT_EQ (first[BRUMVELT::BD], reseeded[BRUMVELT::BD]);
    EXPECT_EQ (first[BRUMVELT::CY], reseeded[BRUMVELT::CY]);
}

// Voices step their envelopes and shapers in stretches and pairs of sub-samples; where a
// render's blocks begin must not change a bit. Strikes land mid-block and mid-tail, gates end
// on either sub-sample (the rates differ in that), and the voices fall silent within the render.
TEST (VoiceSet, EveryBlockSplitRendersTheSameBits)
{
    struct Strike { int voice; int time; double velocity; };
    // Must be sorted by time: the cursor only moves forward, and a time already passed would make
    // the block length negative. Times are host samples at both rates.
    const Strike strikes[] = { { 0, 0, 0.9 }, { 4, 5, 1.0 }, { 6, 11, 0.8 }, { 5, 317, 0.7 }, { 1, 600, 0.6 },
                               { 2, 1001, 0.9 }, { 3, 1403, 0.5 }, { 4, 2222, 0.3 }, { 5, 9000, 1.0 },
                               { 6, 20011, 1.0 }, { 4, 20012, 0.9 } };

    auto render = [&] (double rate, int block)
    {
        // The rig is built for 512 samples in every run, so the split of the render calls is the
        // only thing that differs.
        VoiceRig rig (rate, 512);
        rig.voices->parameterChanged (30, 1.0);
        rig.voices->parameterChanged (22, 0.0); // shortest closed decay
        rig.voices->parameterChanged (29, 1.0); // shortest cymbal decay
        std::vector<std::vector<double>> out (7);
        // At 44.1 kHz this is 97,020 samples, which leaves about 1.75 s after the last strike for
        // the tails to die away.
        const int total = (int) (2.2 * rate);
        size_t next = 0;
        for (int done = 0; done < total;)
        {
            // A loop rather than a single test, so strikes that share a time would all land before
            // the next block.
            while (next < std::size (strikes) && strikes[next].time == done)
            {
                rig.strike (strikes[next].voice, strikes[next].velocity);
                ++next;
            }
            int n = std::min (block, total - done);
            // The block stops at the next strike. With blocks of 512 the first ones are 5, 6 and
            // 306 samples long, for strikes at 0, 5, 11 and 317.
            if (next < std::size (strikes))
                n = std::min (n, strikes[next].time - done);
            rig.renderBlock (n);
            for (int i = 0; i < 7; ++i)
            {
                const auto* p = rig.voice (i).voiceBuffer.getReadPointer (0);
                out[(size_t) i].insert (out[(size_t) i].end(), p, p + n);
            }
            done += n;
        }
        return out;
    };

    for (double rate : { 44100.0, 48000.0 })
    {
        const auto reference = render (rate, 512);
        for (size_t v = 0; v < 7; ++v)
            EXPECT_GT (peakOf (reference[v]), 1e-3) << v;
        for (int block : { 1, 7, 64 })
        {
            const auto split = render (rate, block);
            // Comparing bytes is stricter than comparing values: it also tells 0.0 from -0.0. The
            // lengths agree because total depends on the rate alone.
            for (size_t v = 0; v < 7; ++v)
                ASSERT_EQ (std::memcmp (split[v].data(), reference[v].data(), reference[v].size() * sizeof (double)), 0)
                    << "rate " << rate << ", blocks of " << block << ", voice " << v;
        }
    }
}

TEST (VoiceSet, FiniteAndBoundedAtEveryVelocityRateAndSettingExtreme)
{
    struct Setting { const char* name; double value; };
    // A negative value means the parameters are left at their defaults.
    const Setting settings[] = { { "defaults", -1.0 }, { "all 0", 0.0 }, { "all 1", 1.0 } };

    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& setting : settings)
        {
            VoiceRig rig (rate, 256);
            if (setting.value >= 0.0)
                for (const auto& [id, value] : defaultVoiceParameters())
                    if (id < 30)
                        rig.voices->parameterChanged (id, setting.value);

            // Steps of 21 give seven velocities from 0 to 126 at the other rates.
            const int step = rate == 44100.0 ? 1 : 21; // every velocity at 44.1 kHz
            for (int velocity = 0; velocity <= 127; velocity += step)
            {
                // All seven voices are struck together and again every 2,048 samples without a
                // reset, so strikes also land on tails still ringing from the velocity before.
                for (int i = 0; i < 7; ++i)
                    rig.strike (i, velocity / 127.0);

                for (int block = 0; block < 8; ++block)
                {
                    rig.renderBlock (256);
                    for (int i = 0; i < 7; ++i)
                    {
                        const auto* p = rig.voice (i).voiceBuffer.getReadPointer (0);
                        for (int s = 0; s < 256; ++s)
                        {
                            ASSERT_TRUE (std::isfinite (p[s])) << "voice " << i << " velocity " << velocity << " " << setting.name << " at " << rate;
                            // 4.0 is about 12 dB above full scale: a limit against runaway
                            // feedback, not a statement of normal level.
                            ASSERT_LT (std::abs (p[s]), 4.0) << "voice " << i << " velocity " << velocity << " " << setting.name << " at " << rate;
                        }
                    }
                }
            }
        }
    }
}

TEST (VoiceSet, SharedBuffersFollowTheBlockSize)
{
    VoiceRig rig (44100.0, 2048);
    // The buffers must shrink as well as grow, from 2,048 to 64 and then to 4,096. The two calls
    // look at different buffers, so both noise bands and both oscillator bands are covered.
    rig.voices->prepareSources (false, true, 64);
    EXPECT_EQ (rig.voices->noise.lowNoise.getNumSamples(), 64);
    EXPECT_EQ (rig.voices->oscillators.upperBand.getNumSamples(), 64);

    rig.voices->prepareSources (false, true, 4096);
    EXPECT_EQ (rig.voices->noise.bandNoise.getNumSamples(), 4096);
    EXPECT_EQ (rig.voices->oscillators.lowerBand.getNumSamples(), 4096);
}
