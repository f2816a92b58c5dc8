#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/InstrumentNames.h"
#include "parameters/InstrumentTypes.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

// The host's prepare with rates it may offer, rates it never should, and a rate change
// while the instance plays, through the adapter with the real sound core.
namespace
{
class HostRates : public ::testing::Test
{
protected:
    void prepare (double rate, int blockSize = 512)
    {
        processor.prepareToPlay (rate, blockSize);
        buffer.setSize (processor.getTotalNumOutputChannels(), blockSize);
    }

    // Renders n samples in blocks of the prepared size, the instrument struck at velocity 127
    // at the first sample when strike is set; the peak of every output channel.
    float render (int instrument, int n, bool strike = true)
    {
        float peak = 0.0f;
        const int note = engine.getDrumMap().getFirstNote (instrument);
        for (int done = 0; done < n; done += buffer.getNumSamples())
        {
            juce::MidiBuffer midi;
            if (strike && done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            buffer.clear();
            processor.processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float x = buffer.getSample (c, i);
                    peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
                }
        }
        return peak;
    }

    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    juce::AudioBuffer<float> buffer;
};

// The snare and the toms mix in the shared noise, whose generator runs on freely from an
// instance's construction, so their peaks differ a little from one start to another.
bool mixesNoise (int instrument)
{
    return instrument == BRUMVELT::SD || instrument == BRUMVELT::LT || instrument == BRUMVELT::HT;
}

// Each instrument on an output bus of its own (instrument k on "Output k + 2"), and those
// without noise also in the master mix on "Output 1", so one render strikes all seven and
// reads each alone and a mix that is the same from every start.
void routeInstrumentsApart (PluginAudioProcessor& processor)
{
    auto& manager = processor.getEngine().getParameterManager();
    manager.getParameterByName ("Master Out")->setText ("Output 1", true);
    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
    {
        const auto code = InstrumentNames::getInstrumentCode (k);
        manager.getParameterByName (code + " Out")->setText ("Output " + juce::String (k + 2), true);
        manager.getParameterByName (code + " Out Routing Enabled")->setText (mixesNoise (k) ? "off" : "on", true);
    }
}

// Every instrument struck at once at the first sample; each one's peak over n samples, then
// the master's.
std::array<float, BRUMVELT::numInstruments + 1> strikeAll (PluginAudioProcessor& processor, int n)
{
    std::array<float, BRUMVELT::numInstruments + 1> peaks {};
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    auto& drumMap = processor.getEngine().getDrumMap();
    for (int done = 0; done < n; done += buffer.getNumSamples())
    {
        juce::MidiBuffer midi;
        if (done == 0)
            for (int k = 0; k < BRUMVELT::numInstruments; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, drumMap.getFirstNote (k), (juce::uint8) 127), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
            for (int c = 0; c < 2; ++c)
                peaks[(size_t) k] = std::max (peaks[(size_t) k], buffer.getMagnitude (2 * (k + 1) + c, 0, buffer.getNumSamples()));
        for (int c = 0; c < 2; ++c)
            peaks.back() = std::max (peaks.back(), buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    }
    return peaks;
}
} // namespace

// Rates no host offers are refused before anything is sized by them: no exception, no
// allocation that grows with the rate, silence until the next prepare at a real rate.
TEST_F (HostRates, ARefusedRateLeavesTheInstanceSilentAndAlive)
{
    prepare (48000.0);
    ASSERT_GT (render (BRUMVELT::SD, 4800), 0.01f);

    const double refused[] = { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1.0e9, 768001.0, 4000.0 };
    for (double rate : refused)
    {
        SCOPED_TRACE (rate);
        const long long before = testing_support::residentBytes();
        EXPECT_NO_THROW (prepare (rate));
        const long long after = testing_support::residentBytes();
        if (before > 0 && after > 0)
            EXPECT_LT (after - before, 64LL << 20);
        EXPECT_EQ (render (BRUMVELT::SD, 2048), 0.0f);
        EXPECT_NO_THROW (processor.releaseResources());
    }

    prepare (44100.0);
    EXPECT_GT (render (BRUMVELT::SD, 4410), 0.01f);
}

// A rate change while the instance plays must leave no rate-dependent state behind: the
// next hit sounds as it does after a fresh start at the new rate, on each instrument's own
// output and in the master mix.
TEST (HostRateChange, TheFirstHitAfterARateChangeWhilePlayingSoundsAsAfterAFreshStart)
{
    struct Change { double from, to; };
    const Change changes[] = { { 192000.0, 44100.0 }, { 96000.0, 48000.0 }, { 44100.0, 8000.0 }, { 48000.0, 768000.0 } };

    PluginAudioProcessor playing;
    routeInstrumentsApart (playing);

    for (const auto& change : changes)
    {
        const int hitLength = (int) std::min (change.to * 0.1, 8192.0);

        PluginAudioProcessor fresh;
        routeInstrumentsApart (fresh);
        fresh.prepareToPlay (change.to, 512);
        const auto freshPeaks = strikeAll (fresh, hitLength);

        // Playing at the old rate, every voice cut off 20 ms into its hit by the change.
        playing.prepareToPlay (change.from, 512);
        strikeAll (playing, (int) (change.from * 0.02));
        playing.releaseResources();
        playing.prepareToPlay (change.to, 512);
        const auto changedPeaks = strikeAll (playing, hitLength);

        for (int k = 0; k <= BRUMVELT::numInstruments; ++k)
        {
            SCOPED_TRACE (testing::Message() << change.from << " -> " << change.to << " Hz, "
                                             << (k < BRUMVELT::numInstruments ? "instrument " + std::to_string (k) : "master"));
            const bool noisy = k < BRUMVELT::numInstruments && mixesNoise (k);
            ASSERT_GT (freshPeaks[(size_t) k], 0.01f);
            EXPECT_NEAR (20.0 * std::log10 (changedPeaks[(size_t) k] / freshPeaks[(size_t) k]), 0.0, noisy ? 1.5 : 1.0);
        }
    }
}

namespace
{
// Hits of instruments without the free-running noise, at fixed samples, rendered in host
// blocks of the given sizes (the hits fall in the first two blocks); every output channel.
std::vector<std::vector<float>> renderHits (PluginAudioProcessor& processor, std::initializer_list<int> blockSizes)
{
    struct Hit { int at, instrument; };
    const Hit hits[] = { { 0, BRUMVELT::BD }, { 100, BRUMVELT::CH }, { 2999, BRUMVELT::CY }, { 4500, BRUMVELT::OH },
                         { 9001, BRUMVELT::BD } };
    std::vector<std::vector<float>> out ((size_t) processor.getTotalNumOutputChannels());
    auto& drumMap = processor.getEngine().getDrumMap();
    int start = 0;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), size);
        juce::MidiBuffer midi;
        for (const auto& h : hits)
            if (h.at >= start && h.at < start + size)
                midi.addEvent (juce::MidiMessage::noteOn (1, drumMap.getFirstNote (h.instrument), (juce::uint8) 120), h.at - start);
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + size);
        start += size;
    }
    return out;
}
} // namespace

// A host may announce a block size of 0 or less (unknown) or one far beyond any block it
// plays. Neither sizes what the instance holds: its memory stays that of a usual prepare, and
// host blocks of any length render the bits an instance prepared for 512 samples renders.
TEST (HostBlockSizes, AnAnnouncedSizeNeitherGarblesTheSoundNorSizesTheMemory)
{
    const auto blocks = { 4096, 5000, 1, 8192, 700 };
    std::vector<std::vector<float>> reference;
    {
        PluginAudioProcessor usual;
        routeInstrumentsApart (usual);
        usual.prepareToPlay (48000.0, 512);
        reference = renderHits (usual, blocks);
    }
    float peak = 0.0f;
    for (const auto& channel : reference)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.1f);

    for (int announced : { 0, -1, -4096, std::numeric_limits<int>::min(), 65536, 1 << 20 })
    {
        SCOPED_TRACE (announced);
        PluginAudioProcessor processor;
        routeInstrumentsApart (processor);
        const long long before = testing_support::residentBytes();
        processor.prepareToPlay (48000.0, announced);
        const long long after = testing_support::residentBytes();
        if (before > 0 && after > 0)
            EXPECT_LT (after - before, 48LL << 20);

        const auto got = renderHits (processor, blocks);
        ASSERT_EQ (got.size(), reference.size());
        for (size_t c = 0; c < got.size(); ++c)
        {
            const auto first = std::mismatch (got[c].begin(), got[c].end(), reference[c].begin());
            ASSERT_TRUE (first.first == got[c].end())
                << "channel " << c << " differs from sample " << (first.first - got[c].begin())
                << ": " << *first.first << " instead of " << *first.second;
        }
    }
}
