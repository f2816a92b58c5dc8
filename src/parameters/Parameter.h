#pragma once

#include <atomic>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

class Parameter;

// Turns a parameter's value into its display text (display format 0).
class ParameterFormatter
{
public:
    virtual ~ParameterFormatter() = default;
    virtual juce::String formatText (const Parameter* parameter) = 0;
};

// Delivers asynchronous notifications that were raised off the message thread, so that
// a change made on the audio or host thread neither locks nor allocates.
class ParameterNotificationHub
{
public:
    virtual ~ParameterNotificationHub() = default;
    virtual void markPending() noexcept = 0;
    // Must not lock: answered on the audio thread too.
    virtual bool isMessageThread() const noexcept = 0;
};

// One engine parameter: an index, a name, a typed value held by the kinds, and a
// synchronous and an asynchronous listener list.
class Parameter : public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (Parameter* parameter) = 0;
        virtual void gestureBegan (Parameter*) {}
        virtual void gestureEnded (Parameter*) {}
    };

    // A listener array walked from the last entry to the first; a listener may remove
    // itself during the walk. Walking takes no lock and allocates nothing.
    class ListenerArray
    {
    public:
        bool add (Listener* l);
        bool remove (Listener* l);
        bool contains (Listener* l) const { return listeners.contains (l); }
        int size() const noexcept { return listeners.size(); }
        bool isEmpty() const noexcept { return listeners.isEmpty(); }

        template <typename Fn>
        void walk (Fn&& fn)
        {
            int position = listeners.size();
            for (;;)
            {
                --position;
                const int size = listeners.size();
                if (position >= size)
                    position = size - 1;
                if (position < 0)
                    return;
                fn (*listeners.getUnchecked (position));
            }
        }

    private:
        juce::Array<Listener*> listeners;
    };

    Parameter();
    Parameter (int index, const juce::String& name);
    Parameter (const Parameter& other, int index, const juce::String& name);
    ~Parameter() override;

    void handleAsyncUpdate() override;

    virtual Parameter* clone (int index, const juce::String& name) const = 0;

    virtual float getValue() const = 0;
    virtual float getNormalisedValue() const = 0;
    virtual int getIntValue() const = 0;
    virtual bool getBoolValue() const = 0;
    virtual juce::String getText() const = 0;
    virtual juce::var toVar() const = 0;

    virtual void setValue (float value, bool notify) = 0;
    virtual void setNormalisedValue (float normalised, bool notify) = 0;
    virtual void setIntValue (int value, bool notify) = 0;
    virtual void setBoolValue (bool value, bool notify) = 0;
    virtual void setText (const juce::String& text, bool notify) = 0;
    virtual void setValueFrom (const Parameter& source, bool notify) = 0;

    void copyAttributesFrom (const Parameter& other);

    const juce::String& getName() const noexcept { return name; }
    void setName (const juce::String& newName) { name = newName; }
    const juce::String& getUnit() const noexcept { return unit; }
    void setUnit (const juce::String& newUnit) { unit = newUnit; }
    ParameterFormatter* getFormatter() const noexcept { return formatter; }
    void setFormatter (ParameterFormatter* f) noexcept { formatter = f; }
    int getIndex() const noexcept { return index; }
    void setIndex (int newIndex) noexcept { index = newIndex; }
    bool isAutomatable() const noexcept { return automatable; }
    void setAutomatable (bool b) noexcept { automatable = b; }
    bool isMeta() const noexcept { return meta; }
    void setMeta (bool b) noexcept { meta = b; }
    bool affectsLatency() const noexcept { return affectLatency; }
    void setAffectsLatency (bool b) noexcept { affectLatency = b; }
    int getFormat() const noexcept { return format; }
    void setFormat (int code) noexcept { format = code; }

    void addListener (Listener* l);
    void removeListener (Listener* l);
    void addAsyncListener (Listener* l);
    void removeAsyncListener (Listener* l);
    int getNumListeners() const noexcept { return syncListeners.size(); }
    int getNumAsyncListeners() const noexcept { return asyncListeners.size(); }

    void notifyValueChanged();
    void beginChangeGesture();
    void endChangeGesture();
    bool isGestureActive() const noexcept { return gestureActive.load() != 0; }

    juce::String getDisplayText() const;

    // Off-thread asynchronous delivery through the owning manager (null: juce::AsyncUpdater only).
    void setNotificationHub (ParameterNotificationHub* h) noexcept { hub.store (h); }
    // Message thread: delivers what was flagged off the thread; true when something was flagged.
    bool deliverOffThreadNotifications();

    // The display-format code of a "format" attribute text; 0 for an unknown text.
    static int formatCodeFromString (const juce::String& text);

private:
    void postAsync();

    juce::String name;
    juce::String unit;
    ParameterFormatter* formatter = nullptr;
    int index = -1;
    bool automatable = false;
    bool meta = false;
    bool affectLatency = false;
    int format = 0;
    ListenerArray syncListeners;
    ListenerArray asyncListeners;
    std::atomic<int> gestureActive { 0 };
    std::atomic<int> pendingValueChange { 0 };
    std::atomic<int> pendingGestureBegin { 0 };
    std::atomic<int> pendingGestureEnd { 0 };
    std::atomic<int> offThreadPending { 0 };
    std::atomic<ParameterNotificationHub*> hub { nullptr };

    JUCE_DECLARE_NON_COPYABLE (Parameter)
};
