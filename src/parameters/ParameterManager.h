#pragma once

#include "parameters/ParameterKinds.h"
#include "parameters/PresetValues.h"
#include "parameters/GuardedCallbacks.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A named range [firstIndex, endIndex) of parameter indices.
struct ParameterGroup
{
    juce::String name;
    int firstIndex = 0;
    int endIndex = 0;
};

// Owner and registry of every parameter of one instance, looked up by index or name.
class ParameterManager : public Parameter::Listener,
                         private ParameterNotificationHub
{
public:
    enum CommonParameterIndex
    {
        presetNameIndex = 100000,
        settingsIndex,
        aboutIndex,
        presetPreviousIndex,
        presetNextIndex,
        presetBrowseIndex,
        presetInitIndex,
        presetReloadIndex,
        presetSaveIndex,
        commonParametersEnd
    };

    static constexpr int selectedInstrumentStripIndex = 284;

    ParameterManager();
    ~ParameterManager() override;

    void parameterChanged (Parameter*) override {}
    void gestureBegan (Parameter*) override {}
    void gestureEnded (Parameter*) override {}

    virtual void applyPresetValues (const PresetValues& preset, const juce::SparseSet<int>& ranges, bool resetOthers);
    virtual bool isLocked (int index);
    virtual bool isOrdinaryParameter (const Parameter* parameter);
    virtual bool isNonNavigationParameter (const Parameter* parameter);
    virtual bool isContinuousParameter (const Parameter* parameter);
    virtual Parameter* resolveParameter (Parameter* parameter);
    virtual const Parameter* resolveParameter (const Parameter* parameter);
    virtual FloatParameter* createFloatParameter (int index, const juce::String& name, float min, float max, float value,
                                                  const juce::String& subtype);
    virtual EnumParameter* createEnumParameter (int index, const juce::String& name, const juce::String& items,
                                                const juce::String& value, const juce::String& subtype);
    // Hook for integer rows whose values need a class of their own.
    virtual IntParameter* createIntParameter (int index, const juce::String& name, int min, int max, int value);
    virtual ParameterFormatter* getFormatterFor (int index);
    virtual void parameterTableLoaded() {}

    // The editor's names for the three filters and for storing values.
    bool hasParameterPopup (const Parameter* p) { return isOrdinaryParameter (p); }
    bool showsValueInPopup (const Parameter* p) { return isNonNavigationParameter (p); }
    bool hasValueTooltip (const Parameter* p) { return isContinuousParameter (p); }
    void getParameters (PresetValues& preset, const juce::SparseSet<int>& ranges) const { storePresetValues (preset, ranges); }

    // Table
    const char* getParameterTableText() const noexcept { return tableText; }
    int getParameterTableLength() const noexcept { return tableLength; }
    void loadParameterTable (const char* text, int length);
    void loadParameterTableXml (const juce::XmlElement& root);
    Parameter* createParameterFromXml (const juce::XmlElement& param);
    const juce::String& getApplication() const noexcept { return application; }

    // Registration
    void addGroup (const ParameterGroup& group);
    bool addParameter (Parameter* parameter);
    // Registers a parameter derived from sourceIndex after the default snapshot and gives it
    // the source's default, so a preset or state that lacks it resets it to that default.
    bool addDerivedParameter (Parameter* parameter, int sourceIndex);

    // Lookups
    Parameter* getParameter (int index) const;
    Parameter* getParameterByName (const juce::String& name) const;
    int getIndexOf (const juce::String& name) const;
    juce::String getName (int index) const;
    juce::Array<Parameter*> getParameterList() const;
    int getNumParameters() const;
    int findGroupIndex (int index) const;
    const juce::Array<ParameterGroup>& getGroups() const noexcept { return groups; }

    // Value access by index
    int getIntValue (int index) const;
    bool getBoolValue (int index) const;
    juce::String getText (int index) const;
    void setIntValue (int index, int value);
    void setBoolValue (int index, bool value);
    void setText (int index, const juce::String& text);
    void copyValue (int target, int source);
    void toggleBoolValue (int index);

    // Presets
    void storePresetValues (PresetValues& preset, const juce::SparseSet<int>& ranges) const;
    void renotifySelectedInstrumentStrip();

    // Snapshots
    void captureDefaultValues();
    void captureInitialValues();
    // Records the default of one parameter registered after the default snapshot.
    void setDefaultValue (int index, const juce::String& text, float normalised);
    bool hasDefaultText (int index) const;
    juce::String getDefaultText (int index) const;
    float getDefaultNormalisedValue (int index) const;
    juce::String getInitialText (int index) const;
    float getInitialNormalisedValue (int index) const;

    // Message thread: delivers asynchronous notifications raised on other threads.
    void deliverPendingNotifications();

    // The instance's on-screen keyboard state: every keyboard of every skin plays into it and
    // follows it, so held notes outlive a skin reload and two keyboards show the same notes.
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

protected:
    // Derived managers call this first in their destructors: no delivery while they go
    // (waits for a delivery running on the message thread).
    void stopNotificationDelivery() { delivery.stop(); }

private:
    void markPending() noexcept override;
    bool isMessageThread() const noexcept override;
    void deliverOnTimer();
    void addCommonParameters();

    juce::OwnedArray<Parameter> parameters;
    juce::String application;
    juce::HashMap<int, Parameter*> byIndex { 10000 };
    juce::HashMap<juce::String, Parameter*> byName { 10000 };
    juce::HashMap<int, float> initialNormalised;
    juce::HashMap<int, juce::String> initialText;
    juce::HashMap<int, float> defaultNormalised;
    juce::HashMap<int, juce::String> defaultText;
    juce::Array<ParameterGroup> groups;
    const char* tableText = nullptr;
    int tableLength = 0;
    juce::ReadWriteLock lock;
    juce::MidiKeyboardState keyboardState;
    std::atomic<int> notificationsPending { 0 };
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    // Its callback calls nothing virtual of the manager and reads the registry under its lock.
    GuardedTimer delivery { [this] { deliverOnTimer(); } };

    JUCE_DECLARE_NON_COPYABLE (ParameterManager)
};
