#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "frame/Brumvelt.h"

// The host-facing adapter: owns the instance's engine and forwards host calls to it.
class PluginAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numOutputBuses = 16;

    explicit PluginAudioProcessor (WrapperType wrapper = wrapperType_Undefined);
    ~PluginAudioProcessor() override;

    static BusesProperties makeBusesProperties();

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    Brumvelt& getEngine() noexcept { return *engine; }

private:
    static BusesProperties busesFor (WrapperType);

    std::unique_ptr<Brumvelt> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
