#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include "parameters/GuardedCallbacks.h"

// Marks the displayed preset name of one preset type as modified ("*" in front)
// when the user changes one of the type's parameters.
//
// The detector does not reach into the parameter model itself: the engine
// forwards the synchronous change notifications of the type's parameters to
// parameterChanged() and supplies the name parameter and the padlock state
// through a Model. parameterChanged() may run on any thread, the audio
// thread included: it only reads atomics and triggers an async update.
class PresetChangeDetector
{
public:
    // What the detector needs of the preset type and its parameters.
    class Model
    {
    public:
        virtual ~Model() = default;

        // Padlocked parameters never mark the preset. Called on the changing thread.
        virtual bool isParameterLocked (int parameterIndex) const = 0;

        // False when the type has no (string) name parameter.
        virtual bool hasNameParameter() const = 0;

        // The name parameter's text; called on the message thread only.
        virtual juce::String getPresetNameText() const = 0;

        // Sets the name parameter's text with notification; message thread only.
        virtual void setPresetNameText (const juce::String& text) = 0;

        // Runs a mark (a read of the name and its write) as one piece, with the owner's other
        // preset work (a load, a restore) held off. At once by default.
        virtual void runExclusively (const std::function<void()>& work) { work(); }

        // The generation of the type's loaded item (see LoadedItem): moved on by every load of
        // the type before the detector watches again. Any thread, the audio thread included.
        virtual std::uint64_t getLoadGeneration() const { return 0; }
    };

    explicit PresetChangeDetector (Model& model);
    ~PresetChangeDetector();

    // The synchronous listener call of a watched parameter: notes the change and asks the
    // message thread for the mark.
    void parameterChanged (int parameterIndex);
    // Any thread, the audio thread included (atomics only): notes a change of the loaded item
    // as it is now, unless a load is running. False when nothing was noted. The owner delivers
    // it with markNotedChange.
    bool noteChange() noexcept;
    // Message thread: the mark for the changes noted, when they were made to the item loaded
    // now; a change noted before a load or a restore of the type marks nothing.
    void markNotedChange();
    void gestureBegan (int) {}
    void gestureEnded (int) {}

    // Message thread: puts "*" in front of the name unless it already starts with one.
    void markPresetModified();

    // True while a mark is waiting for the message thread.
    bool hasPendingChange() const;
    // True while a change noted for the item loaded now waits for its mark: the message thread's
    // (see hasPendingChange) and the audio thread's, which asks for no delivery of its own.
    // Any thread.
    bool hasNotedChange() const noexcept;

    // Preset loads: values set by the load itself never mark the preset.
    void setSuspended (bool shouldBeSuspended) noexcept  { suspended.exchange (shouldBeSuspended ? 1 : 0); }
    bool isSuspended() const noexcept                    { return suspended.load() != 0; }

    // Drops a mark that has not been delivered yet (end of a preset load).
    void cancelPendingChange();

    // Any thread: no mark is delivered any more, waiting for one that is being delivered.
    // The owner calls it before the model goes.
    void stopNotifications() { notifier.stop(); }

private:
    Model& model;
    std::atomic<int> suspended { 0 };
    // The latest load generation a change was noted at, plus one; 0 when none is noted.
    std::atomic<std::uint64_t> noted { 0 };
    GuardedAsyncUpdater notifier { [this] { markNotedChange(); } };

    JUCE_DECLARE_NON_COPYABLE (PresetChangeDetector)
};

// Tag and filter-group renaming: the first oldText becomes newText when the
// array holds oldText and not yet newText (exact comparisons).
bool replaceStringInArray (juce::StringArray& array, const juce::String& oldText, const juce::String& newText);

// True when at least one candidate is in the array (exact comparison).
bool containsAnyString (const juce::StringArray& array, const juce::StringArray& candidates);
