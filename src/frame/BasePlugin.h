#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "frame/SoftwareDesignation.h"
#include "frame/ProcessContext.h"
#include "frame/EngineCore.h"

class Parameter;

// The engine object of one plug-in instance; the host glue forwards every call here.
class BasePlugin : public SoftwareDesignation
{
public:
    static constexpr int maxHostSlots = 512;

    BasePlugin();
    ~BasePlugin() override;

    // Identity
    virtual juce::String getPluginName() const { return "BasePlugin"; }
    virtual juce::String getProductShortCode() const { return "XX"; }
    virtual juce::String getProductCode() const = 0;

    juce::String getProductName() const override { return getPluginName(); }

    // The JUCE wrapper type (juce::AudioProcessor::WrapperType) the instance runs under.
    void setWrapperType (int type) noexcept { wrapperType = type; }
    int getWrapperType() const noexcept { return wrapperType; }

    juce::String getWrapperTypeName() const;
    juce::String getVersionInfoText() const;

    static juce::String wrapperTypeName (int wrapperType);

    //==============================================================================
    // Host glue
    void setProcessor (juce::AudioProcessor* p) noexcept { processor = p; }
    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    virtual bool producesMidi() const { return false; }
    virtual int getLatencySamples() const { return 0; }
    virtual bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout&) const { return true; }
    virtual bool hasHostAutomationMap() const { return false; }
    virtual void prepareToPlay (bool sampleRateChanged, bool blockSizeChanged) {}
    virtual void releaseResources() {}
    virtual void processBlock (ProcessContext&) {}
    virtual void initialisationFinished() {}
    virtual EngineCore* getCore() = 0;

    // The adapter's prepare step: stores block size and rate and tells which changed.
    void prepareFromHost (double sampleRate, int blockSize, bool nonRealtime);

    // One host block: quality switch, context, FTZ/DAZ around processBlock.
    void processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }

    std::atomic<int> running { 0 };
    std::atomic<int> offline { 0 };

    // Serialises every call into the sound core.
    juce::CriticalSection& getLock() noexcept { return lock; }

    //==============================================================================
    // Host automation slots
    int getNumHostSlots() const noexcept { return numSlots; }
    void setNumHostSlots (int n) noexcept { numSlots = juce::jlimit (0, maxHostSlots, n); }
    Parameter* getHostSlotParameter (int slot) const;
    int getHostSlotOfParameter (int parameterIndex) const;

    float getHostSlotValue (int slot) const;
    void setHostSlotValue (int slot, float value);
    float getHostSlotDefault (int slot) const;
    juce::String getHostSlotName (int slot) const;
    juce::String getHostSlotText (int slot) const;
    float getHostSlotValueForText (int slot, const juce::String& text) const;
    bool isHostSlotMeta (int slot) const;
    bool isHostWriting (int slot) const noexcept;

    bool assignHostAutomationSlot (int slot, Parameter* parameter, bool notifyHost);
    void releaseHostAutomationSlot (Parameter* parameter);
    void updateHostParameterInfo();
    juce::ValueTree createHostAutomationMapTree() const;
    void restoreHostAutomationMap (const juce::ValueTree& tree);

    //==============================================================================
    // State
    std::unique_ptr<juce::XmlElement> createRootXml (const juce::String& tag) const;
    virtual bool isValidStateXml (const juce::XmlElement* element) const;
    virtual std::unique_ptr<juce::XmlElement> createStateXml (int flags);
    virtual void setStateFromXml (const juce::XmlElement& element);

    std::atomic<int> restoring { 0 };
    std::atomic<int> numStateSaves { 0 };
    std::atomic<int> numStateRestores { 0 };

protected:
    juce::AudioProcessor* processor = nullptr;
    ProcessContext context;
    juce::CriticalSection lock;
    int blockSize = 0;
    double sampleRate = 44100.0;
    bool prepared = false;

private:
    void emptyHostSlots();

    int wrapperType = 0;

    mutable juce::CriticalSection slotLock, slotMapLock;
    juce::Array<Parameter*> hostSlots;
    juce::HashMap<int, int> hostSlotOfParameter;
    std::array<std::atomic<float>, maxHostSlots> hostValues;
    std::array<std::atomic<int>, maxHostSlots> hostWriting;
    int numSlots = 0;

    JUCE_DECLARE_NON_COPYABLE (BasePlugin)
};
