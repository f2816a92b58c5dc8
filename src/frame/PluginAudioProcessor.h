#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "frame/Brumvelt.h"
#include "parameters/BoundedXml.h"

// The host-facing adapter: owns the instance's engine and forwards host calls to it.
class PluginAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numOutputBuses = 16;

    // hostIsLogic overrides what juce::PluginHostType reports, roots the folders the
    // environment gives (both for tests).
    explicit PluginAudioProcessor (WrapperType wrapper = wrapperType_Undefined,
                                   std::optional<bool> hostIsLogic = std::nullopt,
                                   std::optional<PluginFolders::Roots> roots = std::nullopt);
    ~PluginAudioProcessor() override;

    static BusesProperties makeBusesProperties();

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return engine->producesMidi(); }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // A window exactly when the plug-in entry registered an editor; the window shows the
    // engine's editor.
    bool hasEditor() const override { return getEditorFactory() != nullptr; }
    juce::AudioProcessorEditor* createEditor() override { return createEditorWindow (*this, *engine); }

    // The one program is the instance's own state; hosts that list programs as presets (the
    // LV2 bundle's preset description) show it under the plug-in's name.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    // The largest chunk a restore accepts: the header ("VC2!" and the text's length), the
    // text within the state cap and its terminating NUL. The LV2 wrapper refuses a declared
    // size beyond this before it allocates anything.
    static constexpr juce::int64 maxStateChunkBytes = 8 + BoundedXml::maxStateBytes + 1;

    // Reads JUCE's binary XML chunk, refusing anything malformed; null when it does not parse.
    static std::unique_ptr<juce::XmlElement> parseStateChunk (const void* data, int size);

    Brumvelt& getEngine() noexcept { return *engine; }
    bool isLogicHost() const noexcept { return logicHost; }

    // One host parameter per host-automation slot; its JUCE index is the slot number.
    // The stable text ID ("slot1" ...) keeps formats that key parameters by ID (LV2)
    // from folding slots together.
    class PluginAudioProcessorParameter : public juce::AudioProcessorParameterWithID
    {
    public:
        PluginAudioProcessorParameter (BasePlugin& engine, int slot, bool numericText);

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        juce::String getName (int maximumStringLength) const override;
        juce::String getLabel() const override { return {}; }
        juce::String getText (float value, int maximumStringLength) const override;
        float getValueForText (const juce::String& text) const override;
        bool isDiscrete() const override { return false; }
        bool isBoolean() const override { return false; }
        bool isOrientationInverted() const override { return false; }
        bool isAutomatable() const override { return true; }
        bool isMetaParameter() const override;
        Category getCategory() const override { return genericParameter; }

    private:
        BasePlugin& engine;
        const bool numericText;
    };

private:
    static BusesProperties busesFor (WrapperType);
    void writeStateChunk (juce::MemoryBlock&);
    void renderHostBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);
    void updateLatency();

    std::unique_ptr<Brumvelt> engine;
    bool logicHost = false;
    // Set while the last prepare was refused or failed: blocks play silence.
    std::atomic<bool> silenced { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
