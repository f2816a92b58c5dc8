#include "frame/EditorHandle.h"
#include "frame/BasePlugin.h"

#include <atomic>

namespace
{
std::atomic<EditorFactory> registeredFactory { nullptr };

// Held while a host thread works on components the message thread also uses; nothing when this
// thread already may (or there is no message thread).
std::unique_ptr<juce::MessageManagerLock> lockMessageThreadUnlessHeld()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::existsAndIsLockedByCurrentThread())
        return {};

    return std::make_unique<juce::MessageManagerLock>();
}
}

void setEditorFactory (EditorFactory factory) noexcept
{
    registeredFactory.store (factory);
}

EditorFactory getEditorFactory() noexcept
{
    return registeredFactory.load();
}

//==============================================================================
EditorHandle* BasePlugin::getEditor (bool create)
{
    {
        const juce::ScopedLock sl (editorStateLock);

        if (editorHandle != nullptr || ! create)
            return editorHandle.get();
    }

    const auto factory = getEditorFactory();

    if (factory == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return nullptr;

    // Components are made on the message thread, or under its lock: a VST3 host on Linux
    // asks for the view on its own thread before that thread becomes the message thread.
    const auto lock = lockMessageThreadUnlessHeld();

    if (lock != nullptr && ! lock->lockWasGained())
        return nullptr;

    auto editor = factory (*this);

    if (editor == nullptr)
        return nullptr;

    editor->setHostNotification ([this] (const juce::AudioProcessorListener::ChangeDetails& details)
    {
        if (auto* p = getProcessor())
            p->updateHostDisplay (details);
    });

    editor->initialiseSkins();

    {
        // The editor's state may bring view values to the instance: preset work, whose lock
        // comes before the editor state's (a restore holds both in that order).
        const PresetWork::Scope work (presetWork);
        const juce::ScopedLock sl (editorStateLock);

        // The state brought in before the editor existed.
        if (keptEditorState != nullptr)
            editor->setStateFromXml (*keptEditorState);

        editorHandle = std::move (editor);
    }

    editorHandle->startTimers();
    return editorHandle.get();
}

std::unique_ptr<juce::XmlElement> BasePlugin::copyKeptEditorState()
{
    const juce::ScopedLock sl (editorStateLock);
    return keptEditorState != nullptr ? std::make_unique<juce::XmlElement> (*keptEditorState) : nullptr;
}

void BasePlugin::releaseEditor()
{
    std::unique_ptr<EditorHandle> editor;

    {
        // The editor's last state reads the view values (preset work) on the message thread.
        const PresetWork::Scope work (presetWork);
        const juce::ScopedLock sl (editorStateLock);

        if (editorHandle == nullptr)
            return;

        // Its state stays with the instance.
        if (auto xml = editorHandle->createStateXml (0))
            keptEditorState = std::move (xml);

        editor = std::move (editorHandle);
    }

    // Hosts normally destroy instances on the message thread; elsewhere the components are
    // taken down while the message thread waits.
    const auto lock = lockMessageThreadUnlessHeld();
    editor->stopTimers();
    editor.reset();
}

//==============================================================================
AudioProcessorEditorWrapper::AudioProcessorEditorWrapper (juce::AudioProcessor& p, EditorHandle& e)
    : juce::AudioProcessorEditor (p), editor (e)
{
    editor.windowOpening();

    auto& component = editor.getEditorComponent();
    component.setVisible (true);
    addAndMakeVisible (component);

    editor.windowSizeChanged = [this] { followEditorSize(); };
    applyEditorSize();
}

bool AudioProcessorEditorWrapper::keyPressed (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::escapeKey && editor.getEditorComponent().keyPressed (key);
}

AudioProcessorEditorWrapper::~AudioProcessorEditorWrapper()
{
    // The editor outlives its window and its timers keep running on the message thread: a host
    // that closes the window on a thread of its own takes it down while that thread waits.
    const auto lock = lockMessageThreadUnlessHeld();
    cancelPendingUpdate();
    editor.windowSizeChanged = nullptr;

    auto& component = editor.getEditorComponent();
    component.setVisible (false);
    removeChildComponent (&component);
}

void AudioProcessorEditorWrapper::followEditorSize()
{
    // Until the host puts the window on screen, a plug-in wrapper may run the editor's messages
    // on a thread of its own (VST3 on Linux), and its content component would pass a size change
    // on to the host's window from there. Inside such a parent the new size waits for the peer;
    // parentHierarchyChanged applies it then.
    if (getParentComponent() != nullptr && getPeer() == nullptr)
        return;

    applyEditorSize();
}

void AudioProcessorEditorWrapper::parentHierarchyChanged()
{
    // Applies a size that waited for the window (it asks nothing of the host when unchanged).
    if (getPeer() != nullptr)
        applyEditorSize();
}

void AudioProcessorEditorWrapper::applyEditorSize()
{
    auto& component = editor.getEditorComponent();
    const float scale = editor.ignoresSystemScaleForWindow() ? 1.0f : juce::jmax (1.0f, editor.getSystemScale());
    const int w = juce::jmax (1, (int) ((float) component.getWidth() / scale));
    const int h = juce::jmax (1, (int) ((float) component.getHeight() / scale));

    if (w != getWidth() || h != getHeight())
    {
        setSize (w, h);

        // While the window grows, its own repaint is clipped to the size the native window had
        // before, and the newly uncovered area is left to the window system's expose events,
        // which do not always come through (an editor that repaints meters all the time keeps
        // paints in flight). Once the window has its new size the whole of it is painted again.
        // A window not yet on screen is painted whole when it comes.
        if (getPeer() != nullptr)
            triggerAsyncUpdate();
    }
}

void AudioProcessorEditorWrapper::handleAsyncUpdate()
{
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

juce::AudioProcessorEditor* createEditorWindow (juce::AudioProcessor& processor, BasePlugin& engine)
{
    // Hosts may ask for the window on a thread of their own while the editor's timers run on
    // the message thread: the window is built around the editor while that thread waits.
    const auto lock = lockMessageThreadUnlessHeld();

    if (lock != nullptr && ! lock->lockWasGained())
        return nullptr;

    // An opening is a long turn of the message thread, paced as a delivery is: the deliveries,
    // commands and late browser builds that follow wait as long as it took, so the queue runs
    // empty after it and the window's events get their turn.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    juce::AudioProcessorEditor* window = nullptr;

    if (auto* editor = engine.getEditor (true))
        window = new AudioProcessorEditorWrapper (processor, *editor);

    DeliveryPacing::ended (started);
    return window;
}
