#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "HostLoading.h"
#include "support/TestHelpers.h"


namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The plug-in's editor as a host shows it: opened in a window on the desktop, resized, closed,
// again and again. Reopening the window shows the GUI the instance already built.
namespace
{
// Runs every message already queued, until the queue stays empty.
void drainMessages()
{
    for (int quiet = 0, guard = 0; quiet < 3 && guard < 10000; ++guard)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            quiet = 0;
        else
        {
            ++quiet;
            juce::Thread::sleep (2);
        }
    }
}

using SkinBuildCount = int (*)();

// The built module of the given format (already loaded by the host), asked how many skins its
// editors built.
SkinBuildCount findSkinBuildCount (const juce::String& formatName)
{
    return reinterpret_cast<SkinBuildCount> (host_test::findBuiltExport (formatName, "brumveltSkinBuildCount"));
}

class HostEditorTest : public ::testing::TestWithParam<const char*> {};

TEST_P (HostEditorTest, OpensResizesAndClosesTwentyTimesBuildingItsSkinOnce)
{
    const juce::String formatName (GetParam());
    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin (formatName, desc, error);
    ASSERT_NE (plugin, nullptr) << error;

    // Read before anything asks about the editor: JUCE's VST3 hosting answers hasEditor by
    // making a view, which already builds the instance's GUI.
    const auto skinBuilds = findSkinBuildCount (formatName);
    ASSERT_NE (skinBuilds, nullptr) << "the module exports its skin count";
    const int buildsBefore = skinBuilds();

    ASSERT_TRUE (plugin->hasEditor());
    EXPECT_LE (skinBuilds() - buildsBefore, 1);
    plugin->prepareToPlay (48000.0, 256);
    juce::Rectangle<int> firstSize;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        {
            host_test::HostWindow window (*editor);
            testing_support::pumpMessages (round == 0 ? 300 : 60);

            // The window opens at the GUI's own size, the same every time.
            EXPECT_GT (editor->getWidth(), 100);
            EXPECT_GT (editor->getHeight(), 100);

            if (round == 0)
            {
                // The factory skin's design width, not the size the editor has before a skin.
                firstSize = editor->getLocalBounds();
                EXPECT_EQ (firstSize.getWidth(), 1372);
            }
            else
                EXPECT_EQ (editor->getLocalBounds(), firstSize);

            // The host resizes its window; nothing breaks whatever the editor does with it.
            window.setSize (window.getWidth() - 120, window.getHeight() - 80);
            testing_support::pumpMessages (30);
            window.setSize (window.getWidth() + 240, window.getHeight() + 160);
            testing_support::pumpMessages (30);
        }

        // JUCE's X embedding (the LV2 host's side) answers a configure event with an async call
        // holding a raw pointer to itself; every such call must run before the editor goes.
        drainMessages();
        editor.reset();
        testing_support::pumpMessages (30);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        // One skin for the instance, built when its window first opened.
        EXPECT_EQ (skinBuilds() - buildsBefore, 1);
    }

    plugin->releaseResources();
    plugin.reset();
    testing_support::pumpMessages (30);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditorTest, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
