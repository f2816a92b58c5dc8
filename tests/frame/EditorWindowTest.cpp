#include <gtest/gtest.h>
#include "frame/EditorHandle.h"
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

// The host's window around the editor takes the editor's size. A VST3 host on Linux shows the
// window on its own thread, and until then the plug-in's messages may run on a thread of the
// wrapper's: no size change may reach the host from there.
namespace
{
struct StubEditor : EditorHandle
{
    StubEditor() { component.setSize (300, 200); }

    juce::Component& getEditorComponent() override
    {
        noteThread();
        return component;
    }

    // Whether every call so far came from a thread that may touch components.
    void noteThread() { allLocked = allLocked && juce::MessageManager::existsAndIsLockedByCurrentThread(); }
    std::atomic<bool> allLocked { true };
    void setHostNotification (std::function<void (const juce::AudioProcessorListener::ChangeDetails&)>) override {}
    void initialiseSkins() override {}
    void startTimers() override {}
    void stopTimers() override {}
    std::unique_ptr<juce::XmlElement> createStateXml (int) override { return nullptr; }
    void setStateFromXml (const juce::XmlElement&) override {}
    void windowOpening() override { noteThread(); }
    float getSystemScale() const override { return 1.0f; }
    bool ignoresSystemScaleForWindow() const override { return true; }

    void resizeTo (int w, int h)
    {
        component.setSize (w, h);
        windowSizeChanged();
    }

    juce::Component component;
};

StubEditor* lastStub = nullptr;
std::unique_ptr<EditorHandle> makeStub (BasePlugin&)
{
    auto stub = std::make_unique<StubEditor>();
    lastStub = stub.get();
    return stub;
}

// Stands in for a plug-in wrapper's content component, which passes every change of its child's
// bounds on to the host.
struct HostSide : juce::Component
{
    void childBoundsChanged (juce::Component* child) override { sizes.push_back (child->getBounds().getWidth()); }
    std::vector<int> sizes;
};

TEST (EditorWindow, SizeChangesReachTheHostOnlyOnceTheWindowIsOnScreen)
{
    PluginAudioProcessor processor;
    StubEditor editor;
    HostSide host;

    {
        AudioProcessorEditorWrapper window (processor, editor);
        // Hosts ask for the size before they show the window.
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

        // Alone, with nobody to pass a change on, the window follows at once.
        editor.resizeTo (320, 210);
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 320, 210));
        editor.resizeTo (300, 200);

        host.addAndMakeVisible (window);
        host.sizes.clear();

        // Not on screen yet: the new size waits, and the host hears nothing.
        editor.resizeTo (400, 250);
        editor.resizeTo (420, 260);
        EXPECT_EQ (window.getWidth(), 300);
        EXPECT_TRUE (host.sizes.empty());

        // On screen the waiting size arrives once, the latest one.
        host.setBounds (0, 0, 300, 200);
        host.addToDesktop (0);
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 420, 260));
        EXPECT_EQ (host.sizes, std::vector<int> { 420 });

        // From then on every change goes straight through.
        editor.resizeTo (500, 300);
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
        EXPECT_EQ (host.sizes, (std::vector<int> { 420, 500 }));

        // An unchanged size asks the host for nothing.
        editor.resizeTo (500, 300);
        EXPECT_EQ (host.sizes.size(), 2u);

        host.removeFromDesktop();
        host.removeChildComponent (&window);
    }

    testing_support::pumpMessages (20);
}
// Hosts may open and close the window on a thread of their own while the editor's timers run on
// the message thread: the window is built and taken down while the message thread waits.
TEST (EditorWindow, AWindowMadeOnAHostThreadTouchesTheEditorUnderTheMessageLock)
{
    setEditorFactory (makeStub);
    {
        PluginAudioProcessor processor;
        std::atomic<bool> done { false };
        bool opened = false;

        std::thread host ([&]
        {
            std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
            opened = window != nullptr;
            window.reset();
            done = true;
        });

        while (! done)
            testing_support::pumpMessages (5);
        host.join();

        ASSERT_TRUE (opened);
        ASSERT_NE (lastStub, nullptr);
        EXPECT_TRUE (lastStub->allLocked.load());
        EXPECT_EQ (lastStub->component.getParentComponent(), nullptr);
    }
    setEditorFactory (nullptr);
    lastStub = nullptr;
}
} // namespace
