/*
 * Checks a master output stage through its reported sizes, its audio and its meters. A test builds
 * the rate constants, hands them to the stage, sets numbered parameters, calls prepare where sizes
 * or audio depend on it, and runs process, which overwrites both channel buffers. The stage still
 * reads the constants object after construction, so that object is declared first and must outlive
 * it.
 */
#include "CoreTestDoubles.h"
#include "engine/MasterOutputStage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

TEST (MasterLookAhead, SizesAtReferenceRates)
{
    struct Case { double rate; int band5ms, band1ms, limiter, halfWindow; };
    // Band look-ahead is rounded down to whole samples: 5 ms at 44100 Hz is 220.5 and gives 220, 1
    // ms is 44.1 and gives 44. At 96000 Hz both are exact.
    for (auto c : { Case { 44100.0, 220, 44, 146, 10 }, Case { 96000.0, 480, 96, 318, 4 } })
    {
        SampleRateConstants k (c.rate);
        MasterOutputStage m (k);
        m.prepare (512);
        EXPECT_EQ (m.getLimiter().getLookAheadSamples(), c.limiter);
        EXPECT_EQ (m.getLimiter().getHalfWindow(), c.halfWindow);
        EXPECT_EQ (m.getLimiter().getWindow(), 2 * c.halfWindow);
        // Parameter 58 picks the band look-ahead, 0 for 5 ms and 1 for 1 ms. The new size must
        // show without another prepare, and the bypass delay must equal the compressor's to keep
        // bands aligned.
        m.setParameter (intReading (58, 0));
        EXPECT_EQ (m.getBandCompressor (0).getLookAheadSamples(), c.band5ms);
        EXPECT_EQ (m.getBypassDelay (2).getDelay(), c.band5ms);
        m.setParameter (intReading (58, 1));
        EXPECT_EQ (m.getBandCompressor (1).getLookAheadSamples(), c.band1ms);
        m.setParameter (boolReading (57, true));
        m.setParameter (boolReading (82, true));
        // Parameter 58 is still 1, so the latency is the short look-ahead plus the limiter's: 44 +
        // 146 = 190 samples, or 96 + 318 = 414.
        EXPECT_EQ (m.getLatencySamples(), c.band1ms + c.limiter);
    }
}

TEST (MasterLookAhead, BypassDelaysFollowARateChange)
{
    SampleRateConstants k (44100.0);
    MasterOutputStage m (k);
    m.setParameter (intReading (58, 0));
    EXPECT_EQ (m.getBypassDelay (0).getDelay(), 220);
    // Nothing tells the stage about the new rate; prepare has to pick it up from the constants. A
    // bypass delay left at 220 would put a bypassed band ahead of one delayed by 480.
    k.setSampleRate (96000.0);
    m.prepare (512);
    EXPECT_EQ (m.getBandCompressor (0).getLookAheadSamples(), 480);
    EXPECT_EQ (m.getBypassDelay (0).getDelay(), 480);
}

TEST (MasterVolume, MinimumIsSilenceAndDefaultIsUnity)
{
    SampleRateConstants k (44100.0);
    MasterOutputStage m (k);
    // One stage serves both passes, silence first. The second is compared exactly from sample 0,
    // so prepare must bring the gain straight to 1, with no glide up and no added delay.
    for (double n : { 0.0, 0.5 })
    {
        m.setParameter (normReading (87, n));
        m.prepare (256);
        double l[256], r[256];
        for (int i = 0; i < 256; ++i)
            l[i] = r[i] = std::sin (i * 0.05) * 0.7;
        m.process (l, r, 256);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ (l[i], n == 0.0 ? 0.0 : std::sin (i * 0.05) * 0.7);
    }
}

TEST (MasterLimiter, SettlesNearFullScaleAtMinusTwelve)
{
    SampleRateConstants k (44100.0);
    MasterOutputStage m (k);
    m.setParameter (boolReading (82, true));
    m.setParameter (reading (83, -12.0));
    m.setParameter (reading (84, 1.0));
    m.setParameter (reading (85, 100.0));
    m.setParameter (normReading (87, 0.5));
    m.prepare (512);
    double l[512], r[512];
    double peak = 0.0;
    // 200 blocks are 102400 samples, about 2.3 seconds for the gain to settle. With constant
    // input, the last sample stands for the level.
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < 512; ++i)
            l[i] = r[i] = 0.5;   // -6 dB: 6 dB over the threshold
        m.process (l, r, 512);
        peak = l[511];
    }
    // Held at the -12 dB threshold, the signal would leave near 0.25. Reaching 0 dB therefore
    // takes about 12 dB of make-up gain on top.
    EXPECT_NEAR (20.0 * std::log10 (peak), 0.0, 0.5);
}

TEST (MasterSoftClip, OnlyWithTheLimiterAndAtEveryQuality)
{
    for (int quality = 0; quality < 4; ++quality)
    {
        SampleRateConstants k (48000.0);
        MasterOutputStage m (k);
        m.setParameter (normReading (87, 0.5));
        m.setParameter (boolReading (86, true));
        m.setParameter (intReading (275, quality));
        m.prepare (256);
        double l[256], r[256];
        std::fill (l, l + 256, 3.0);
        std::fill (r, r + 256, 3.0);
        m.process (l, r, 256);
        EXPECT_EQ (l[255], 3.0);   // limiter off: no clipping

        m.setParameter (boolReading (82, true));
        m.setParameter (reading (83, 0.0));
        m.setParameter (reading (84, 0.01));
        m.prepare (256);
        double peak = 0.0;
        for (int b = 0; b < 50; ++b)
        {
            std::fill (l, l + 256, 3.0);
            std::fill (r, r + 256, -3.0);
            m.process (l, r, 256);
            if (b > 10)   // the IIR stages ring over the step at the start
                for (int i = 0; i < 256; ++i)
                    peak = std::max (peak, std::abs (l[i]));
        }
        EXPECT_LE (peak, 1.0) << quality;
        // Silence would also pass the upper limit, so this lower bound makes sure a signal still
        // comes through.
        EXPECT_GT (l[255], 0.5) << quality;
    }
}

TEST (MasterMultiband, AllBandsOffSumsTheBandsAndMetersShowNoReduction)
{
    SampleRateConstants k (44100.0);
    MasterOutputStage m (k);
    m.setParameter (boolReading (57, true));
    m.setParameter (intReading (58, 2));
    m.setParameter (reading (66, 200.0));
    m.setParameter (reading (74, 2000.0));
    m.setParameter (normReading (87, 0.5));
    m.prepare (512);
    double l[512], r[512];
    double peak = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i)
            l[i] = r[i] = 0.5 * std::sin ((b * 512 + i) * 2.0 * 3.141592653589793 * 1000.0 / 44100.0);
        m.process (l, r, 512);
        // The first 21 blocks, 10752 samples, are left out while the output settles; the other 19
        // hold about 220 periods of the tone.
        if (b > 20)
            for (int i = 0; i < 512; ++i)
                peak = std::max (peak, std::abs (l[i]));
    }
    EXPECT_NEAR (peak, 0.5, 0.1);
    for (int band = 2; band < 5; ++band)
        EXPECT_EQ (m.getMeter (band).getPublishedPeak(), 0.0);

    m.setParameter (boolReading (64, true));   // solo the low band: a 1 kHz tone nearly vanishes
    double soloPeak = 0.0;
    // The tone restarts at phase zero on a running stage, so the jump has to die away before the
    // peak is taken.
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 512; ++i)
            l[i] = r[i] = 0.5 * std::sin ((b * 512 + i) * 2.0 * 3.141592653589793 * 1000.0 / 44100.0);
        m.process (l, r, 512);
        if (b > 20)
            for (int i = 0; i < 512; ++i)
                soloPeak = std::max (soloPeak, std::abs (l[i]));
    }
    EXPECT_LT (soloPeak, 0.25);
}

namespace
{
// A limited signal through the master with the limiter on, in blocks of the given size;
// the threshold and make-up glide during the render.
std::vector<double> renderLimited (int blockSize, int length, double rate = 48000.0)
{
    SampleRateConstants k (rate);
    MasterOutputStage m (k);
    m.setParameter (boolReading (82, true));
    m.setParameter (reading (83, -6.0));
    m.setParameter (reading (84, 0.5));
    m.setParameter (reading (85, 30.0));
    m.prepare (blockSize);
    // Coming after prepare, this change meets a stage already set up at -6 dB, so the glide has to
    // continue correctly across block edges.
    m.setParameter (reading (83, -14.0));
    std::vector<double> l ((size_t) length), r ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        // The level climbs from 0.2 to nearly 1.0 and drops back after 1500 samples, which keeps
        // the limiter's gain moving.
        l[(size_t) i] = (0.2 + 0.8 * (i % 1500) / 1500.0) * std::sin (i * 0.031);
        r[(size_t) i] = 0.7 * std::sin (i * 0.017 + 1.0);
    }
    for (int start = 0; start < length; start += blockSize)
        m.process (l.data() + start, r.data() + start, std::min (blockSize, length - start));
    l.insert (l.end(), r.begin(), r.end());
    return l;
}
} // namespace

// At 384 kHz the look-ahead nearly fills the delay's ring for small blocks (and not for the
// whole render at once).
TEST (MasterLimiter, EveryBlockSizeGivesTheSameBits)
{
    // 4100 is not a multiple of the sizes from 7 up, so those renders end on a short block: 64
    // leaves 4 samples, 65 leaves 5.
    const int length = 4100;
    for (double rate : { 48000.0, 384000.0 })
    {
        const auto whole = renderLimited (length, length, rate);
        for (int size : { 1, 2, 7, 63, 64, 65, 512 })
        {
            const auto blocks = renderLimited (size, length, rate);
            ASSERT_EQ (std::memcmp (blocks.data(), whole.data(), whole.size() * sizeof (double)), 0) << rate << " Hz, blocks of " << size;
        }
    }
}

// An infinite or NaN input sample passes through the delay, but the detector counts it as a
// level at the threshold: the gain around it moves by a fraction of a dB at most and every
// other output stays finite.
TEST (MasterLimiter, NonFiniteSamplesBarelyMoveTheGain)
{
    const int length = 6000, bad = 1234;
    auto render = [&] (double badValue)
    {
        SampleRateConstants k (44100.0);
        MasterOutputStage m (k);
        m.setParameter (boolReading (82, true));
        m.setParameter (reading (83, -6.0));
        m.prepare (512);
        std::vector<double> l ((size_t) length), r ((size_t) length);
        for (int i = 0; i < length; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.25 * std::sin (i * 0.05);
        l[(size_t) bad] = badValue;
        for (int start = 0; start < length; start += 512)
            m.process (l.data() + start, r.data() + start, std::min (512, length - start));
        return std::make_pair (l, r);
    };
    // The reference writes back the value the sine already has at this index, so its input is
    // undisturbed.
    const auto clean = render (0.25 * std::sin (bad * 0.05));
    SampleRateConstants k (44100.0);
    MasterOutputStage probe (k);
    probe.prepare (512);
    // The limiter delays by its look-ahead, so the bad input at 1234 leaves at 1234 + 146 = 1380,
    // the one place where left may be non-finite.
    const int delayed = bad + probe.getLimiter().getLookAheadSamples();
    for (double badValue : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN() })
    {
        const auto [l, r] = render (badValue);
        double worstDb = 0.0;
        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (std::isfinite (r[(size_t) i]) && (i == delayed || std::isfinite (l[(size_t) i]))) << badValue << " at " << i;
            // Right had finite input throughout, so its ratio to the reference shows the gain
            // change. Samples near zero are skipped because the ratio means little there.
            if (std::abs (clean.second[(size_t) i]) > 0.01)
                worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (r[(size_t) i] / clean.second[(size_t) i])));
        }
        EXPECT_LT (worstDb, 0.01) << badValue;
    }
}
