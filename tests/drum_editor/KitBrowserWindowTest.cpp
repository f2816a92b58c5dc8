// The drum-kit browser as the editor opens it from its kit preset bar: a real window, the real
// engine and the instance's own content folders in a temporary data folder.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"
#include "widgets/PresetNameDisplay.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class KitBrowserWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        ASSERT_NE (editor().skinControls.drumKitPreset, nullptr) << "the factory skin is bound";

        // Three kits in the user folder, told apart by one sound setting.
        user = engine().getUserContent (1);
        ASSERT_NE (user, nullptr);

        for (const auto& kit : kits)
        {
            setText ("BD Tune", kit.tune);
            ASSERT_TRUE (user->saveCurrentAs (kit.name));
        }

        user->refresh (true);
        ASSERT_TRUE (user->loadItem (*user->findItemExactly ("Alpha Kit")));
        ASSERT_EQ (getText ("BD Tune"), "20");

        // The browser was built with the editor, before these files were there.
        browser().updateResults();
        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        testing_support::pumpMessages (50);
    }

    void TearDown() override { screen.reset(); }

    ContentBrowser& browser() { return *editor().getBrowser (1); }

    void setText (const char* name, const juce::String& text) { parameters().setText (parameters().getIndexOf (name), text); }
    juce::String getText (const char* name) { return parameters().getText (parameters().getIndexOf (name)); }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) { return window->getLocalPoint (&c, local); }

    void click (juce::Component& c, juce::Point<float> local)
    {
        screen->click (inWindow (c, local));
        testing_support::pumpMessages (30);
    }

    void clickCentre (juce::Component& c) { click (c, c.getLocalBounds().getCentre().toFloat()); }

    // The name area of the kit bar: left of the arrows.
    void clickKitName()
    {
        auto& bar = *editor().skinControls.drumKitPreset;
        click (bar, { (float) bar.getWidth() * 0.2f, (float) bar.getHeight() * 0.5f });
    }

    void clickItem (const juce::String& name)
    {
        auto item = user->findItemExactly (name);
        ASSERT_NE (item, nullptr) << name;
        auto* row = browser().resultsList.findRow (item.get());
        ASSERT_NE (row, nullptr) << name << " is listed";
        ASSERT_TRUE (row->isShowing()) << name << " is on screen";
        click (*row, { 30.0f, (float) row->getHeight() * 0.5f });
    }

    juce::String tuneOf (const juce::String& name) const
    {
        for (const auto& kit : kits)
            if (name == kit.name)
                return kit.tune;
        return {};
    }

    struct Kit { const char* name; const char* tune; };
    const std::array<Kit, 3> kits { { { "Alpha Kit", "20" }, { "Beta Kit", "80" }, { "Gamma Kit", "50" } } };

    ContentSource* user = nullptr;
    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (KitBrowserWindow, AClickedKitPlaysAndCancelOrOkDecidesWhichStays)
{
    auto& e = editor();
    auto& b = browser();

    struct Case
    {
        const char* clicked;
        bool ok;
        const char* expectedName;
        const char* expectedTune;
    };

    // Each case opens from the kit the one before it left.
    const Case cases[] = {
        { "Beta Kit", false, "Alpha Kit", "20" },   // Cancel: the kit from before the browser opened
        { "Beta Kit", true, "Beta Kit", "80" },     // OK: the clicked kit stays
        { "Gamma Kit", false, "Beta Kit", "80" },   // Cancel after an OK: the kit the OK kept
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clicked) + (c.ok ? " then OK" : " then Cancel"));

        clickKitName();
        ASSERT_TRUE (b.isShowing());
        EXPECT_EQ (e.shownBrowserType, 1);
        EXPECT_GE (e.requestedSize.y, b.getBottom()) << "the editor reaches down to the open browser";
        EXPECT_TRUE (b.resultsList.hasKeyboardFocus (true)) << "the results take the keys";
        EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "Escape is the editor's, not Cancel";

        clickItem (c.clicked);
        EXPECT_EQ (engine().getPresetName (1), juce::String (c.clicked));
        EXPECT_EQ (getText ("BD Tune"), tuneOf (c.clicked));

        clickCentre (c.ok ? b.okButton : b.cancelButton);
        EXPECT_FALSE (b.isVisible());
        EXPECT_EQ (e.shownBrowserType, -1);
        EXPECT_EQ (engine().getPresetName (1), juce::String (c.expectedName));
        EXPECT_EQ (getText ("BD Tune"), juce::String (c.expectedTune));
    }

    // A click on the name of the open browser's bar closes it, keeping what it shows.
    clickKitName();
    clickItem ("Gamma Kit");
    clickKitName();
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (getText ("BD Tune"), "50");
}

TEST_F (KitBrowserWindow, TheBarsArrowsStepThroughTheResults)
{
    auto& b = browser();
    const auto& results = b.resultsList.results;
    ASSERT_GE (results.size(), 3);
    const int last = results.size() - 1;

    struct Case
    {
        int from;      // position selected first; -1: nothing selected
        int action;    // previous or next
        int expected;  // position selected after
    };

    const Case cases[] = {
        { 0, PresetNameDisplay::actionNext, 1 },
        { 1, PresetNameDisplay::actionPrevious, 0 },
        { 0, PresetNameDisplay::actionPrevious, 0 },        // the first stays first
        { last, PresetNameDisplay::actionNext, last },      // the last stays last
        { -1, PresetNameDisplay::actionNext, 0 },           // nothing selected: the first
        { -1, PresetNameDisplay::actionPrevious, 0 },
    };

    for (const auto& c : cases)
    {
        if (c.from >= 0)
            ASSERT_TRUE (b.selectEntry (c.from));
        else
            b.clearSelection();

        editor().presetNameDisplayAction (*editor().skinControls.drumKitPreset, c.action);
        EXPECT_EQ (b.getCurrentPosition(), c.expected) << c.from << " " << c.action;
        EXPECT_EQ (engine().getPresetName (1), results[c.expected]->name) << c.from << " " << c.action;
    }

    EXPECT_FALSE (b.isVisible()) << "stepping does not open the browser";
}
