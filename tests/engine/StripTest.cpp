#include "CoreTestDoubles.h"

#include <gtest/gtest.h>

namespace
{
struct StripRig
{
    explicit StripRig (double rate) : constants (rate), voice (constants)
    {
        voice.prepare();
        voice.setBlockSize (1024);
        auto& s = voice.strip;
        s.setParameter (25, normReading (0, 0.5));   // level 0 dB
        s.setParameter (23, normReading (0, 0.5));   // centre
        s.setParameter (28, normReading (0, 0.5));
        s.setParameter (31, normReading (0, 0.5));   // send 0 dB
        s.snapSmoothedValues();
    }

    // Impulse in; returns the four outputs' first sample above 0.1 and its value.
    void run()
    {
        voice.noteOn (1.0);
        voice.render (1024);
    }

    static int firstIndex (const juce::AudioBuffer<double>& b, int channel)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > 0.1)
                return i;
        return -1;
    }

    SampleRateConstants constants;
    ImpulseVoice voice;
};
} // namespace

TEST (StripSpread, TwoMillisecondsAtFortyEightKilohertz)
{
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
        EXPECT_NEAR (out.getSample (0, at), c.expectLeft, 0.0015 * c.expectLeft + 1e-12) << c.pan << " " << c.level;
        EXPECT_NEAR (out.getSample (1, at), c.expectRight, 0.0015 * c.expectRight + 1e-12);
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
    EXPECT_EQ (StripRig::firstIndex (s.busOutput, 0), InstrumentStrip::spreadLatency + 220);
}

TEST (StripGate, SilentInputOutputsZerosAndProcessingDisabledIsSilent)
{
    StripRig rig (44100.0);
    rig.voice.strip.setProcessingEnabled (false);
    rig.run();
    EXPECT_EQ (rig.voice.strip.busOutput.getMagnitude (0, 1024), 0.0);
    rig.voice.strip.setProcessingEnabled (true);
    rig.voice.render (1024);   // no new hit: all zeros
    EXPECT_EQ (rig.voice.strip.directOutput.getMagnitude (0, 1024), 0.0);
}

TEST (StripFilterEq, CutsShapeTheSpectrumAndStayFinite)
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
        for (int i = 0; i < 1024; ++i)
            x[i] = std::sin ((block * 1024 + i) * 2.0 * 3.141592653589793 * 5000.0 / 96000.0);
        rig.voice.DrumMachineInstrument::render (1024);
        if (block > 10)
            peak = std::max (peak, s.busOutput.getMagnitude (0, 1024));
    }
    EXPECT_LT (peak, 0.01);
    EXPECT_GT (peak, 0.0);
}

namespace
{
// Plays a fixed list of samples, then zeros.
class ScriptedVoice : public DrumMachineInstrument
{
public:
    using DrumMachineInstrument::DrumMachineInstrument;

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
    const double specials[] { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN() };
    for (int block : { 1, 7, 512 })
        for (double special : specials)
        {
            SampleRateConstants constants (48000.0);
            ScriptedVoice plain (constants), odd (constants);
            for (auto* v : { &plain, &odd })
            {
                v->prepare();
                v->setBlockSize (512);
                v->strip.setParameter (25, normReading (0, 0.5));
                v->strip.snapSmoothedValues();
                uint32_t seed = 99u;
                for (int i = 0; i < 600; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    v->script.push_back (0.5 * ((double) (seed >> 8) / 8388608.0 - 1.0));
                }
                v->script.push_back (0.0);
            }
            odd.script.back() = special;
            // The gate falls silent tens of thousands of samples after the burst.
            bool closed = false;
            for (int done = 0; done < 80000 && ! closed; done += block)
            {
                plain.render (block);
                odd.render (block);
                ASSERT_EQ (odd.strip.isGateActive(), plain.strip.isGateActive()) << "block " << block << " at " << done;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (std::memcmp (odd.strip.directOutput.getReadPointer (ch), plain.strip.directOutput.getReadPointer (ch),
                                            sizeof (double) * (size_t) block), 0)
                        << "block " << block << " at " << done;
                closed = done > 1000 && ! plain.strip.isGateActive();
            }
            EXPECT_TRUE (closed) << "block " << block;
        }
}
