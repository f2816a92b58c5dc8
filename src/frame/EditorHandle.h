#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

class BasePlugin;

// What the engine knows of its editor. The frame never sees the editor's classes: the plug-in
// entry registers a factory, and the engine makes the editor through it, on the message
// thread, the first time a window asks for it. The engine keeps the editor until it is
// released (before the engine's own parts go).
class EditorHandle
{
public:
    virtual ~EditorHandle() = default;

    virtual juce::Component& getEditorComponent() = 0;

    // Forwards "state changed" notices to the host; set by the engine right after creation.
    virtual void setHostNotification (std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> notify) = 0;

    // Once, right after creation (message thread).
    virtual void initialiseSkins() = 0;

    // Timers start once the editor is whole and stop before any part of it goes; the engine
    // calls stopTimers before it deletes the editor. Message thread.
    virtual void startTimers() = 0;
    virtual void stopTimers() = 0;

    // Any thread. Off the message thread the editor answers with a copy of its last state and
    // leaves a new state to the message thread.
    virtual std::unique_ptr<juce::XmlElement> createStateXml (int flags) = 0;
    virtual void setStateFromXml (const juce::XmlElement& element) = 0;

    // The host window is opening (message thread): the first time, the requested skin is built
    // at once so the window opens at its size.
    virtual void windowOpening() = 0;
    virtual float getSystemScale() const = 0;
    // Whether the window keeps the editor's own size (no division by the system scale).
    virtual bool ignoresSystemScaleForWindow() const = 0;

    // A momentary command parameter rose (message thread; once per rise, even when the parameter
    // is off again by now). The editor acts on it; false leaves it to the instance.
    virtual bool commandPressed (int parameterIndex) { juce::ignoreUnused (parameterIndex); return false; }

    // Set by the host window while it shows the editor: called when the editor's size or
    // scale changed. Message thread.
    std::function<void()> windowSizeChanged;
};

using EditorFactory = std::unique_ptr<EditorHandle> (*) (BasePlugin& engine);

// The plug-in entry registers the factory once; null means the product has no editor.
void setEditorFactory (EditorFactory factory) noexcept;
EditorFactory getEditorFactory() noexcept;

// The host's window around the engine's editor. It does not own the editor: closing the
// window only hides it.
class AudioProcessorEditorWrapper : public juce::AudioProcessorEditor,
                                    private juce::AsyncUpdater
{
public:
    AudioProcessorEditorWrapper (juce::AudioProcessor& processor, EditorHandle& editor);
    ~AudioProcessorEditorWrapper() override;

    void resized() override {}
    void parentHierarchyChanged() override;
    // With nothing focused the window gets the keys: Escape goes on to the editor (which
    // closes its top window); every other key is left to the host.
    bool keyPressed (const juce::KeyPress& key) override;
    void followEditorSize();

private:
    void applyEditorSize();
    void handleAsyncUpdate() override;

    EditorHandle& editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditorWrapper)
};

// The window for the processor's engine, or null when no editor is registered (message thread).
juce::AudioProcessorEditor* createEditorWindow (juce::AudioProcessor& processor, BasePlugin& engine);
