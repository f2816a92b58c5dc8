/*
 * Checks the insert reverb from outside: line lengths, dry/wet and early/late mixes, rate changes,
 * the end of the tail, seeded modulation and random settings. The impulse tests bring an effect to
 * a common state through defaults, then compare the left output with exact values or with a second
 * render. The effect works in place, so a buffer holds input before process and output after it.
 * Settings such as mix, colour and modulation are changed after defaults has run.
 */
#include "engine/effects/InsertReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using ReverbEffect = effects::InsertReverb;

namespace
{
// Ids are 179 plus the row, so row 12 becomes id 191. The row field is filled in separately
// because make is given only the id.
ParameterReading reverbReading (int row, double value, double normalised = 0.5)
{
    auto r = ParameterReading::make (179 + row, value, normalised, 0, false);
    r.row = row;
    return r;
}

// The parameter table's defaults, with modulation switched off so renders compare cleanly.
void defaults (ReverbEffect& rv, double fx = 1.0, double feedback = 0.3)
{
    rv.parameterChanged (reverbReading (1, 0.0, 0.0));           // pre-delay 0
    rv.parameterChanged (reverbReading (2, 1.47, 0.0195));
    rv.parameterChanged (reverbReading (3, 20.0, 0.2));
    rv.parameterChanged (reverbReading (4, 22000.0, 1.0));
    rv.parameterChanged (reverbReading (5, 0.0, 0.0));
    rv.parameterChanged (reverbReading (6, 12.12, 0.5));
    rv.parameterChanged (reverbReading (7, 20.0, 0.2));
    rv.parameterChanged (reverbReading (8, 100.0 * feedback, feedback));
    rv.parameterChanged (reverbReading (9, 22000.0, 1.0));
    rv.parameterChanged (reverbReading (10, 0.0, 0.0));
    rv.parameterChanged (reverbReading (11, 50.0, 0.5));
    rv.parameterChanged (reverbReading (12, 100.0 * fx, fx));
    // Comes after the twelve readings and uses the effect's own constants, so the caller's sample
    // rate is kept.
    rv.prepare (rv.getRateConstants(), 512);
}

// Puts a one-sample impulse into both channels and returns only the left output. A length of 4000
// runs as 15 blocks of 256 and a last one of 160. The length must be at least 1, since sample 0 is
// written without a check.
std::vector<double> impulseResponse (ReverbEffect& rv, int length, double amplitude = 1.0)
{
    std::vector<double> l ((size_t) length, 0.0), r ((size_t) length, 0.0);
    l[0] = r[0] = amplitude;
    for (int start = 0; start < length; start += 256)
        rv.process (l.data() + start, r.data() + start, std::min (256, length - start));
    return l;
}
} // namespace

TEST (EffectReverb, LineLengthsAt44k)
{
    SampleRateConstants rc (44100.0);
    ReverbEffect rv (rc);
    rv.setEarlySize (1.47);
    EXPECT_NEAR (rv.getEarlyLine (0).getTargetDelay(), 382.03, 0.01);
    EXPECT_NEAR (rv.getEarlyLine (1).getTargetDelay(), 360.69, 0.01);
    EXPECT_NEAR (rv.getEarlyLine (2).getTargetDelay(), 340.53, 0.01);
    EXPECT_NEAR (rv.getEarlyLine (11).getTargetDelay(), 202.42, 0.01);
    rv.setLateSize (12.12, 0.5);
    EXPECT_NEAR (rv.getLateLine (0).getTargetDelay(), 3186.0, 0.05);
    EXPECT_NEAR (rv.getLateLine (15).getTargetDelay(), 1358.13, 0.05);
    // A pre-delay of 0 still leaves 8 samples, and one second gives 44100 + 8 = 44108, so the 8 is
    // added to the requested time.
    rv.setPreDelay (0.0);
    EXPECT_FLOAT_EQ (rv.getPreDelayLine (0).getTargetDelay(), 8.0f);
    rv.setPreDelay (1.0);
    EXPECT_FLOAT_EQ (rv.getPreDelayLine (1).getTargetDelay(), 44108.0f);
    EXPECT_EQ (rv.getLatencySamples(), 13);
}

TEST (EffectReverb, BlockReadAndWriteMatchTheLineTick)
{
    SampleRateConstants rc (44100.0);
    InterpolatedDelayLine a (rc, 0.01f, false), b (rc, 0.01f, false);
    auto table = InterpolatedDelayLine::buildTable (512, 8);
    a.setTable (table.data(), 8, 512);
    b.setTable (table.data(), 8, 512);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = u (rng);
        // A new, mostly fractional delay for each sample keeps the interpolation position moving:
        // a draw of -0.5 gives 10 + 300 * 0.5 = 160 samples.
        const float d = 10.0f + 300.0f * (u (rng) + 1.0f);
        const float expected = a.readAndWrite (x, d);
        float got = 0.0f;
        // The pair stands for one readAndWrite, so the read comes first and the new sample must
        // not enter the line before it.
        b.readBlock (&d, &got, 1);
        b.writeBlock (&x, 1);
        ASSERT_EQ (got, expected) << i;
    }
}

TEST (EffectReverb, DryWetAndEarlyLateCrossfades)
{
    SampleRateConstants rc (44100.0);
    {
        ReverbEffect rv (rc);
        // With no wet signal the comparison can be exact: the slightest leak from the reverb fails
        // it.
        defaults (rv, 0.0);
        const auto y = impulseResponse (rv, 4000);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (y[i], i == 13 ? 1.0 : 0.0) << i;   // only the dry signal, 13 samples late
    }
    {
        // At 50 % both are at full level: the dry impulse adds to the wet one (whose
        // first diffuser answers at once, 13 samples late as well).
        ReverbEffect half (rc), wet (rc);
        defaults (half, 0.5);
        defaults (wet, 1.0);
        const auto yh = impulseResponse (half, 4000), yw = impulseResponse (wet, 4000);
        for (size_t i = 0; i < yh.size(); ++i)
            ASSERT_NEAR (yh[i], yw[i] + (i == 13 ? 1.0 : 0.0), 1e-6) << i;
    }
    // Early/late mix 0: the late section never reaches the output.
    ReverbEffect a (rc), b (rc);
    // The two effects differ only in their late section, in feedback (0.3 against 0.9) and size,
    // so any late signal in the output would make the renders differ.
    defaults (a);
    defaults (b, 1.0, 0.9);
    b.setLateSize (40.0, 0.8);
    a.setMix (0.0);
    b.setMix (0.0);
    // Both are reset after their last setting change, so the renders start alike despite the
    // different calls before.
    a.reset();
    b.reset();
    const auto ya = impulseResponse (a, 20000), yb = impulseResponse (b, 20000);
    for (size_t i = 0; i < ya.size(); ++i)
        ASSERT_EQ (ya[i], yb[i]) << i;
}

TEST (EffectReverb, SoundsTheSameAtEveryRate)
{
    // Window energies of the impulse response (relative to 44.1 kHz) and the recirculation
    // lengths in seconds after a rate change.
    auto energies = [] (double rate)
    {
        SampleRateConstants rc (44100.0);
        auto rv = std::make_unique<ReverbEffect> (rc);
        defaults (*rv, 1.0, 0.9);
        // Coloured at 5 kHz, so the output is band-limited at every rate and a unit impulse
        // scaled by sqrt(rate / 44100) carries the same energy into that band.
        rv->setEarlyColor (5000.0);
        rv->setLateColor (5000.0);
        // The rate changes only after the settings were made at 44.1 kHz, so prepare has to carry
        // them over. The reference takes the same path.
        rc.setSampleRate (rate);
        rv->prepare (rc, 512);
        const int n = (int) (rate * 2.0);
        const auto y = impulseResponse (*rv, n, std::sqrt (rate / 44100.0));
        const double edges[] { 0.0, 0.1, 0.3, 0.6, 1.0, 2.0 };
        std::vector<double> out;
        for (size_t w = 0; w + 1 < std::size (edges); ++w)
        {
            double s = 0.0;
            for (int i = (int) (edges[w] * rate); i < (int) (edges[w + 1] * rate); ++i)
                s += y[(size_t) i] * y[(size_t) i];
            // Dividing by the window's length in seconds puts short and long windows on one scale
            // before the conversion to decibels.
            out.push_back (10.0 * std::log10 (s / (edges[w + 1] - edges[w])));
        }
        // The offset is part of the loop time, so it is added before dividing by the rate; only
        // the sum is the same number of seconds at each rate.
        out.push_back ((rv->getEarlyLine (12).getTargetDelay() + ReverbEffect::lineOffset) / rate);
        out.push_back ((rv->getEarlyLine (13).getTargetDelay() + ReverbEffect::lineOffset) / rate);
        return out;
    };
    const auto reference = energies (44100.0);
    for (double rate : { 48000.0, 96000.0 })
    {
        const auto e = energies (rate);
        // Six edges make five windows, so the first five of the seven entries are levels, allowed
        // 1 dB; the last two are seconds, held to a microsecond.
        for (size_t w = 0; w + 2 < e.size(); ++w)
            EXPECT_NEAR (e[w], reference[w], 1.0) << rate << " window " << w;
        EXPECT_NEAR (e[e.size() - 2], reference[reference.size() - 2], 1e-6) << rate;
        EXPECT_NEAR (e.back(), reference.back(), 1e-6) << rate;
    }
}

TEST (EffectReverb, IdlesAfterTheTailAndRestartsOnInput)
{
    SampleRateConstants rc (44100.0);
    ReverbEffect rv (rc);
    defaults (rv, 1.0, 0.3);
    // Eight seconds, 352800 samples, let a tail with feedback 0.3 end. After that the output must
    // be exactly zero, not merely small.
    auto y = impulseResponse (rv, 44100 * 8);
    EXPECT_FALSE (rv.hasTail());
    std::vector<double> l (256, 0.0), r (256, 0.0);
    rv.process (l.data(), r.data(), 256);
    for (double v : l)
        ASSERT_EQ (v, 0.0);
    // The left buffer holds the zeros just checked, so this is its only input, and the effect must
    // wake within the same block.
    l[200] = 0.5;
    rv.process (l.data(), r.data(), 256);
    EXPECT_TRUE (rv.hasTail());
}

TEST (EffectReverb, ModulationIsSeededByItsOwner)
{
    SampleRateConstants rc (44100.0);
    auto render = [&] (uint32_t seed)
    {
        auto rv = std::make_unique<ReverbEffect> (rc);
        rv->setSeed (seed);
        defaults (*rv);
        // Set after defaults, which switches modulation off; without modulation the seeds would
        // have nothing to change.
        rv->setEarlyModulation (1.0);
        rv->setLateModulation (1.0);
        return impulseResponse (*rv, 20000);
    };
    const auto a = render (7), b = render (7), c = render (8);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (EffectReverb, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SampleRateConstants rc (rate);
        // One effect serves all 1000 trials at a rate without a reset, so each jump in settings
        // meets the signal left by earlier trials.
        ReverbEffect rv (rc);
        rv.prepare (rc, 512);
        std::vector<double> l (1024), r (1024);
        for (int trial = 0; trial < 1000; ++trial)
        {
            rv.parameterChanged (reverbReading (1, 0, u (rng)));
            rv.parameterChanged (reverbReading (2, 1.1 + 19.4 * u (rng)));
            rv.parameterChanged (reverbReading (3, 0, u (rng)));
            rv.parameterChanged (reverbReading (4, 20.0 + 21980.0 * u (rng)));
            rv.parameterChanged (reverbReading (5, 0, u (rng)));
            // One draw feeds both fields so that they rise together: 0.5 gives the value 28.1 with
            // the normalised position 0.5.
            const double late = u (rng);
            rv.parameterChanged (reverbReading (6, 5.1 + 46.0 * late, late));
            rv.parameterChanged (reverbReading (7, 0, u (rng)));
            rv.parameterChanged (reverbReading (8, 0, u (rng)));
            rv.parameterChanged (reverbReading (9, 20.0 + 21980.0 * u (rng)));
            rv.parameterChanged (reverbReading (10, 0, u (rng)));
            rv.parameterChanged (reverbReading (11, 0, u (rng)));
            rv.parameterChanged (reverbReading (12, 0, u (rng)));
            // Lengths run from 1 to 1023, which fits the buffers and also goes past the 512 given
            // to prepare.
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            rv.process (l.data(), r.data(), n);
            // The comparison is false for NaN and infinity, so this one bound also proves the
            // output finite.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 100.0 && std::abs (r[(size_t) i]) < 100.0) << rate << " " << trial;
        }
    }
}
