/*
 * Marks parameter indices as locked and tells listeners when the engaged flag flips. The flag
 * changes at once in setActive, while listeners hear of it later through handleAsyncUpdate. The
 * index tests ignore the flag, so a caller that wants both must also ask isActive.
 */
#pragma once

#include <atomic>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

class Parameter;

// Keeps parameter indices out of preset loading while it is engaged.
class ParameterPadlock : public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void padlockChanged (ParameterPadlock* padlock) = 0;
    };

    // A queued update must not outlive the object, so it is cancelled here.
    ~ParameterPadlock() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override;
    virtual bool isIndexLocked (int index) const = 0;
    virtual bool isParameterLocked (const Parameter* parameter) const = 0;

    void setActive (bool active);
    bool isActive() const noexcept { return engaged.load() == 1; }

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

private:
    juce::Array<Listener*> listeners;
    std::atomic<int> engaged { 0 };
};

// A padlock over the inclusive index range [first, last].
class ParameterPadlockRange : public ParameterPadlock
{
public:
    ParameterPadlockRange (int firstIndex, int lastIndex) : first (firstIndex), last (lastIndex) {}

    // Both ends count: 10 to 12 locks 10, 11 and 12, while first above last locks nothing.
    bool isIndexLocked (int index) const override { return first <= index && index <= last; }
    bool isParameterLocked (const Parameter* parameter) const override;
    void setRange (int firstIndex, int lastIndex) noexcept
    {
        first = firstIndex;
        last = lastIndex;
    }

private:
    int first;
    int last;
};
