/*
 * Checks the values derived from a sample rate. One test covers setSampleRate, whose return value
 * tells whether the rate changed. The other compares derived scales and ratios with reference
 * numbers at three rates, then pins 44100 Hz, where they come to 1.
 */
#include "dsp/SampleRateConstants.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SampleRateConstants, SameRateTwiceReturnsFalse)
{
    SampleRateConstants c;
    // The unset rate differs from 48000, so the first call below counts as a change.
    EXPECT_EQ (c.sampleRate, -1.0);
    EXPECT_TRUE (c.setSampleRate (48000.0));
    EXPECT_FALSE (c.setSampleRate (48000.0));
    EXPECT_TRUE (c.setSampleRate (44100.0));
}

TEST (SampleRateConstants, CheckValuesAtReferenceRates)
{
    struct Case { double rate, e, slow, fastToSlow; };
    const Case cases[] = {
        { 44100.0, 1.0, 1.0, 1.0 },
        { 48000.0, 0.942065726224875, 0.9187538287061572, 1.0253733881594236 },
        { 88200.0, 0.5857864376269049, 0.5000128226432795, 0.0 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.rate);
        SampleRateConstants c (k.rate);
        EXPECT_NEAR (c.fastCoefficientScale, k.e, 1e-14);
        EXPECT_NEAR (c.slowCoefficientScale, k.slow, 1e-12);
        // The 0.0 in the 88200 row marks a missing reference value; the product check below still
        // covers that ratio.
        if (k.fastToSlow > 0.0)
            EXPECT_NEAR (c.fastToSlowRatio, k.fastToSlow, 1e-12);
        EXPECT_NEAR (c.slowToFastRatio * c.fastToSlowRatio, 1.0, 1e-15);
        EXPECT_DOUBLE_EQ (c.nyquistFrequency, k.rate * 0.5);
        EXPECT_DOUBLE_EQ (c.samplesPerMillisecond, k.rate * 0.001);
        EXPECT_FLOAT_EQ (c.samplesPerMillisecondF, (float) k.rate * 0.001f);
        EXPECT_NEAR (c.smoothingCoefficient, 0.002 * k.e, 1e-15);
    }
    SampleRateConstants ref (44100.0);
    EXPECT_NEAR (ref.octaveRateScale, 1.0, 1e-15);
    EXPECT_NEAR (ref.samplesPerMillisecond, 44.1, 1e-12);
    EXPECT_NEAR (ref.rateRatio, 1.0, 1e-12);
    EXPECT_NEAR (ref.inverseRateRatio, 1.0, 1e-12);
    EXPECT_NEAR (ref.slowDecayFactor, 0.9999, 1e-15);
    // The closed form of the table's 0.58578..., held to a tighter tolerance than in the loop.
    EXPECT_NEAR (SampleRateConstants (88200.0).fastCoefficientScale, 2.0 - std::sqrt (2.0), 1e-15);
}
