// The editor base's own preset browser, made for an engine of the single default preset type
// and worked by the editor's preset bar.
#include <gtest/gtest.h>

#include "browser/ContentBrowser.h"
#include "editor/ControlInteraction.h"
#include "frame/BasePlugin.h"
#include "parameters/ParameterManager.h"
#include "support/TestHelpers.h"
#include "widgets/ControlTestSupport.h"

using controls_test::PeerWindow;

namespace
{
struct PlainEngine : BasePlugin
{
    PlainEngine() : BasePlugin (nullptr) {}
    ~PlainEngine() override { stopDeferredDelivery(); }
    juce::String getPluginName() const override { return "Plain"; }
    juce::String getProductCode() const override { return "Plain1"; }
    juce::String getCategory() const override { return "Test"; }
    juce::String getVersion() const override { return "1.0"; }
    juce::String getWebPage() const override { return {}; }
    juce::String getYear() const override { return "2026"; }
    juce::String getBuildDate() const override { return "2026-01-01"; }
    bool usesDefaultPresetType() const override { return true; }
    juce::String getPresetFileExtension (int) const override { return ".plain"; }
};

class EditorOwnBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        BasePluginEditor::setContentBrowserMaker (ContentBrowser::createEditorBrowser);
        engine.setUpFoldersAndContent ({ tmp / "common", tmp / "user", tmp / "temp" });

        // Three presets in the user folder, told apart by their names.
        user = engine.getUserContent (0);
        ASSERT_NE (user, nullptr);
        for (auto* name : { "Alpha", "Beta", "Gamma" })
        {
            engine.setPresetName (name, 0);
            ASSERT_TRUE (user->saveCurrentAs (name));
        }
        user->refresh (true);
        engine.setPresetName ("Start", 0);

        editor = std::make_unique<BasePluginEditor> (engine);
        editor->setSize (1000, 700);
        editor->initialiseSkins();
        testing_support::pumpMessages (20);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        BasePluginEditor::setContentBrowserMaker (nullptr);
        testing_support::pumpMessages (10);
    }

    ContentBrowser* browser() { return dynamic_cast<ContentBrowser*> (editor->getOwnContentBrowser()); }

    // The preset the browser has loaded (this engine's type holds no values but its name).
    juce::String shown()
    {
        auto* b = browser();
        return b != nullptr && b->resultsList.current != nullptr ? b->resultsList.current->name : juce::String();
    }

    void press (int index)
    {
        // As the instance hands a rise of a preset-bar parameter to its editor.
        ASSERT_TRUE (editor->commandPressed (index)) << index;
    }

    void key (int code)
    {
        window->peer().handleKeyPress (juce::KeyPress (code));
        testing_support::pumpMessages (30);
    }

    testing_support::TempFolder tmp;
    PlainEngine engine;
    ContentSource* user = nullptr;
    std::unique_ptr<BasePluginEditor> editor;
    std::unique_ptr<PeerWindow> window;
};

TEST_F (EditorOwnBrowser, IsMadeForTheDefaultTypeAndServesThePresetBar)
{
    auto* b = browser();
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getParentComponent(), editor.get());
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (b->getWidth(), 900);
    EXPECT_EQ (b->getHeight(), 630);
    EXPECT_EQ (b->presetType, 0);
    EXPECT_EQ (editor->getContentBrowser (0), static_cast<EditorContentBrowser*> (b));
    EXPECT_EQ (editor->getControlInteraction().getPresetBrowser(), static_cast<PresetBarBrowser*> (b));
    b->updateResults();
    ASSERT_EQ (b->getNumEntries(), 3);

    window = std::make_unique<PeerWindow> (*editor, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1000, 700));
    ASSERT_TRUE (window->isReady());

    // Next and previous step through the list and load what they select.
    struct Step { int index; juce::String name; };
    const Step steps[] = { { 100004, "Alpha" }, { 100004, "Beta" }, { 100004, "Gamma" }, { 100004, "Gamma" },
                           { 100003, "Beta" } };
    for (const auto& s : steps)
    {
        press (s.index);
        EXPECT_EQ (shown(), s.name) << s.index;
    }

    // Browse opens it modal with the results taking the keys; Escape is its Cancel, which
    // goes back to the preset from before it opened.
    press (100005);
    ASSERT_TRUE (b->isShowing());
    EXPECT_EQ (editor->findEntry (b)->mode, FrontWindow::modalAlert);
    EXPECT_TRUE (b->modalKeys);
    EXPECT_TRUE (b->resultsList.hasKeyboardFocus (true));
    ASSERT_TRUE (b->selectEntry (0));
    EXPECT_EQ (shown(), "Alpha");
    key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (shown(), "Beta");

    // From the search field the first Escape empties the field, the next one cancels.
    press (100005);
    ASSERT_TRUE (b->isShowing());
    b->searchInput.grabKeyboardFocus();
    b->searchInput.setText ("Gam", true);
    testing_support::pumpMessages (30);
    key (juce::KeyPress::escapeKey);
    EXPECT_TRUE (b->isShowing());
    EXPECT_EQ (b->searchInput.getText(), "");
    key (juce::KeyPress::escapeKey);
    EXPECT_FALSE (b->isVisible());

    // Return is its OK: the chosen preset stays.
    press (100005);
    ASSERT_TRUE (b->selectEntry (2));
    b->resultsList.grabKeyboardFocus();
    key (juce::KeyPress::returnKey);
    EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (shown(), "Gamma");

    // Clearing the selection publishes an empty one.
    auto& interaction = editor->getControlInteraction();
    ControlInteraction::clearPresetSelection (*b);
    EXPECT_EQ (b->resultsList.current, nullptr);
    EXPECT_EQ (b->getCurrentPosition(), -1);
    EXPECT_EQ (b->itemInfo.selection.current.name, "");
    // The steps go from what is loaded (Gamma, the last), whatever the list selects.
    EXPECT_FALSE (ControlInteraction::selectNextPreset (*b)); // the last stays last
    EXPECT_EQ (shown(), "Gamma");
    EXPECT_TRUE (ControlInteraction::selectPreviousPreset (*b));
    EXPECT_EQ (b->getCurrentPosition(), 1);
    EXPECT_EQ (shown(), "Beta");
    EXPECT_TRUE (interaction.selectAdjacentPreset (1));
    EXPECT_EQ (b->getCurrentPosition(), 2);
}

TEST_F (EditorOwnBrowser, NoMakerNoBrowser)
{
    BasePluginEditor::setContentBrowserMaker (nullptr);
    BasePluginEditor other (engine);
    other.initialiseSkins();
    EXPECT_EQ (other.getOwnContentBrowser(), nullptr);
    EXPECT_EQ (other.getControlInteraction().getPresetBrowser(), nullptr);
}
} // namespace
