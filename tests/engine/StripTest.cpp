/*
 * Drives a single instrument strip, fed by a drum voice, through its spread, level, pan, send,
 * compressor look-ahead, gate and filter, and checks the samples left in its output buffers.
 * StripRig supplies an impulse, so delays read as sample positions and gains as sample values.
 * ScriptedVoice feeds chosen samples instead, which lets two voices run side by side and be
 * compared bit for bit. The last test leaves the strip out and compares two ways of reading a
 * resting delay line. Parameters are set before rendering and smoothed values snapped where a gain
 * must hold from the first sample.
 */
#include "CoreTestDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct StripRig
{
    explicit StripRig (double rate) : constants (rate), voice (constants)
    {
        voice.prepare();
        voice.setBlockSize (1024);
        auto& s = voice.strip;
        // The level follows 16 * v^4, so a normalised 0.5 gives 16 / 16 = 1, which lets the tests
        // read output samples directly as gains.
        s.setParameter (25, normReading (0, 0.5));   // level 0 dB
        s.setParameter (23, normReading (0, 0.5));   // centre
        s.setParameter (28, normReading (0, 0.5));
        s.setParameter (31, normReading (0, 0.5));   // send 0 dB
        // Snapping comes after the parameters are set; otherwise the impulse could meet gains
        // still gliding towards them.
        s.snapSmoothedValues();
    }

    // Impulse in; returns the four outputs' first sample above 0.1 and its value.
    void run()
    {
        voice.noteOn (1.0);
        voice.render (1024);
    }

    // Returns the first sample whose magnitude exceeds 0.1, or -1 if there is none. Smaller values
    // ahead of the impulse are passed over, so an expected gain must stay well above 0.1 for this
    // to find the hit.
    static int firstIndex (const juce::AudioBuffer<double>& b, int channel)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > 0.1)
                return i;
        return -1;
    }

    // Must stay declared before voice: members are built in declaration order, and voice's
    // constructor is handed this object.
    SampleRateConstants constants;
    ImpulseVoice voice;
};
} // namespace

TEST (StripSpread, TwoMillisecondsAtFortyEightKilohertz)
{
    // A positive spread delays the left channel, a negative one the right: 0.002 s * 48000 = 96
    // samples. The other side stays at the fixed spreadLatency that both carry.
    for (double ms : { 2.0, -2.0 })
    {
        StripRig rig (48000.0);
        rig.voice.strip.setParameter (24, reading (0, ms));
        rig.voice.strip.reset();
        rig.run();
        const auto& out = rig.voice.strip.busOutput;
        const int left = StripRig::firstIndex (out, 0), right = StripRig::firstIndex (out, 1);
        const int base = InstrumentStrip::spreadLatency;
        EXPECT_EQ (left, ms > 0 ? base + 96 : base);
        EXPECT_EQ (right, ms > 0 ? base : base + 96);
    }
}

// The spread is set at 44100 Hz, where 2 ms is 88.2 samples, and must become 96 at 48000 Hz
// without being set again. prepare() therefore has to follow the rate change and precede the hit.
TEST (StripSpread, RateChangeKeepsTheTime)
{
    StripRig rig (44100.0);
    rig.voice.strip.setParameter (24, reading (0, 2.0));
    rig.constants.setSampleRate (48000.0);
    rig.voice.prepare();
    rig.run();
    EXPECT_EQ (StripRig::firstIndex (rig.voice.strip.busOutput, 0), InstrumentStrip::spreadLatency + 96);
    EXPECT_EQ (StripRig::firstIndex (rig.voice.strip.busOutput, 1), InstrumentStrip::spreadLatency);
}

TEST (StripLevelAndPan, LawsAtTheirCheckPoints)
{
    // Centre leaves both sides at 1, and a hard pan silences one side without raising the other.
    // Full level gives 16 * 1^4 = 16.
    struct Case { double pan, level, expectLeft, expectRight; };
    for (auto c : { Case { 0.5, 0.5, 1.0, 1.0 }, Case { 0.0, 0.5, 1.0, 0.0 }, Case { 1.0, 0.5, 0.0, 1.0 }, Case { 0.5, 1.0, 16.0, 16.0 } })
    {
        StripRig rig (44100.0);
        rig.voice.strip.setParameter (23, normReading (0, c.pan));
        rig.voice.strip.setParameter (25, normReading (0, c.level));
        rig.voice.strip.snapSmoothedValues();
        rig.run();
        const auto& out = rig.voice.strip.directOutput;
        const int at = InstrumentStrip::spreadLatency;
        // The tolerance scales with the expected gain, 0.024 at 16, while an expected zero is
        // allowed only 1e-12.
        EXPECT_NEAR (out.getSample (0, at), c.expectLeft, 0.0015 * c.expectLeft + 1e-12) << c.pan << " " << c.level;
        EXPECT_NEAR (out.getSample (1, at), c.expectRight, 0.0015 * c.expectRight + 1e-12);
        // The direct output is compared exactly, with the master on the left and the bus on the
        // right: the outputs must carry the same samples, not merely close ones.
        EXPECT_EQ (out.getSample (0, at), rig.voice.strip.masterOutput.getSample (0, at));
        EXPECT_EQ (out.getSample (1, at), rig.voice.strip.busOutput.getSample (1, at));
    }
}

TEST (StripSend, PreLevelSendIgnoresLevel)
{
    for (bool pre : { true, false })
    {
        StripRig rig (44100.0);
        rig.voice.strip.setParameter (30, boolReading (0, pre));
        rig.voice.strip.setParameter (25, normReading (0, 0.25));   // level 16 * 0.25^4 = 1/16
        rig.voice.strip.snapSmoothedValues();
        rig.run();
        // With the send at 0 dB, the pre-level tap gives 1 and the post-level tap the strip level
        // of 0.0625, far enough apart for the 0.002 tolerance to tell them apart.
        const double send = rig.voice.strip.sendOutput.getSample (0, InstrumentStrip::spreadLatency);
        EXPECT_NEAR (send, pre ? 1.0 : 1.0 / 16.0, 0.002) << pre;
    }
}

TEST (StripCompressor, LookAheadDelaysThisStripOnly)
{
    StripRig rig (44100.0);
    auto& s = rig.voice.strip;
    s.setParameter (14, boolReading (0, true));
    s.setParameter (20, reading (0, 1.0));
    s.setParameter (15, intReading (0, 0));
    EXPECT_EQ (s.getOwnLookAhead(), 220);
    rig.run();
    // The reported look-ahead must equal the delay actually applied, added on top of the spread
    // latency.
    EXPECT_EQ (StripRig::firstIndex (s.busOutput, 0), InstrumentStrip::spreadLatency + 220);
}

TEST (StripGate, SilentInputOutputsZerosAndProcessingDisabledIsSilent)
{
    StripRig rig (44100.0);
    rig.voice.strip.setProcessingEnabled (false);
    rig.run();
    EXPECT_EQ (rig.voice.strip.busOutput.getMagnitude (0, 1024), 0.0);
    // Enabling again must not release the impulse that was rendered while processing was off.
    rig.voice.strip.setProcessingEnabled (true);
    rig.voice.render (1024);   // no new hit: all zeros
    EXPECT_EQ (rig.voice.strip.directOutput.getMagnitude (0, 1024), 0.0);
}

TEST (StripFilterEq, CutsShapeTheResponseAndStayFinite)
{
    StripRig rig (96000.0);
    auto& s = rig.voice.strip;
    s.setParameter (0, boolReading (0, true));
    s.setParameter (4, boolReading (0, true));
    s.setParameter (5, reading (0, 200.0));
    s.setParameter (3, normReading (0, 0.0));
    s.snapSmoothedValues();
    // A 5 kHz sine two decades above the high cut comes out far below its level.
    auto* x = rig.voice.voiceBuffer.getWritePointer (0);
    double peak = 0.0;
    for (int block = 0; block < 20; ++block)
    {
        // The sine's phase runs on across blocks through block * 1024 + i; restarting it each
        // block would add clicks with energy below 5 kHz.
        for (int i = 0; i < 1024; ++i)
            x[i] = std::sin ((block * 1024 + i) * 2.0 * 3.141592653589793 * 5000.0 / 96000.0);
        // The qualified call bypasses ImpulseVoice's own render, so the strip processes the sine
        // just written to voiceBuffer.
        rig.voice.DrumMachineInstrument::render (1024);
        // Blocks 0 to 10, 11264 samples, are left out so that the filter's onset does not count
        // towards the peak.
        if (block > 10)
            peak = std::max (peak, s.busOutput.getMagnitude (0, 1024));
    }
    EXPECT_LT (peak, 0.01);
    // Without this lower bound, a silent output would pass as strong attenuation.
    EXPECT_GT (peak, 0.0);
}

namespace
{
// Plays a fixed list of samples, then zeros.
class ScriptedVoice : public DrumMachineInstrument
{
public:
    using DrumMachineInstrument::DrumMachineInstrument;

    // The position carries over between calls, so the same script can be cut into blocks of any
    // length. n must fit the block size set beforehand, and the samples must be in place before
    // the base class render runs the strip.
    void render (int n) override
    {
        double* x = voiceBuffer.getWritePointer (0);
        for (int i = 0; i < n; ++i, ++position)
            x[i] = position < script.size() ? script[position] : 0.0;
        DrumMachineInstrument::render (n);
    }

    std::vector<double> script;
    size_t position = 0;
};
} // namespace

// A non-finite input sample counts as zero, for the gate as for the signal: a burst ending
// in one closes the gate at the same sample, with the same outputs, as one ending in 0.
TEST (StripGate, NonFiniteInputCountsAsZero)
{
    const double edgeValues[] { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN() };
    for (int block : { 1, 7, 512 })
        for (double edge : edgeValues)
        {
            SampleRateConstants constants (48000.0);
            ScriptedVoice plain (constants), odd (constants);
            for (auto* v : { &plain, &odd })
            {
                v->prepare();
                v->setBlockSize (512);
                v->strip.setParameter (25, normReading (0, 0.5));
                v->strip.snapSmoothedValues();
                // Both voices start from the same seed and so get the same 600 noise samples,
                // between -0.5 and 0.5. Only sample 601, replaced below in odd, differs.
                uint32_t seed = 99u;
                for (int i = 0; i < 600; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    v->script.push_back (0.5 * ((double) (seed >> 8) / 8388608.0 - 1.0));
                }
                v->script.push_back (0.0);
            }
            odd.script.back() = edge;
            // The gate falls silent tens of thousands of samples after the burst.
            bool closed = false;
            for (int done = 0; done < 80000 && ! closed; done += block)
            {
                plain.render (block);
                odd.render (block);
                // Checked once per block, so the run with blocks of 1 pins the closing to the
                // exact sample.
                ASSERT_EQ (odd.strip.isGateActive(), plain.strip.isGateActive()) << "block " << block << " at " << done;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (std::memcmp (odd.strip.directOutput.getReadPointer (ch), plain.strip.directOutput.getReadPointer (ch),
                                            sizeof (double) * (size_t) block), 0)
                        << "block " << block << " at " << done;
                // Waiting until done passes 1000 puts the check beyond the 601-sample script, so
                // an inactive gate before or during the burst cannot end the loop.
                closed = done > 1000 && ! plain.strip.isGateActive();
            }
            // Fails if the gate never closes within the 80000 samples, where the comparisons alone
            // would still pass.
            EXPECT_TRUE (closed) << "block " << block;
        }
}

TEST (StripSpread, RestingCopyGivesTheBitsOfTheSummingRead)
{
    // Where the short way takes a block it gives readTicks' bits, through zeros of either
    // sign, subnormals, values that are not finite, wide ranges of levels, the ring's wrap,
    // delays whose row holds one large coefficient or not, the line's own table and a shared one.
    SampleRateConstants rc (48000.0);
    auto shared = InterpolatedDelayLine::buildTable (512, 8);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { float delay; bool sharedTable; bool copies; };
    // Both the delay and the table decide: 23.25 copies with the line's own table, yet 95.25 does
    // not with the shared one. There, 7 does not copy either, but 7 + 1/1024 does.
    const Case cases[] {
        { -0.75f, false, true }, { -0.75f + 24.0f, false, true }, { -0.75f + 240.0f, false, true },
        { 3.0f, false, false }, { 10.5f, false, false }, { -0.75f + 96.0f, true, false },
        { 7.0f, true, false }, { 7.0f + 0x1p-10f, true, true }, { 12.3f, true, false },
    };
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (const auto& c : cases)
        for (int block : { 1, 7, 64, 300 })
        {
            InterpolatedDelayLine line (rc, InstrumentStrip::spreadLineSeconds, false);
            if (c.sharedTable)
                line.setTable (shared.data(), 8, 512);
            line.setRawDelay (c.delay);
            // The short way is for a delay at rest, so the line must not still be gliding to its
            // new delay when the first block is read.
            line.snapDelay();
            std::vector<float> history ((size_t) (line.getLength() + 2 * block + 8)), x ((size_t) block);
            std::vector<int> runs ((size_t) (3 * block));
            const InterpolatedDelayLine::TickScratch scratch { history.data(), (int) history.size(), runs.data(), (int) runs.size() };
            std::vector<double> copied ((size_t) block), summed ((size_t) block);
            int copiedBlocks = 0;
            // Covers at least 8000 samples at each block length, enough to pass through all six
            // kinds of input twice.
            for (int b = 0; b < 8000 / block + 8; ++b)
            {
                // Every 600 samples or so: noise, +0 and -0 runs, subnormals, a NaN or an inf,
                // levels from 1e-12 to 1e3 side by side.
                const int kind = (b * block / 600) % 6;
                for (int i = 0; i < block; ++i)
                {
                    float v = u (rng);
                    if (kind == 1 || (kind == 2 && i % 3 != 0))
                        v = (i + b) % 2 == 0 ? 0.0f : -0.0f;
                    else if (kind == 3)
                        v = v * 1e-39f;
                    else if (kind == 5)
                        v = v * (i % 2 == 0 ? 1e-12f : 1e3f);
                    x[(size_t) i] = v;
                }
                // Spoils one sample of the block. With blocks of 64, b = 40 gives kind 2560 / 600
                // = 4 and 40 % 24 = 16, so x[40] becomes minus infinity.
                if (kind == 4 && b % 12 == 4)
                    x[(size_t) (b % block)] = b % 24 == 4 ? nan : -inf;
                // Both reads get the new block beside the same stored past, so glide and
                // writeBlock must wait until both are done.
                const bool copies = InstrumentStrip::readRestingAsCopy (line, x.data(), block, copied.data());
                ASSERT_TRUE (line.readTicks (x.data(), nullptr, block, summed.data(), scratch));
                if (copies)
                {
                    // The count shows that the comparison really ran: a short way that always
                    // declined would otherwise pass unnoticed.
                    ++copiedBlocks;
                    // Comparing bytes tells +0 from -0 and lets identical NaNs match, neither of
                    // which == would do.
                    ASSERT_EQ (std::memcmp (copied.data(), summed.data(), sizeof (double) * (size_t) block), 0)
                        << c.delay << " block " << block << " at " << b;
                }
                line.glide (block);
                line.writeBlock (x.data(), block);
            }
            // Rows of one coefficient among negligible ones take the short way for plain noise.
            if (c.copies)
                EXPECT_GT (copiedBlocks, 0) << c.delay << " block " << block;
            else
                EXPECT_EQ (copiedBlocks, 0) << c.delay << " block " << block;
        }
}
