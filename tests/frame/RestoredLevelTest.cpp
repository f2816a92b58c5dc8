#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/InstrumentTypes.h"

#include <cmath>

// A restored session plays its first note at its saved level: smoothed values glide only
// for a change while playing, never from the values before a restore or a prepare.
namespace
{
// Peak of every output over the first block, the bass drum struck at its first sample.
float firstHitPeak (PluginAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, processor.getEngine().getDrumMap().getFirstNote (BRUMVELT::BD),
                                              (juce::uint8) 127), 0);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer.getMagnitude (0, buffer.getNumSamples());
}
} // namespace

TEST (RestoredLevels, TheFirstBlockAfterARestoreIsAtTheRestoredLevel)
{
    juce::MemoryBlock state;
    {
        PluginAudioProcessor source;
        auto* volume = source.getEngine().getParameterManager().getParameterByName ("Master Output Volume");
        ASSERT_NE (volume, nullptr);
        volume->setValue (-6.0f, true);
        source.getStateInformation (state);
    }

    float atZeroDb = 0.0f;
    {
        PluginAudioProcessor fresh;
        fresh.prepareToPlay (48000.0, 512);
        atZeroDb = firstHitPeak (fresh);
        ASSERT_GT (atZeroDb, 0.01f);
    }

    // Restored before the host prepares (a session opened), and while prepared (a state
    // loaded between two plays, delivered with the next block).
    for (bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored, then prepared" : "prepared, then restored");
        PluginAudioProcessor restored;
        if (restoreFirst)
            restored.setStateInformation (state.getData(), (int) state.getSize());
        restored.prepareToPlay (48000.0, 512);
        if (! restoreFirst)
            restored.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_NEAR (20.0 * std::log10 (firstHitPeak (restored) / atZeroDb), -6.0, 0.25);
    }
}

// A change while playing still glides: the block right after it is not yet at the new level.
TEST (RestoredLevels, AChangeWhilePlayingStillGlides)
{
    PluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const float atZeroDb = firstHitPeak (processor);

    PluginAudioProcessor changed;
    changed.prepareToPlay (48000.0, 512);
    changed.getEngine().getParameterManager().getParameterByName ("Master Output Volume")->setValue (-12.0f, true);
    const double level = 20.0 * std::log10 (firstHitPeak (changed) / atZeroDb);
    EXPECT_GT (level, -11.0);
    EXPECT_LT (level, 0.0);
}
