// The channel strips and their DSP blocks over settings the reference scenes do not all reach
// (other modes, rates, block sizes, gliding parameters, gate wake-ups), against recordings.

#include "CoreTestDoubles.h"

#include "engine/LevelMeter.h"
#include "dsp/CompensationDelay.h"
#include "dsp/HalfBandStage.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/StateVariableFilter.h"
#include "support/RecordedOutput.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
void check (const char* what, const std::vector<RecordedOutput>& got)
{
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE (matchesRecording (got[i], std::string ("strip-") + what + "-" + std::to_string (i))) << what << " case " << i;
}

// Deterministic test signal: noise, a sine and steps, with bursts of silence.
struct Signal
{
    uint64_t state;
    explicit Signal (uint64_t seed) : state (seed) {}
    double noise() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (uint32_t) (state >> 33) / 1073741824.0 - 1.0;
    }
    double at (long i, double gain) noexcept
    {
        const long phase = i % 9000;
        if (phase > 6000)
            return 0.0;
        const double s = std::sin ((double) i * 0.031) + 0.5 * noise();
        return gain * (phase < 40 ? 1.0 : s * std::exp (-(double) phase * 0.0007));
    }
};
} // namespace

//==============================================================================
// Every mode with one and two stages, both rates, mono and stereo, linear and
// saturating; frequency and gain move, and the mode switches half way. The block entry
// points, fed the same samples between the same coefficient changes, match sample calls.
TEST (StripExactness, StateVariableFilterModes)
{
    using Mode = StateVariableFilter::Mode;
    using Form = StateVariableFilter::Form;
    const Mode modes[11] { Mode::bypass, Mode::lowPass,  Mode::bandPass, Mode::highPass,  Mode::notch,  Mode::peak,
                           Mode::lowPass2, Mode::bell, Mode::lowShelf, Mode::highShelf, Mode::allPass };
    std::vector<RecordedOutput> got, gotBlocks;
    for (int mode = 0; mode <= 10; ++mode)
        for (int stages = 0; stages <= 1; ++stages)
            for (bool blocks : { false, true })
            {
                RecordedOutput d;
                for (int kind = 0; kind < 4; ++kind)
                {
                    SampleRateConstants c (kind % 2 == 0 ? 48000.0 : 44100.0);
                    StateVariableFilter f (c, 48.0, -48.0);
                    f.setDoubleRate (kind >= 2);
                    f.setMode (modes[mode]);
                    f.settleMode();
                    f.setCascaded (stages == 1);
                    f.setSwitchFades (kind != 1); // the mono saturating form switches at once
                    f.reset();
                    Signal sig ((uint64_t) (mode * 7 + stages * 3 + kind + 1));
                    const double gain = (kind == 1 || kind == 3) ? 4.0 : 0.8;
                    double l[50], r[50];
                    for (int start = 0; start < 3000; start += 50)
                    {
                        const double a = 0.5 + 0.002 * (start % 700);
                        f.setAmplitude (a, std::sqrt (a));
                        f.setFrequency (80.0 + 7.0 * (start % 1900), 0.2 + 0.001 * (start % 900));
                        if (start == 1500)
                            f.setMode (modes[(mode + 3) % 11]);
                        for (int i = 0; i < 50; ++i)
                        {
                            l[i] = sig.at (start + i, gain);
                            r[i] = sig.at (start + i + 77, gain * 0.7);
                        }
                        if (blocks && kind != 1)
                        {
                            if (kind == 0)
                                f.process<Form::linear> (l, 50);
                            else if (kind == 2)
                                f.process<Form::linear> (l, r, 50);
                            else
                                f.process<Form::saturating> (l, r, 50);
                        }
                        else
                            for (int i = 0; i < 50; ++i)
                                switch (kind)
                                {
                                    case 0: l[i] = f.processSample<Form::linear> (l[i]); break;
                                    case 1: l[i] = f.processSample<Form::saturating> (l[i]); break;
                                    case 2: f.processSample<Form::linear> (l[i], r[i]); break;
                                    default: f.processSample<Form::saturating> (l[i], r[i]); break;
                                }
                        for (int i = 0; i < 50; ++i)
                        {
                            d.add (l[i]);
                            d.add (r[i]);
                        }
                    }
                }
                (blocks ? gotBlocks : got).push_back (d);
            }
    ASSERT_EQ (got.size(), gotBlocks.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE (sameBits (got[i], gotBlocks[i])) << "case " << i;
    check ("StateVariableFilterModes", got);
}

//==============================================================================
TEST (StripExactness, LookAheadCompressor)
{
    std::vector<RecordedOutput> got;
    for (double lookAhead : { 0.0, 0.001, 0.005, 0.03 })
        for (int stereo = 0; stereo <= 1; ++stereo)
        {
            SampleRateConstants c (lookAhead == 0.03 ? 96000.0 : 48000.0);
            LookAheadCompressor comp (c);
            comp.setLookAhead (lookAhead);
            comp.setAttack (stereo ? 0.3 : 2.0);
            comp.setRelease (80.0);
            comp.setThreshold (-18.0);
            comp.setRatio (4.0);
            comp.setAutoMakeUp (stereo == 1);
            comp.reset();
            Signal sig (11 + (uint64_t) stereo);
            RecordedOutput d;
            for (int i = 0; i < 20000; ++i)
            {
                if (i == 7000)
                    comp.setThreshold (-30.0);
                if (i == 12000)
                    comp.setRatio (1.5);
                double l = sig.at (i, 1.3), r = sig.at (i + 500, 0.6);
                double side = i == 9000 ? std::numeric_limits<double>::quiet_NaN() : l;
                if (stereo)
                {
                    comp.processStereo (l, r, side, r);
                    d.add (l);
                    d.add (r);
                }
                else
                    d.add (comp.processMono (l, side));
            }
            d.add (comp.getEnvelope());
            d.add (comp.getCurrentGain());
            got.push_back (d);
        }
    check ("LookAheadCompressor", got);
}

// The block entry points against sample calls, keyed by the input itself (the strip's
// use) and by a separate side chain that is sometimes NaN.
TEST (StripExactness, LookAheadCompressorBlocks)
{
    for (double lookAhead : { 0.0, 0.005 })
        for (int stereo = 0; stereo <= 1; ++stereo)
        {
            SampleRateConstants c (48000.0);
            LookAheadCompressor bySample (c), byBlock (c);
            for (auto* comp : { &bySample, &byBlock })
            {
                comp->setLookAhead (lookAhead);
                comp->setAttack (0.3);
                comp->setRelease (80.0);
                comp->setThreshold (-18.0);
                comp->setRatio (4.0);
                comp->setAutoMakeUp (stereo == 1);
                comp->reset();
            }
            Signal sig (3);
            std::vector<double> l (100), r (100), sl (100), sr (100);
            for (int start = 0; start < 20000; start += 100)
            {
                if (start == 7000)
                    for (auto* comp : { &bySample, &byBlock })
                        comp->setThreshold (-30.0);
                for (int i = 0; i < 100; ++i)
                {
                    l[(size_t) i] = sig.at (start + i, 1.3);
                    r[(size_t) i] = sig.at (start + i + 500, 0.6);
                    sl[(size_t) i] = start + i == 9000 ? std::numeric_limits<double>::quiet_NaN() : sig.noise();
                    sr[(size_t) i] = sig.noise() * 0.5;
                }
                auto bl = l, br = r;
                for (int i = 0; i < 100; ++i)
                {
                    if (stereo)
                        bySample.processStereo (l[(size_t) i], r[(size_t) i], sl[(size_t) i], sr[(size_t) i]);
                    else
                        l[(size_t) i] = bySample.processMono (l[(size_t) i], l[(size_t) i]);
                }
                if (stereo)
                    byBlock.processStereo (bl.data(), br.data(), sl.data(), sr.data(), 100);
                else
                    byBlock.processMonoSelfKeyed (bl.data(), 100);
                ASSERT_EQ (0, std::memcmp (l.data(), bl.data(), 100 * sizeof (double))) << start;
                ASSERT_EQ (0, std::memcmp (r.data(), br.data(), 100 * sizeof (double))) << start;
            }
        }
}

// Hits that decay below the threshold and long quiet stretches between them, where the
// block calls skip the level table and hand out one gain for a run: their output and state
// must still match one call per sample, for releases from instant to slow and ratios that
// cut and that expand. Each case must reach the quiet stretches it is there for: blocks with
// nothing over the threshold whose gain holds (one gain handed out) or still moves.
TEST (StripExactness, LookAheadCompressorQuietRuns)
{
    struct Case { double release, ratio, threshold; int block; bool holds, moves; };
    for (const Case k : { Case { 80.0, 4.0, -18.0, 100, true, true }, Case { 0.0, 4.0, -18.0, 64, true, false },
                          Case { 0.01, 2.0, -6.0, 512, true, false }, Case { 3000.0, 20.0, -40.0, 37, false, true },
                          Case { 40.0, 0.5, -24.0, 200, true, false } })
        for (int stereo = 0; stereo <= 1; ++stereo)
        {
            SampleRateConstants c (48000.0);
            LookAheadCompressor bySample (c), byBlock (c);
            for (auto* comp : { &bySample, &byBlock })
            {
                comp->setLookAhead (0.002);
                comp->setAttack (1.0);
                comp->setRelease (k.release);
                comp->setThreshold (k.threshold);
                comp->setRatio (k.ratio);
                comp->reset();
            }
            Signal sig (11);
            const int n = k.block;
            // Side levels below this are not over the threshold (the level table rounds down).
            const double quietLevel = std::pow (10.0, (k.threshold - 0.01) / 20.0);
            int holdingBlocks = 0, movingBlocks = 0;
            std::vector<double> l ((size_t) n), r ((size_t) n), gains ((size_t) n), sampleGains ((size_t) n);
            for (int start = 0; start + n <= 60000; start += n)
            {
                bool quiet = true;
                for (int i = 0; i < n; ++i)
                {
                    // A hit every 12000 samples, falling 60 dB over the first 6000, then silence.
                    const int t = (start + i) % 12000;
                    const double level = t < 6000 ? std::pow (10.0, -3.0 * t / 6000.0) : 0.0;
                    l[(size_t) i] = sig.at (start + i, level);
                    r[(size_t) i] = stereo ? sig.at (start + i + 300, 0.5 * level) : 0.0;
                    quiet = quiet && std::max (std::abs (l[(size_t) i]), std::abs (r[(size_t) i])) < quietLevel;
                }
                auto bl = l, br = r;
                for (int i = 0; i < n; ++i)
                {
                    if (stereo)
                        bySample.processStereo (l[(size_t) i], r[(size_t) i], l[(size_t) i], r[(size_t) i]);
                    else
                        l[(size_t) i] = bySample.processMono (l[(size_t) i], l[(size_t) i]);
                    sampleGains[(size_t) i] = bySample.getCurrentGain();
                }
                if (stereo)
                    byBlock.processStereoSelfKeyed (bl.data(), br.data(), gains.data(), n);
                else
                    byBlock.processMonoSelfKeyed (bl.data(), n);
                const double stateA[2] { bySample.getEnvelope(), bySample.getCurrentGain() };
                const double stateB[2] { byBlock.getEnvelope(), byBlock.getCurrentGain() };
                ASSERT_EQ (0, std::memcmp (l.data(), bl.data(), (size_t) n * sizeof (double))) << k.release << " at " << start;
                if (stereo)
                {
                    ASSERT_EQ (0, std::memcmp (r.data(), br.data(), (size_t) n * sizeof (double))) << k.release << " at " << start;
                    ASSERT_EQ (0, std::memcmp (sampleGains.data(), gains.data(), (size_t) n * sizeof (double))) << k.release << " at " << start;
                }
                ASSERT_EQ (0, std::memcmp (stateA, stateB, sizeof stateA)) << k.release << " at " << start;
                if (quiet)
                    ++(sampleGains.front() == sampleGains.back() ? holdingBlocks : movingBlocks);
            }
            EXPECT_EQ (holdingBlocks > 0, k.holds) << k.release << (stereo ? " stereo" : " mono") << ": " << holdingBlocks << " quiet blocks of one gain";
            EXPECT_EQ (movingBlocks > 0, k.moves) << k.release << (stereo ? " stereo" : " mono") << ": " << movingBlocks << " quiet blocks of moving gain";
        }
}

// Thresholds on an entry of the level table and one ulp under it, with levels on that entry
// and the one before: resting runs judge levels not over the threshold by their index alone.
TEST (StripExactness, LookAheadCompressorThresholdOnATableEntry)
{
    for (int entry : { 1, 4000, 32766 })
        for (bool under : { false, true })
        {
            const double onEntry = 20.0 * std::log10 (entry / 32767.0);
            SampleRateConstants c (48000.0);
            LookAheadCompressor bySample (c), byBlock (c);
            for (auto* comp : { &bySample, &byBlock })
            {
                comp->setRelease (5.0);
                comp->setThreshold (under ? std::nextafter (onEntry, -1000.0) : onEntry);
                comp->setRatio (4.0);
                comp->reset();
            }
            std::vector<double> x (4096), y (x.size());
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = (i % 3 == 0 ? -1.0 : 1.0) * (entry + (i % 7 < 3 ? -0.5 : 0.5)) / 32767.0;
            for (size_t i = 0; i < x.size(); ++i)
                y[i] = bySample.processMono (x[i], x[i]);
            for (size_t start = 0; start < x.size(); start += 64)
                byBlock.processMonoSelfKeyed (x.data() + start, 64);
            const double stateA[2] { bySample.getEnvelope(), bySample.getCurrentGain() };
            const double stateB[2] { byBlock.getEnvelope(), byBlock.getCurrentGain() };
            EXPECT_EQ (0, std::memcmp (x.data(), y.data(), x.size() * sizeof (double))) << entry << (under ? " under" : " on");
            EXPECT_EQ (0, std::memcmp (stateA, stateB, sizeof stateA)) << entry << (under ? " under" : " on");
        }
}

//==============================================================================
// The half-band stage's lanes (both branches in one register) against its sample calls, bit
// for bit, over signals with NaNs of different payloads, infinities, signed zeros and
// denormals, in blocks of several lengths (state carried from block to block). Which NaN a sum of two NaNs gives
// is the compiler's choice (it may swap the operands), so any NaN matches any NaN.
TEST (StripExactness, HalfBandStageLanes)
{
    auto nanWith = [] (uint64_t payload)
    {
        uint64_t bits = 0x7ff8000000000000ull | payload;
        double x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    };
    Signal sig (21);
    std::vector<double> x;
    for (int i = 0; i < 4000; ++i)
        x.push_back (sig.at (i, 1.0));
    x[700] = -0.0;
    x[701] = 1e-310;
    x[1500] = std::numeric_limits<double>::infinity();
    x[1501] = -std::numeric_limits<double>::infinity();
    x[2600] = nanWith (0x1234);
    x[2601] = -nanWith (0x42);
    x[1200] = nanWith (0x777);   // within reach of the raw inputs of the down stage
    x[1203] = -nanWith (0x5);
    x[3300] = 1e308;
    for (int length : { 1, 2, 5, 64, 333 })
    {
        SCOPED_TRACE (length);
        HalfBandStage upBySample, upByBlock, downBySample, downByBlock;
        std::vector<double> doubled (2 * (size_t) length), doubledRef (2 * (size_t) length), y ((size_t) length), yRef ((size_t) length);
        for (size_t start = 0; start + (size_t) length <= x.size(); start += (size_t) length)
        {
            const double* in = x.data() + start;
            for (int i = 0; i < length; ++i)
                upBySample.up (in[i], doubledRef[2 * (size_t) i], doubledRef[2 * (size_t) i + 1]);
            {
                UpsamplerLanes lanes (upByBlock);
                for (int i = 0; i < length; ++i)
                    lanes.up (in[i]).store_unaligned (doubled.data() + 2 * i);
                lanes.putBack (upByBlock);
            }
            ASSERT_TRUE (sameBitsAnyNaN (doubled, doubledRef)) << start;
            // The down stage also gets the raw signal as its doubled input (NaNs reach it unfiltered).
            const double* twice = (start / (size_t) length) % 2 == 0 ? doubledRef.data() : x.data() + start / 2;
            for (int i = 0; i < length; ++i)
                yRef[(size_t) i] = downBySample.down (twice[2 * i], twice[2 * i + 1]);
            {
                DownsamplerLanes lanes (downByBlock);
                for (int i = 0; i < length; ++i)
                    y[(size_t) i] = lanes.down (simd::Double2::load_unaligned (twice + 2 * i));
                lanes.putBack (downByBlock);
            }
            ASSERT_TRUE (sameBitsAnyNaN (y, yRef)) << start;
        }
    }
}

// The filter series at twice the rate in one pass against up, the series over the doubled
// block and down, over the same signal (signed zeros, denormals, huge values, then
// infinities and NaN), with the state carried from call to call: every number of bands,
// a cascaded one, a mode switch fading, and a down stage half a pair behind.
TEST (StripExactness, FilterSeriesAtDoubleRate)
{
    using Mode = StateVariableFilter::Mode;
    constexpr auto linear = StateVariableFilter::Form::linear;
    // Which NaN a sum of two NaNs keeps depends on the order the compiler puts them in.
    auto sameState = [] (const HalfBandStage& a, const HalfBandStage& b)
    {
        const HalfBandStage::State s = a.getState(), t = b.getState();
        return s.phase == t.phase && sameBitsAnyNaN ({ s.aX, s.aY, s.bX, s.bY }, { t.aX, t.aY, t.bX, t.bY });
    };
    Signal sig (22);
    std::vector<double> x;
    for (int i = 0; i < 6000; ++i)
        x.push_back (sig.at (i, 1.0));
    x[300] = -0.0;
    x[301] = 1e-310;
    x[2100] = 1e300;
    x[4500] = std::numeric_limits<double>::infinity();
    x[4601] = -std::numeric_limits<double>::infinity();
    x[4700] = std::numeric_limits<double>::quiet_NaN();
    const SampleRateConstants rc (48000.0);
    const Mode modes[4] { Mode::highPass, Mode::lowPass, Mode::bell, Mode::lowShelf };
    for (bool halfPair : { false, true })
        for (int count = 0; count <= 4; ++count)
            for (int length : { 0, 1, 5, 64, 333 })
            {
                SCOPED_TRACE (testing::Message() << "length " << length << ", bands " << count
                                                 << (halfPair ? ", down half a pair behind" : ""));
                std::vector<StateVariableFilter> f (8, StateVariableFilter (rc, 48.0, -48.0));
                for (int k = 0; k < 8; ++k)
                {
                    f[k].setDoubleRate (true);
                    f[k].setMode (modes[k % 4]);
                    f[k].settleMode();
                    f[k].setCascaded (count == 3 && k % 4 == 1);
                    f[k].setAmplitude (1.4, std::sqrt (1.4));
                    f[k].setFrequency (60.0 * (k % 4 + 1) * (k % 4 + 1) * (k % 4 + 1), 0.3 + 0.1 * (k % 4));
                    if (count == 2)
                        f[k].setMode (Mode::notch);   // a switch the first sample fades
                }
                StateVariableFilter* bands[4] { &f[0], &f[1], &f[2], &f[3] };
                StateVariableFilter* bandsRef[4] { &f[4], &f[5], &f[6], &f[7] };
                HalfBandStage up, upRef, down, downRef;
                if (halfPair)
                    for (auto* d : { &down, &downRef })
                    {
                        double unused = 0.0;
                        d->push (0.25, unused);
                    }
                const size_t n = (size_t) length;
                std::vector<double> doubled (2 * n), y (n), yRef (n);
                for (size_t start = 0; start + n <= x.size() && start < 5000; start += std::max<size_t> (n, 1))
                {
                    const double* in = x.data() + start;
                    for (size_t i = 0; i < n; ++i)
                        upRef.up (in[i], doubled[2 * i], doubled[2 * i + 1]);
                    StateVariableFilter::processSeries<linear> (bandsRef, count, doubled.data(), 2 * length);
                    for (size_t i = 0; i < n; ++i)
                        yRef[i] = downRef.down (doubled[2 * i], doubled[2 * i + 1]);
                    std::copy (in, in + n, y.begin());
                    StateVariableFilter::processSeriesDoubled<linear> (bands, count, up, down, y.data(), length);
                    ASSERT_TRUE (sameBitsAnyNaN (y, yRef)) << start;
                    ASSERT_TRUE (sameState (up, upRef)) << start;
                    ASSERT_TRUE (sameState (down, downRef)) << start;
                }
            }
}

//==============================================================================
TEST (StripExactness, CompensationDelay)
{
    std::vector<RecordedOutput> got;
    for (int delay : { 0, 1, 7, 300 })
        for (int block : { 1, 64, 257 })
        {
            CompensationDelay cd (979);
            cd.setDelay (delay);
            Signal sig ((uint64_t) (delay + block));
            RecordedOutput d;
            std::vector<double> l ((size_t) block), r ((size_t) block);
            for (int b = 0; b < 3000 / block + 3; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    l[(size_t) i] = sig.at (b * block + i, 1.0);
                    r[(size_t) i] = sig.noise();
                }
                if (b % 2 == 0)
                    cd.process (l.data(), r.data(), block);
                else
                    for (int i = 0; i < block; ++i)
                        l[(size_t) i] = cd.processSample (l[(size_t) i]);
                d.add (l.data(), block);
                d.add (r.data(), block);
            }
            got.push_back (d);
        }
    check ("CompensationDelay", got);
}

//==============================================================================
namespace
{
// A voice playing the test signal, with a long silence, a non-finite sample and a
// quiet tail, so the strip's gate sleeps and wakes.
class SignalVoice : public DrumMachineInstrument
{
public:
    using DrumMachineInstrument::DrumMachineInstrument;

    void render (int n) override
    {
        double* x = voiceBuffer.getWritePointer (0);
        for (int i = 0; i < n; ++i, ++position)
        {
            const long p = position % 60000;
            double v = p < 20000 ? signal.at (position, 0.9) : p < 21000 ? 1e-6 * signal.noise() : 0.0;
            if (position == 3001)
                v = std::numeric_limits<double>::infinity();
            if (position == 5003)
                v = std::numeric_limits<double>::quiet_NaN();
            x[i] = v;
        }
        DrumMachineInstrument::render (n);
    }

    Signal signal { 5 };
    long position = 0;
};

struct StripCase
{
    double rate;
    int block;
    int setup;
};

void configure (InstrumentStrip& s, int setup)
{
    s.setParameter (25, normReading (0, 0.5));
    s.setParameter (23, normReading (0, 0.3));
    s.setParameter (28, normReading (0, 0.6));
    s.setParameter (31, normReading (0, 0.45));
    if (setup >= 1)
    {
        s.setParameter (0, boolReading (0, true));
        s.setParameter (1, boolReading (0, true));
        s.setParameter (2, reading (0, 60.0));
        s.setParameter (3, normReading (0, 0.3));
        s.setParameter (4, boolReading (0, true));
        s.setParameter (5, reading (0, 9000.0));
        s.setParameter (6, boolReading (0, true));
        s.setParameter (7, reading (0, 400.0));
        s.setParameter (8, reading (0, 1.0));
        s.setParameter (9, reading (0, 5.0));
        s.setParameter (10, boolReading (0, setup != 3));
        s.setParameter (11, reading (0, 4000.0));
        s.setParameter (12, reading (0, 3.0));
        s.setParameter (13, reading (0, -6.0));
        s.setParameter (14, boolReading (0, true));
        s.setParameter (15, intReading (0, setup % 3));
        s.setParameter (16, boolReading (0, setup == 2));
        s.setParameter (17, reading (0, 0.5));
        s.setParameter (18, reading (0, 60.0));
        s.setParameter (19, reading (0, -24.0));
        s.setParameter (20, reading (0, 5.0));
        s.setParameter (24, reading (0, setup == 2 ? -1.5 : 2.5));
        s.setParameter (29, reading (0, setup == 3 ? 4.0 : 0.0));
        s.setParameter (30, boolReading (0, setup == 3));
        s.setAlignment (setup * 13, setup != 1);
    }
}

// Parameter moves while the strip runs, so smoothed values glide through blocks.
void move (InstrumentStrip& s, int setup, int block)
{
    if (block == 6)
    {
        s.setParameter (25, normReading (0, 0.7));
        s.setParameter (23, normReading (0, 0.9));
        if (setup >= 1)
        {
            s.setParameter (2, reading (0, 150.0));
            s.setParameter (9, reading (0, -8.0));
            s.setParameter (13, reading (0, 2.0));
        }
    }
    if (block == 40 && setup >= 1)
    {
        s.setParameter (6, boolReading (0, false));
        s.setParameter (16, boolReading (0, setup != 2));
        s.setParameter (24, reading (0, 0.0));
    }
    if (block == 70)
        s.setProcessingEnabled (false);
    if (block == 75)
        s.setProcessingEnabled (true);
}
} // namespace

TEST (StripExactness, InstrumentStripSettings)
{
    const StripCase cases[] {
        { 48000.0, 512, 0 }, { 44100.0, 64, 0 },
        { 48000.0, 512, 1 }, { 96000.0, 100, 1 },
        { 48000.0, 512, 2 }, { 44100.0, 333, 2 },
        { 48000.0, 512, 3 }, { 22050.0, 64, 3 },
    };
    std::vector<RecordedOutput> got;
    for (const auto& c : cases)
    {
        SampleRateConstants constants (c.rate);
        SignalVoice voice (constants);
        voice.prepare();
        voice.setBlockSize (c.block);
        configure (voice.strip, c.setup);
        voice.strip.snapSmoothedValues();
        RecordedOutput d;
        const int blocks = (int) (3.0 * c.rate) / c.block;
        for (int b = 0; b < blocks; ++b)
        {
            move (voice.strip, c.setup, b * 512 / c.block);
            const int n = b % 5 == 3 ? c.block / 2 + 1 : c.block;
            voice.render (n);
            auto& s = voice.strip;
            for (auto* buffer : { &s.busOutput, &s.sendOutput, &s.masterOutput, &s.directOutput })
                for (int ch = 0; ch < 2; ++ch)
                    d.add (buffer->getReadPointer (ch), n);
            d.add (s.getMainMeter().getPublishedPeak());
            d.add (s.getSendMeter().getPublishedPeak());
            d.add (s.isGateActive() ? 1.0 : 0.0);
        }
        got.push_back (d);
    }
    check ("InstrumentStripSettings", got);
}

//==============================================================================
namespace
{
// One step of a glide script: at `tick` (a count of 512 samples) strip row `row` gets
// `value`, read as kind 'v' (value), 'n' (normalised) or 'b' (switch); kind 'p' prepares
// the strip, 's' snaps its values, 'e' sets processingEnabled to value.
struct GlideMove
{
    int tick;
    char kind;
    int row;
    double value;
};

struct GlideCase
{
    double rate;
    int block;
    int setup;
    std::vector<GlideMove> moves;
};
} // namespace

// Single smoothed values glide while the others rest (one cut, the shared damping, one
// bell's width, frequency or gain, only the level and pans), bands switched off and on
// while their values glide, glides through the gate's sleep, a prepare and a snap in the
// middle of a glide: the coefficients each sample sees must be the ones its values give.
TEST (StripExactness, SingleValuesGliding)
{
    const GlideCase cases[] {
        { 48000.0, 512, 1, { { 6, 'v', 2, 200.0 }, { 45, 'v', 5, 3000.0 }, { 80, 'n', 3, 0.8 }, { 100, 'v', 8, 2.5 },
                             { 160, 'v', 11, 1500.0 }, { 200, 'n', 25, 0.8 }, { 200, 'n', 23, 0.1 }, { 200, 'n', 31, 0.7 },
                             { 240, 'v', 9, -3.0 } } },
        { 44100.0, 100, 3, { { 6, 'v', 11, 900.0 }, { 10, 'b', 10, 1.0 }, { 50, 'v', 7, 2500.0 }, { 52, 'b', 6, 0.0 },
                             { 58, 'b', 6, 1.0 }, { 120, 'v', 2, 300.0 }, { 125, 'b', 0, 0.0 }, { 130, 'b', 0, 1.0 },
                             { 170, 'v', 2, 40.0 }, { 172, 'e', 0, 0.0 }, { 176, 'e', 0, 1.0 }, { 230, 'v', 12, 1.5 } } },
        { 96000.0, 333, 2, { { 6, 'v', 2, 100.0 }, { 20, 'p', 0, 0.0 }, { 21, 'v', 9, 0.0 }, { 100, 'n', 3, 0.05 },
                             { 200, 'v', 13, 7.0 }, { 230, 'v', 7, 900.0 }, { 231, 'v', 12, 2.5 } } },
        { 48000.0, 64, 1, { { 6, 'v', 9, -2.0 }, { 8, 'v', 12, 0.5 }, { 9, 'v', 5, 12000.0 }, { 12, 'n', 25, 0.3 },
                            { 30, 'v', 13, 1.0 }, { 31, 's', 0, 0.0 }, { 60, 'v', 11, 6000.0 }, { 61, 'b', 4, 0.0 },
                            { 110, 'b', 4, 1.0 }, { 111, 'v', 5, 500.0 } } },
        // Glides that start just before the gate sleeps (about tick 119) and end in the
        // silence: a short one, a few hundred steps of the last bit.
        { 48000.0, 512, 1, { { 38, 'v', 12, 2.0 }, { 39, 'v', 2, 90.0 }, { 118, 'v', 9, 5.00000000001 }, { 155, 'v', 5, 7000.0 },
                             { 156, 'n', 3, 0.6 }, { 157, 'v', 9, 1.0 } } },
    };
    std::vector<RecordedOutput> got;
    for (const auto& c : cases)
    {
        SampleRateConstants constants (c.rate);
        SignalVoice voice (constants);
        voice.prepare();
        voice.setBlockSize (c.block);
        configure (voice.strip, c.setup);
        voice.strip.snapSmoothedValues();
        auto& s = voice.strip;
        RecordedOutput d;
        const int blocks = (int) (3.0 * c.rate) / c.block;
        int lastTick = -1;
        for (int b = 0; b < blocks; ++b)
        {
            const int tick = b * c.block / 512;
            if (tick != lastTick)
                for (const auto& m : c.moves)
                    if (m.tick == tick)
                        switch (m.kind)
                        {
                            case 'v': s.setParameter (m.row, reading (0, m.value)); break;
                            case 'n': s.setParameter (m.row, normReading (0, m.value)); break;
                            case 'b': s.setParameter (m.row, boolReading (0, m.value != 0.0)); break;
                            case 'p': s.prepare(); break;
                            case 's': s.snapSmoothedValues(); break;
                            default: s.setProcessingEnabled (m.value != 0.0); break;
                        }
            lastTick = tick;
            const int n = b % 5 == 3 ? c.block / 2 + 1 : c.block;
            voice.render (n);
            for (auto* buffer : { &s.busOutput, &s.sendOutput, &s.masterOutput, &s.directOutput })
                for (int ch = 0; ch < 2; ++ch)
                    d.add (buffer->getReadPointer (ch), n);
            d.add (s.getMainMeter().getPublishedPeak());
            d.add (s.getSendMeter().getPublishedPeak());
        }
        got.push_back (d);
    }
    check ("SingleValuesGliding", got);
}

//==============================================================================
TEST (StripExactness, TriggerPulses)
{
    struct Case { double rate; int block; };
    std::vector<RecordedOutput> got;
    for (auto c : { Case { 48000.0, 512 }, Case { 44100.0, 64 }, Case { 96000.0, 200 } })
    {
        SampleRateConstants constants (c.rate);
        DrumMachineTrigger t (constants);
        t.prepare();
        t.setBlockSize (c.block);
        t.strip.setParameter (25, normReading (0, 0.6));
        t.strip.snapSmoothedValues();
        RecordedOutput d;
        long position = 0;
        const long hits[] { 100, 5000, 5600, (long) c.rate, (long) (2.5 * c.rate) };
        for (int b = 0; position < (long) (3.5 * c.rate); ++b)
        {
            const int n = b % 3 == 1 ? c.block / 3 + 1 : c.block;
            for (long h : hits)
                if (h >= position && h < position + n)
                    t.noteOn (0.0);
            t.render (n);
            d.add (t.voiceBuffer.getReadPointer (0), n);
            for (int ch = 0; ch < 2; ++ch)
                d.add (t.strip.busOutput.getReadPointer (ch), n);
            d.add (t.active ? 1.0 : 0.0);
            position += n;
        }
        got.push_back (d);
    }
    check ("TriggerPulses", got);
}

//==============================================================================
// The meters' block and repeated feeds against one feed per sample, over signals with
// every kind of value the scale has to place: NaN, infinities, signed zeros, tiny and
// huge values, and samples landing exactly on index edges.
TEST (StripExactness, LevelMeterFeeds)
{
    SampleRateConstants constants (48000.0);
    MeterScale scale (6.0);
    const double edge = scale.getMaximumGain() / scale.getCentre();   // one index step
    const double edgeValues[] {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 0.0, -0.0, 1e-310, -1e-310, 1e300, -1e300,
        1.0, -1.0, 127.0 * edge, -128.0 * edge, -127.0 * edge, 0.5 * edge, 126.9999999 * edge,
        scale.getMaximumGain() * 2.0, std::numeric_limits<double>::denorm_min(),
    };
    Signal sig (9);
    std::vector<double> x;
    for (int i = 0; i < 3000; ++i)
    {
        const int kind = i % 23;
        x.push_back (kind < (int) std::size (edgeValues) && i % 3 == 0 ? edgeValues[kind]
                     : i % 500 < 200 ? 0.0 : sig.at (i, i % 1000 < 600 ? 1.5 : 0.01));
    }
    auto same = [] (const LevelMeter& a, const LevelMeter& b)
    {
        const double u[2] { a.getValue(), a.getPeak() }, v[2] { b.getValue(), b.getPeak() };
        return std::memcmp (u, v, sizeof u) == 0;
    };
    for (int length : { 1, 2, 3, 63, 64, 65, 129, 512 })
    {
        LevelMeter bySample (constants, scale), byBlock (constants, scale), repeated (constants, scale), repeatedRef (constants, scale);
        LevelMeter repeatedIndex (constants, scale), repeatedIndexRef (constants, scale);
        for (size_t start = 0; start + (size_t) length <= x.size(); start += (size_t) length)
        {
            for (int i = 0; i < length; ++i)
                bySample.feed (x[start + (size_t) i]);
            byBlock.feed (x.data() + start, length);
            ASSERT_TRUE (same (bySample, byBlock)) << length << " at " << start;

            const double held = x[start];
            for (int i = 0; i < length; ++i)
                repeatedRef.feed (held);
            repeated.feedRepeated (held, length);
            ASSERT_TRUE (same (repeatedRef, repeated)) << length << " at " << start;

            const int index = scale.indexOf (held);
            for (int i = 0; i < length; ++i)
                repeatedIndexRef.feedIndex (index);
            repeatedIndex.feedIndexRepeated (index, length);
            ASSERT_TRUE (same (repeatedIndexRef, repeatedIndex)) << length << " at " << start;
        }
    }
}

// The block feeds judge a run by its smallest and largest samples: that holds only while
// the positions never fall as the index moves away from the centre, on either side.
TEST (StripExactness, LevelMeterPositionsGrowFromTheCentre)
{
    for (double maxDb : { 6.0, 0.0, -6.0, 12.0 })
    {
        MeterScale scale (maxDb);
        for (int i = 129; i < 256; ++i)
            ASSERT_GE (scale.getEntry (i), scale.getEntry (i - 1)) << maxDb << " dB, index " << i;
        for (int i = 127; i >= 0; --i)
            ASSERT_GE (scale.getEntry (i), scale.getEntry (i + 1)) << maxDb << " dB, index " << i;
    }
}

// A full-scale hit, then a level held until the decaying peak comes down to it: at some
// step the held value takes over from the peak, and the block feed must find that step
// exactly, for every level the scale can show and at any alignment of its runs.
TEST (StripExactness, LevelMeterPeakMeetsAHeldLevel)
{
    SampleRateConstants constants (48000.0);
    MeterScale scale (6.0);
    const double step = scale.getMaximumGain() / scale.getCentre();   // one index step
    for (int level = 129; level < 256; ++level)
        for (int length : { 64, 100 })
        {
            LevelMeter bySample (constants, scale), byBlock (constants, scale);
            std::vector<double> x (30000, (level - 128 + 0.5) * step);
            x[0] = 1.0;
            for (size_t start = 0; start < x.size(); start += (size_t) length)
            {
                const int n = (int) std::min ((size_t) length, x.size() - start);
                for (int i = 0; i < n; ++i)
                    bySample.feed (x[start + (size_t) i]);
                byBlock.feed (x.data() + start, n);
                const double peaks[2] { bySample.getPeak(), byBlock.getPeak() };
                ASSERT_EQ (std::memcmp (&peaks[0], &peaks[1], sizeof (double)), 0)
                    << "level " << level << ", blocks of " << length << " at " << start;
            }
        }
}

// Two meters fed side by side give each the bits of its own block feed: one lane may hold
// signal while the other sits in silence or crosses the floor, with every edge value.
TEST (StripExactness, LevelMeterPairFeedsMatchSingleFeeds)
{
    SampleRateConstants constants (48000.0);
    MeterScale scale (6.0), otherScale (0.0);
    const double edgeValues[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -0.0, 1e-310, 1e300, -1.0 };
    Signal sig (21);
    std::vector<double> a, b;
    // Bursts, then silences long enough for each held peak to decay through the floor to 0.
    for (int i = 0; i < 90000; ++i)
    {
        const int inA = i % 45000, inB = (i + 20000) % 45000;
        a.push_back (inA >= 3000 ? 0.0
                     : i % 17 == 0 ? edgeValues[(size_t) (i / 17) % std::size (edgeValues)]
                     : sig.at (i, inA < 1500 ? 1.2 : 0.02));
        b.push_back (inB < 2000 ? sig.at (i + 7, 0.7) : 0.0);
    }
    auto same = [] (const LevelMeter& x, const LevelMeter& y)
    {
        const double u[2] { x.getValue(), x.getPeak() }, v[2] { y.getValue(), y.getPeak() };
        return std::memcmp (u, v, sizeof u) == 0;
    };
    struct Case { const MeterScale* second; int length; };
    for (const Case c : { Case { &scale, 1 }, Case { &scale, 7 }, Case { &scale, 64 }, Case { &scale, 65 },
                          Case { &scale, 512 }, Case { &otherScale, 63 }, Case { &otherScale, 512 } })
    {
        LevelMeter singleA (constants, scale), singleB (constants, *c.second);
        LevelMeter pairA (constants, scale), pairB (constants, *c.second);
        for (size_t start = 0; start + (size_t) c.length <= a.size(); start += (size_t) c.length)
        {
            singleA.feed (a.data() + start, c.length);
            singleB.feed (b.data() + start, c.length);
            LevelMeter::feedPair (pairA, a.data() + start, pairB, b.data() + start, c.length);
            ASSERT_TRUE (same (singleA, pairA) && same (singleB, pairB)) << c.length << " at " << start;
        }
    }
}

// Levels hovering about the floor: a peak sinks below it inside a run while small values
// arrive, some below the floor and some above, and the block feeds (single and paired)
// must still zero the peak or hand it to a value at exactly the step one feed per sample does.
TEST (StripExactness, LevelMeterFeedsAroundTheFloor)
{
    SampleRateConstants constants (48000.0);
    MeterScale scale (6.0);
    const double step = scale.getMaximumGain() / scale.getCentre();   // one index step
    Signal sig (33);
    std::vector<double> a, b;
    // A hit just above the floor, then noise within five index steps (positions of 0
    // and just under the floor) while the peak decays through it, then noise reaching six
    // and seven steps (just over it).
    auto level = [&sig, step] (int i)
    {
        const int phase = i % 10000;
        return phase == 0 ? 6.5 * step : sig.noise() * (phase < 9000 ? 4.9 : 6.9) * step;
    };
    for (int i = 0; i < 60000; ++i)
    {
        a.push_back (level (i));
        b.push_back (level (i + 3000));
    }
    auto same = [] (const LevelMeter& x, const LevelMeter& y)
    {
        const double u[2] { x.getValue(), x.getPeak() }, v[2] { y.getValue(), y.getPeak() };
        return std::memcmp (u, v, sizeof u) == 0;
    };
    for (int length : { 3, 16, 37, 512 })
    {
        LevelMeter sampleA (constants, scale), sampleB (constants, scale), blockA (constants, scale);
        LevelMeter pairA (constants, scale), pairB (constants, scale);
        for (size_t start = 0; start + (size_t) length <= a.size(); start += (size_t) length)
        {
            for (int i = 0; i < length; ++i)
            {
                sampleA.feed (a[start + (size_t) i]);
                sampleB.feed (b[start + (size_t) i]);
            }
            blockA.feed (a.data() + start, length);
            LevelMeter::feedPair (pairA, a.data() + start, pairB, b.data() + start, length);
            ASSERT_TRUE (same (sampleA, blockA) && same (sampleA, pairA) && same (sampleB, pairB))
                << length << " at " << start;
        }
    }
}
