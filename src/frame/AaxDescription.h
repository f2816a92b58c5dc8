#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the plug-in tells an AAX host when it scans the library. The AAX SDK is not
// available on this platform, so the description is kept as data.
struct AaxDescription
{
    struct MidiNode
    {
        juce::String name;
        juce::uint32 channelMask = 0;
    };

    struct Configuration
    {
        int numInputChannels = 0;
        int numOutputBuses = 0;   // enabled stereo outputs, starting with "Output 1"
        juce::int32 pluginId = 0; // JUCE's default ID for the configuration's main buses
        juce::int32 audioSuiteId = 0;
    };

    juce::String effectIdentifier;
    juce::String manufacturerName;
    juce::StringArray effectNames;
    juce::String componentName;
    juce::uint32 packageVersion = 0;
    juce::uint32 category = 0;
    juce::uint32 manufacturerId = 0;
    juce::uint32 productId = 0;
    MidiNode midiInput, midiOutput;
    juce::Array<Configuration> configurations;
};

// Builds the description the way the host scan does: one complete processor under the
// AAX wrapper type is created, asked for its names and layouts, and deleted again.
AaxDescription getAaxDescription();

constexpr juce::uint32 makeFourCharCode (const char (&code)[5]) noexcept
{
    return ((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16)
         | ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3];
}
