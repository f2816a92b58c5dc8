#pragma once

#include "parameters/ParameterManager.h"

#include <array>
#include <functional>
#include <juce_audio_basics/juce_audio_basics.h>

// 128 controller slots, each driving one parameter's normalised value; MIDI learn
// teaches the learn target the next controller that moves. The audio-thread path
// takes no lock and allocates nothing: slots and the learn target are atomics.
class MidiControlMap
{
public:
    static constexpr int numControllers = 128;

    explicit MidiControlMap (ParameterManager* manager = nullptr);

    std::function<void()> onLearnStarted;
    std::function<void()> onLearnEnded;

    void setParameterManager (ParameterManager* manager) noexcept { parameterManager = manager; }
    void setName (const juce::String& pluginName) { name = pluginName; }
    const juce::String& getName() const noexcept { return name; }

    // Returns the controller the parameter had before, or -1.
    int assign (Parameter* parameter, int controller);
    int getControllerFor (const Parameter* parameter) const noexcept;
    Parameter* getParameterFor (int controller) const noexcept;

    // Audio thread: every control-change message, on any channel.
    void handleController (const juce::MidiMessage& message) noexcept;
    void handleController (int controller, int value) noexcept;

    void beginLearn (Parameter* parameter);
    void endLearn();
    Parameter* getLearnTarget() const noexcept { return learnTarget.load(); }

    std::unique_ptr<juce::XmlElement> createXml() const;
    // True when the element was accepted (the map was replaced by its assignments).
    bool readFromXml (const juce::XmlElement* element);
    bool loadFromFile (const juce::File& file);
    // Writes the map to the file given the map extension, in the default XML text format.
    bool saveToFile (const juce::File& file) const;

    // Only parameters whose value is a number on a range follow a controller: never a text.
    static bool isControllable (const Parameter* parameter);
    // "." + lower-case product short code + "ccmap"
    static juce::String fileExtensionFor (const juce::String& productShortCode);
    static juce::String getDefaultFileExtension() { return fileExtensionFor ("BV"); }

    // Set to 1 by every control-change message; a reader may exchange it with 0.
    std::atomic<int> controllerActivity { 0 };

private:
    int findSlot (const Parameter* parameter) const noexcept;
    bool accepts (const Parameter* parameter) const;

    ParameterManager* parameterManager = nullptr;
    juce::String name;
    std::atomic<Parameter*> learnTarget { nullptr };
    std::array<std::atomic<Parameter*>, numControllers> slots;

    // Audio-thread learn state: the parameter that learnt last, the controller it took and the
    // parameter that controller was taken from. The first controller message while no
    // parameter learns clears them.
    Parameter* lastLearnTarget = nullptr;
    int learntController = -1;
    Parameter* displacedParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MidiControlMap)
};
