#pragma once

#include "editor/BasePluginEditor.h"
#include "widgets/PackageSkin.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
    // A prefetched read of that file, when given, is what the load takes.
    void begin (const SkinKey& key, const juce::File& file, const juce::String& text, bool threaded,
                std::unique_ptr<SkinPrefetch> prefetched = {});

    // Reads the package: its description and every image it names. Any thread.
    void loadSkin();
    // What loadSkin does, for any file: the skin and its root panel element (invalid when the
    // skin cannot be used, or when shouldGiveUp said yes before the end).
    static void readSkin (const juce::File& file, ParameterManager* parameters, const std::function<bool()>& shouldGiveUp,
                          std::unique_ptr<PackageSkin>& skin, juce::ValueTree& rootElement);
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
    static void readImagesOf (const juce::ValueTree& element, juce::StringArray& descriptionsSeen, int depth,
                              const std::function<bool()>& shouldGiveUp);

    BasePluginEditor& editor;
    SkinKey key;
    juce::File file;
    std::unique_ptr<PackageSkin> skin;
    juce::ValueTree rootElement;
    std::unique_ptr<SkinPrefetch> prefetch;
    juce::String text;
    std::atomic<bool> trimOnly { false };
    static constexpr int trimPauseMs = 1500;

    GuardedTimer tick { [this] { finishIfDone(); } };
    GuardedAsyncUpdater finisher { [this] { finishIfDone(); } };

    JUCE_DECLARE_NON_COPYABLE (SkinLoader)
};

// The first skin read while the editor is being built: the same read as the loader's, on a
// thread of its own. Deleting it stops the read and waits for the thread. (A joined thread, not
// a detached JUCE one: what the thread leaves, its thread-local scratch included, is handed to
// the joining thread in the order the memory model and the race checker see.)
class BasePluginEditor::SkinPrefetch
{
public:
    SkinPrefetch (const juce::File& file, ParameterManager* parameters);
    ~SkinPrefetch();

    const juce::File& getFile() const noexcept { return file; }

    // Waits for the read; false when it was stopped before the end (nothing is taken then).
    bool take (std::unique_ptr<PackageSkin>& skin, juce::ValueTree& rootElement);

private:
    void run();

    const juce::File file;
    ParameterManager* const parameters;
    std::unique_ptr<PackageSkin> readResult;
    juce::ValueTree readRoot;
    std::atomic<bool> stopping { false }, finished { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (SkinPrefetch)
};
