#pragma once

#include <gtest/gtest.h>

#include "editor/BasePluginEditor.h"
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "widgets/ControlTestSupport.h"

#include <functional>

namespace editor_test
{
// The skins the build made for these tests.
inline juce::File builtSkin (const juce::String& fileName)
{
    return juce::File (BRUMVELT_EDITOR_TEST_SKIN_DIR).getChildFile (fileName);
}

// Delivers messages until the condition holds; false when it never did (a guard, not a timing).
inline bool pumpUntil (const std::function<bool()>& condition, int guardMs = 20000)
{
    for (int waited = 0; waited < guardMs; waited += 5)
    {
        if (condition())
            return true;

        testing_support::pumpMessages (5);
    }

    return condition();
}

// A click as the user makes it (delivered through the message queue).
inline void press (juce::Button* button)
{
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    testing_support::pumpMessages (30);
}

// Names of the threads of this process now.
juce::StringArray threadNames();

// The test skins installed as: Default/1200, Default/1800 (150 %), Night/1200, _base_ directly
// in the skins folder, Default/Tampered (a byte changed after signing) and Default/Future (a
// description newer than the code).
enum class SkinSet
{
    standard,
    defaultOnly,      // Default/1200 and Default/1800
    prototypeAndBase, // _prototype_/_prototype_ and _base_
    baseOnly,
    none
};

class EditorFixture : public ::testing::Test
{
public:
    EditorFixture();
    ~EditorFixture() override;

    PluginFolders::Roots roots() const;
    juce::File factorySkins() const { return tmp / "common/K48 Group/Brumvelt 2/Skins"; }
    juce::File userSkins() const { return tmp / "user/K48 Group/Brumvelt 2/Skins"; }

    void install (SkinSet set);
    void installSkin (const juce::String& builtName, const juce::String& relativePath);
    void installTampered (const juce::String& relativePath);

    // A new instance whose editor is made through the registered factory.
    BasePluginEditor& start (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined);
    // The host window's first opening: the requested skin is built at once.
    juce::AudioProcessorEditor& openWindow();
    void closeWindow();
    // Loads through the thread and waits until the skin is applied.
    bool waitForLoad (const SkinKey& expected);

    Brumvelt& engine() { return processor->getEngine(); }
    BasePluginEditor& editor() { return *ed; }

    testing_support::TempFolder tmp;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    BasePluginEditor* ed = nullptr;
    int hostNotices = 0;
};
} // namespace editor_test
