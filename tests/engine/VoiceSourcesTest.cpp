#include "VoiceTestRig.h"

#include "engine/voices/BandLimitedPulse.h"
#include "engine/voices/MetallicShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

using namespace voice_tests;

namespace
{
// Magnitude of a biquad b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at frequency f.
double biquadGain (double b0, double b1, double b2, double a1, double a2, double f, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}
} // namespace

TEST (VoiceNoiseSource, GeneratorStartsWithTheKnownSequence)
{
    SampleRateConstants constants (44100.0);
    NoiseSource noise (constants);

    EXPECT_EQ (noise.nextRandom(), -271733879);
    EXPECT_EQ (noise.nextRandom(), 2018915345);
    EXPECT_EQ (noise.nextRandom(), 1765077162);
    EXPECT_EQ (noise.nextRandom(), 52378845);
}

TEST (VoiceNoiseSource, FirstOutputIsTheSinglePrecisionWhiteSampleLowPassed)
{
    SampleRateConstants constants (44100.0);
    NoiseSource noise (constants);
    noise.render (1);

    const float white = static_cast<float> (-271733879) * 2.3283064365386963e-10f;
    const double k = std::exp (-2.0 * 3.141592653589793 * 2000.0 / 44100.0);
    const double x = 1.5 * (static_cast<double> (white) * (1.0 - k));

    EXPECT_DOUBLE_EQ (noise.lowNoise.getSample (0, 0), x);
    EXPECT_DOUBLE_EQ (noise.bandNoise.getSample (0, 0), 0.15 * noise.bandPass.b0 * x);
}

TEST (VoiceNoiseSource, SeedMakesRendersReproducible)
{
    SampleRateConstants constants (44100.0);
    NoiseSource first (constants), second (constants);

    first.render (100); // the sources are free-running; a seed restarts the sequence
    first.setSeed (12345u, 678u);
    second.setSeed (12345u, 678u);
    first.prepare();
    second.prepare();
    first.render (512);
    second.render (512);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (first.lowNoise.getSample (0, i), second.lowNoise.getSample (0, i));
        ASSERT_EQ (first.bandNoise.getSample (0, i), second.bandNoise.getSample (0, i));
    }

    first.setSeed();
    EXPECT_EQ (first.nextRandom(), -271733879);
}

TEST (VoiceNoiseSource, WhiteNoiseStaysWithinHalfAndBandPassPeaksAtUnity)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants constants (rate);
        NoiseSource noise (constants);
        EXPECT_NEAR (biquadGain (noise.bandPass.b0, noise.bandPass.b1, noise.bandPass.b2, noise.bandPass.a1, noise.bandPass.a2, 230.0, rate), 1.0, 1e-9) << rate;
        EXPECT_LT (biquadGain (noise.bandPass.b0, noise.bandPass.b1, noise.bandPass.b2, noise.bandPass.a1, noise.bandPass.a2, 460.0, rate), 0.2) << rate;
    }

    SampleRateConstants constants (44100.0);
    NoiseSource noise (constants);

    for (int i = 0; i < 100000; ++i)
    {
        const float white = static_cast<float> (noise.nextRandom()) * 2.3283064365386963e-10f;
        ASSERT_GE (white, -0.5f);
        ASSERT_LE (white, 0.5f);
    }
}

TEST (VoiceOscillatorBank, PeriodsGiveTheStatedFrequencies)
{
    const double frequencies[] = { 395.77, 904.6, 1387.8, 516.43, 658.6, 694.23 };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants constants (rate);
        OscillatorBank bank (constants);

        for (int i = 0; i < OscillatorBank::numOscillators; ++i)
        {
            const auto& osc = bank.oscillators[(size_t) i];
            EXPECT_NEAR (rate / osc.period, frequencies[i], 0.01) << "oscillator " << i + 1 << " at " << rate;
            EXPECT_EQ (osc.harmonics, 2.0 * std::trunc (osc.period * 0.5) + 1.0);
            EXPECT_EQ (std::fmod (osc.harmonics, 2.0), 1.0);
            EXPECT_EQ (osc.widthOffset, std::trunc (osc.period * OscillatorBank::duty[(size_t) i]));
            EXPECT_EQ (osc.phase, 0.0);
            EXPECT_EQ (osc.integrator, 0.5);
        }

        EXPECT_NEAR (biquadGain (bank.upperFilter.b0, 0.0, bank.upperFilter.b2, bank.upperFilter.a1, bank.upperFilter.a2, 7117.0, rate), 1.0, 1e-9);
        EXPECT_NEAR (biquadGain (bank.lowerFilter.b0, 0.0, bank.lowerFilter.b2, bank.lowerFilter.a1, bank.lowerFilter.a2, 3553.0, rate), 1.0, 1e-9);
    }
}

TEST (VoiceOscillatorBank, EachOscillatorIsAPulseWaveAtItsFrequency)
{
    const double rate = 44100.0;
    SampleRateConstants constants (rate);
    OscillatorBank bank (constants);

    std::array<int, OscillatorBank::numOscillators> risingEdges {};
    std::array<double, OscillatorBank::numOscillators> previous {};
    std::array<double, OscillatorBank::numOscillators> highest {}, lowest {};

    for (int i = 0; i < OscillatorBank::numOscillators; ++i)
        previous[(size_t) i] = bank.oscillators[(size_t) i].integrator;

    for (int n = 0; n < 44100; ++n)
    {
        bank.render (1);

        for (size_t i = 0; i < (size_t) OscillatorBank::numOscillators; ++i)
        {
            const double v = bank.oscillators[i].integrator;
            if (previous[i] < 0.0 && v >= 0.0)
                ++risingEdges[i];
            previous[i] = v;

            if (n > 2000)
            {
                highest[i] = std::max (highest[i], v);
                lowest[i] = std::min (lowest[i], v);
            }
        }

        ASSERT_TRUE (std::isfinite (bank.upperBand.getSample (0, 0)));
        ASSERT_TRUE (std::isfinite (bank.lowerBand.getSample (0, 0)));
    }

    const double frequencies[] = { 395.77, 904.6, 1387.8, 516.43, 658.6, 694.23 };

    for (size_t i = 0; i < (size_t) OscillatorBank::numOscillators; ++i)
    {
        EXPECT_NEAR (risingEdges[i], frequencies[i], 1.5) << "oscillator " << i + 1;
        // A swing of 1 between about +0.5 and -0.5, with the band-limited edges' ringing.
        EXPECT_NEAR (0.5 * (highest[i] + lowest[i]), 0.0, 0.05) << "oscillator " << i + 1;
        EXPECT_GT (highest[i] - lowest[i], 1.0) << "oscillator " << i + 1;
        EXPECT_LT (highest[i] - lowest[i], 1.4) << "oscillator " << i + 1;
    }
}

// The oscillators turn their sines by rotations between exact restarts: over ten seconds
// every oscillator's integrated pulse stays next to one integrated from exact impulses of
// the same phases, at every rate the engine runs at.
TEST (VoiceOscillatorBank, PulsesFollowExactImpulsesOverLongRuns)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SampleRateConstants constants (rate);
        OscillatorBank bank (constants);
        const int total = (int) (10.0 * rate);
        std::vector<double> sum ((size_t) total);
        for (auto& osc : bank.oscillators)
        {
            const double p = osc.period, h = osc.harmonics, width = osc.widthOffset;
            auto exactImpulse = [p, h] (double x)
            {
                constexpr double pi = 3.141592653589793;
                const long double denominator = (long double) h * sinl ((long double) (pi * x / p));
                const long double numerator = sinl ((long double) (pi * x * h / p));
                return std::abs (denominator) < 1.0e-12L ? 1.0L : numerator / denominator;
            };
            double ph = osc.phase;
            long double integ = osc.integrator, worst = 0.0L;
            std::fill (sum.begin(), sum.end(), 0.0);
            osc.renderInto (sum.data(), total);
            for (int i = 0; i < total; ++i)
            {
                integ += exactImpulse (ph + 1.0) - exactImpulse (ph + width);
                worst = std::max (worst, std::abs (integ - (long double) sum[(size_t) i]));
                const double previous = ph;
                ph = previous > p ? previous + 1.0 - p : previous + 1.0;
            }
            EXPECT_LT ((double) worst, 1e-8) << "rate " << rate << ", period " << p; // below -160 dB
        }
    }
}

TEST (VoiceOscillatorBank, RateChangeRestartsOscillatorsButNotAtTheSamePhase)
{
    SampleRateConstants constants (44100.0);
    OscillatorBank bank (constants);
    bank.render (300);
    EXPECT_NE (bank.oscillators[0].phase, 0.0);

    constants.setSampleRate (48000.0);
    bank.prepare();
    EXPECT_EQ (bank.oscillators[0].phase, 0.0);
    EXPECT_EQ (bank.oscillators[0].integrator, 0.5);
    EXPECT_NEAR (48000.0 / bank.oscillators[0].period, 395.77, 0.01);
}

TEST (VoiceSharedMath, ImpulseAndCurveHaveNoZeroOverZero)
{
    // At a multiple of the period the impulse quotient is 0/0; its limit is 1.
    EXPECT_EQ (brumvelt_voices::bandLimitedImpulse (0.0, 41.0, 40.0), 1.0);
    EXPECT_NEAR (brumvelt_voices::bandLimitedImpulse (80.0, 41.0, 40.0), 1.0, 1e-9);
    EXPECT_NEAR (brumvelt_voices::bandLimitedImpulse (1e-9, 41.0, 40.0), 1.0, 1e-9);

    // t / (exp(t) - 1): 1 at 0, 1 - t/2 for tiny t, finite at the extremes.
    EXPECT_EQ (brumvelt_voices::ratioOverExpm1 (0.0), 1.0);
    EXPECT_EQ (brumvelt_voices::ratioOverExpm1 (-0.0), 1.0);
    for (double t : { 1e-300, 1e-200, 1e-12, -1e-12, 1e-6 })
        EXPECT_NEAR (brumvelt_voices::ratioOverExpm1 (t), 1.0 - t * 0.5, 1e-12) << t;
    EXPECT_EQ (brumvelt_voices::ratioOverExpm1 (1000.0), 0.0);
    EXPECT_NEAR (brumvelt_voices::ratioOverExpm1 (-1000.0), 1000.0, 1e-9);

    // Zero input leaves the shaper's curve term at exactly 0.
    EXPECT_EQ (MetallicShaper::curve (0.0, 1.0, 0.002), 0.0);
    EXPECT_EQ (MetallicShaper::curve (1e-320, 1.0, 0.01), 0.0);
    EXPECT_TRUE (std::isfinite (MetallicShaper::emphasis (1e6, 1.0)));
    EXPECT_TRUE (std::isfinite (MetallicShaper::emphasis (-1e6, 1.0)));
}

// The voices' own fast forms hold their stated bounds, also at the ends of their ranges.
TEST (VoiceSharedMath, FastFormsStayWithinTheirBounds)
{
    // cos within 3 ulp of 1, at zeros, peaks and far out (the bank's numerator arguments
    // reach a few thousand).
    constexpr double pi = 3.141592653589793;
    for (double x : { 0.0, -0.0, 1e-300, 0.5, -0.5, pi / 2.0, -pi / 2.0, pi, 2.0 * pi, 3.0 * pi / 2.0, 10.0, -10.0,
                      1234.5678, -1234.5678, 3000.0 * pi + 1e-3, 1000.0 * pi + pi / 2.0, 262143.0 * pi })
    {
        const auto c = brumvelt_voices::cosOfModerate (simd::Double2 { x, -x });
        EXPECT_NEAR (c.get (0), std::cos (x), 7e-16) << x;
        EXPECT_NEAR (c.get (1), std::cos (x), 7e-16) << x;
    }

    // 1 / (exp (a) + 1) within 1e-11 relative where it is not below 1e-300, and within
    // 5e-18 absolute past the held range.
    for (double a : { 0.0, 1e-12, -1e-12, 0.3465, -0.3466, 1.0, -1.0, 7.5, -7.5, 20.0, -20.0, 39.99, -39.99, 40.0, -40.0,
                      45.0, -45.0, 700.0, -700.0, 1e6, -1e6 })
    {
        const double exact = 1.0 / (std::exp (a) + 1.0);
        const double got = MetallicShaper::reciprocalOfExpPlusOne (simd::Double2 (a)).get (0);
        EXPECT_LE (std::abs (got - exact), std::abs (a) > 40.0 ? 5e-18 : 1e-11 * exact) << a;
    }

    // 2 sin (x) within 3 ulp on both sides of the small-angle form's edge (0.2), lane by lane.
    for (double x : { 0.0, 1e-300, 1e-8, -1e-8, 0.013, -0.05, 0.1999999, 0.2, -0.2, 0.2000001, 1.5, -3.0, 100.0 })
    {
        const auto pair = brumvelt_voices::twiceSines (simd::Double2 { x, 0.01 });
        EXPECT_NEAR (pair.get (0), 2.0 * std::sin (x), 6.7e-16 * std::abs (2.0 * std::sin (x))) << x;
        EXPECT_EQ (pair.get (1), brumvelt_voices::twiceSines (simd::Double2 (0.01)).get (0)) << x;
    }

    // t / (exp (t) - 1) within 3e-11 relative across the held range and at its ends.
    for (double t : { 1e-300, -1e-300, 1e-9, -1e-9, 0.3465, -0.3466, 1.0, -1.0, 2.5, -2.5, 30.0, -30.0, 39.99, -40.0,
                      -41.0, 100.0, 500.0, 708.9, -700.0 })
    {
        const double exact = t / std::expm1 (t);
        EXPECT_NEAR (brumvelt_voices::ratioOverExpm1 (t), exact, 3e-11 * exact) << t;
    }
}

TEST (VoiceSharedMath, SourcesBuiltBeforeARateIsSetStayFinite)
{
    SampleRateConstants unset; // rate -1 until the engine sets one
    NoiseSource noise (unset);
    OscillatorBank bank (unset);
    noise.render (512);
    bank.render (512);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (noise.bandNoise.getSample (0, i)));
        ASSERT_TRUE (std::isfinite (bank.upperBand.getSample (0, i)));
        ASSERT_TRUE (std::isfinite (bank.lowerBand.getSample (0, i)));
    }
}

// Next to a multiple of the period both sines of the impulse are tiny and their quotient
// hangs on the last bits of the arguments (and is kept, as the pulse integrates it): the
// vector sines must give what exact sines of the same arguments give.
TEST (VoiceSharedMath, ImpulseNextToItsPeaksFollowsExactSinesOfItsArguments)
{
    constexpr double pi = 3.141592653589793;
    struct Oscillator
    {
        double period, harmonics;
    };
    const Oscillator oscillators[] = { { 48.75082909569232, 49.0 }, { 31.776913099868466, 31.0 }, { 121.28, 121.0 } };
    double worst = 0.0;
    for (const auto& o : oscillators)
        for (int k = 1; k <= 3; ++k)
            for (double distance : { 0.0, 1e-13, -1e-13, 3e-11, -3e-11, 1e-7, -1e-7, 0.25, 0.5, 0.75 })
            {
                const double x = k * o.period + distance;
                const long double denominator = (long double) o.harmonics * sinl ((long double) (pi * x / o.period));
                const long double numerator = sinl ((long double) (pi * x * o.harmonics / o.period));
                const long double exact = std::abs (denominator) < 1.0e-12L ? 1.0L : numerator / denominator;
                const double got = brumvelt_voices::bandLimitedImpulse (x, o.harmonics, o.period);
                worst = std::max (worst, (double) (std::abs ((long double) got - exact) / std::max (std::abs (exact), 1.0e-3L)));
            }
    EXPECT_LT (worst, 1e-12);
}

// Two oscillators rendered as a pair add the same bits as one after the other, also when
// their rotations restart from exact sines at different samples and whatever the split.
TEST (VoiceOscillatorBank, PairedOscillatorsAddWhatEachAddsAlone)
{
    using Osc = OscillatorBank::PulseOscillator;
    SampleRateConstants constants (48000.0);
    constexpr int total = 2000;
    struct Case { size_t first, second; int lead, chunk; };
    for (const Case c : { Case { 0, 1, 0, total }, Case { 2, 3, 1, 7 }, Case { 4, 5, 37, 64 },
                          Case { 1, 4, 127, 1 }, Case { 5, 0, 200, 512 } })
    {
        OscillatorBank bank (constants);
        Osc a = bank.oscillators[c.first], b = bank.oscillators[c.second];
        std::vector<double> lead ((size_t) std::max (c.lead, 1), 0.0);
        b.renderInto (lead.data(), c.lead); // b's restarts fall elsewhere than a's

        Osc aloneA = a, aloneB = b;
        std::vector<double> alone ((size_t) total, 0.25), paired ((size_t) total, 0.25);
        aloneA.renderInto (alone.data(), total);
        aloneB.renderInto (alone.data(), total);
        for (int done = 0; done < total; done += c.chunk)
            Osc::renderPairInto (a, b, paired.data() + done, std::min (c.chunk, total - done));

        EXPECT_EQ (std::memcmp (alone.data(), paired.data(), sizeof (double) * (size_t) total), 0)
            << c.first << "+" << c.second << " lead " << c.lead << " chunk " << c.chunk;
    }
}

// The bank's pulse oscillators render in stretches whatever the host's block size: any
// split of the same samples gives the same bits.
TEST (VoiceOscillatorBank, AnySplitOfTheSamplesGivesTheSameBits)
{
    SampleRateConstants constants (44100.0);
    constexpr int total = 3000;
    auto render = [&] (int chunk)
    {
        OscillatorBank bank (constants);
        std::vector<double> sum ((size_t) total, 0.0);
        for (int done = 0; done < total; done += chunk)
            for (auto& osc : bank.oscillators)
                osc.renderInto (sum.data() + done, std::min (chunk, total - done));
        return sum;
    };
    const auto whole = render (total);
    for (int chunk : { 1, 7, 64, 255, 512 })
    {
        const auto split = render (chunk);
        EXPECT_EQ (std::memcmp (split.data(), whole.data(), sizeof (double) * (size_t) total), 0) << chunk;
    }
}
