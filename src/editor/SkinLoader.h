#pragma once

#include "editor/BasePluginEditor.h"
#include "widgets/PackageSkin.h"

// The overlay shown while a skin loads, with the thread that reads the package and decodes its
// images. The thread starts at once and, when done, has the message thread finish the load
// (a 50 ms tick does the same should that message be lost). Components are built on the
// message thread when the thread is done, so the message-manager lock is never held for the
// file work and the overlay keeps repainting.
class BasePluginEditor::SkinLoader : public juce::Component,
                                     public juce::Thread
{
public:
    explicit SkinLoader (BasePluginEditor& editor);
    ~SkinLoader() override;

    // Message thread: the key and file to load and the overlay text; threaded starts the thread.
    void begin (const SkinKey& key, const juce::File& file, const juce::String& text, bool threaded);

    // Reads the package: its description and every image it names. Any thread.
    void loadSkin();
    // Gives the decoders' freed scratch back to the system a moment after a load made on the
    // message thread, from this thread. Message thread.
    void trimHeapLater();
    // Message thread: builds the components, hides the overlay and applies the skin.
    void finishLoading();

    // Stops the tick and the thread (asking the thread to give up). Message thread.
    void stop();
    bool isBusy() const noexcept { return tick.isRunning() || loading.load() != 0; }

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;
    void run() override;

    std::atomic<int> loading { 0 };
    std::atomic<int> done { 0 };

private:
    void finishIfDone();
    bool shouldGiveUp() const;
    void endThread();
    void trimHeapAfterPause();
    void readImagesOf (const juce::ValueTree& element, juce::StringArray& descriptionsSeen, int depth);

    BasePluginEditor& editor;
    SkinKey key;
    juce::File file;
    std::unique_ptr<PackageSkin> skin;
    juce::ValueTree rootElement;
    juce::String text;
    std::atomic<bool> trimOnly { false };
    static constexpr int trimPauseMs = 1500;

    GuardedTimer tick { [this] { finishIfDone(); } };
    GuardedAsyncUpdater finisher { [this] { finishIfDone(); } };

    JUCE_DECLARE_NON_COPYABLE (SkinLoader)
};
