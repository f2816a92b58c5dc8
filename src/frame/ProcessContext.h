#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The per-block record the processor adapter hands to the engine.
struct ProcessContext
{
    juce::AudioBuffer<float>* buffer = nullptr;
    juce::MidiBuffer* midi = nullptr;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    juce::AudioPlayHead* playHead = nullptr;
    bool bypassed = false;
};
