// The pattern bar as the user works it in a real window through the factory skin: quick clicks
// on its arrows, SAVE and EXPORT (their press and release delivered together) each act once, the
// arrows step from the selected slot's pattern, and the pattern browser marks that pattern.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"
#include "support/NamedItems.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class PatternBarWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        useManualReadings();
        parameters().setText (273, "On");
        parameters().setIntValue (286, 0);
        patternBrowser().updateResults();

        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this]
        {
            auto* next = findSkinComponent (editor(), "Next Pattern");
            return next != nullptr && next->isShowing();
        }));
        screen->peer().grabFocus();
        PeerWindow::settle();
    }

    void TearDown() override { screen.reset(); }

    ContentBrowser& patternBrowser() { return *editor().getBrowser (3); }
    Pattern& slot (int index) { return engine().getPatternBank().pattern (index); }

    juce::String marked()
    {
        auto& current = patternBrowser().resultsList.current;
        return current != nullptr ? current->name : juce::String();
    }

    int positionOf (const juce::String& name)
    {
        const auto& results = patternBrowser().resultsList.results;
        for (int i = 0; i < results.size(); ++i)
            if (results[i]->name == name)
                return i;
        return -1;
    }

    // One click whose press and release the window system delivers together.
    void quickClick (const juce::String& button)
    {
        auto* c = findSkinComponent (editor(), button);
        ASSERT_NE (c, nullptr) << button;
        screen->click (window->getLocalPoint (c, c->getLocalBounds().getCentre().toFloat()));
    }

    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (PatternBarWindow, QuickClicksOnTheArrowsStepOnceFromTheSelectedSlotsPattern)
{
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Four On The Floor", 3));

    // Another pattern browsed into slot 2: the browser's selection moves there.
    parameters().setIntValue (286, 2);
    const int accentGroove = positionOf ("Accent Groove");
    ASSERT_GE (accentGroove, 0);
    ASSERT_TRUE (patternBrowser().selectEntry (accentGroove));
    ASSERT_EQ (slot (2).name, "Accent Groove");

    // Back on slot 1 ... 0: the browser marks the slot's pattern.
    parameters().setIntValue (286, 0);
    EXPECT_TRUE (waitUntil ([&] { return marked() == "Four On The Floor"; })) << marked().toStdString();

    struct Step { const char* button; const char* pattern; };
    const Step steps[] = { { "Next Pattern", "Funky Swing" }, { "Prev Pattern", "Four On The Floor" }, { "Prev Pattern", "Flam Funk" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.button);
        quickClick (s.button);
        EXPECT_TRUE (waitUntil ([&] { return slot (0).name == s.pattern; })) << slot (0).name;
        PeerWindow::settle();
        EXPECT_EQ (slot (0).name, s.pattern) << "one step";
        EXPECT_EQ (marked(), s.pattern);
    }

    EXPECT_EQ (slot (2).name, "Accent Groove");
}

TEST_F (PatternBarWindow, QuickClicksOnSaveAndExport)
{
    auto& b = patternBrowser();
    quickClick ("Save Pattern");
    ASSERT_TRUE (waitUntil ([&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }));
    EXPECT_EQ (b.saveDialog->getText(), slot (0).name);
    screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntil ([&] { return b.saveDialog == nullptr || ! b.saveDialog->isShowing(); }));

    quickClick ("Export Pattern");
    EXPECT_TRUE (waitUntil ([&] { return editor().exportShown; }));
}

// The pattern browser opened from the pattern bar's name, another pattern clicked (it goes into
// the slot and marks the scene), Cancel: the slot's pattern comes back, and the scene's mark is
// as it was: a clean scene shows clean, a scene edited before stays marked.
TEST_F (PatternBarWindow, CancelPutsTheScenesMarkBackAsItWas)
{
    auto* scenes = engine().getUserContent (0);
    ASSERT_NE (scenes, nullptr);
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Four On The Floor", 3));
    ASSERT_TRUE (scenes->saveCurrentAs ("Base Scene"));
    scenes->refresh (true);
    ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly ("Base Scene")));
    ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "Base Scene" && slot (0).name == "Four On The Floor"; }));
    auto& b = patternBrowser();

    struct Case { const char* what; bool editedBefore; const char* scene; };
    const Case cases[] = { { "clean", false, "Base Scene" }, { "edited before", true, "*Base Scene" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.editedBefore)
        {
            parameters().setText (parameters().getIndexOf ("BD Tune"), "71");
            ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Base Scene"; }));
        }

        ASSERT_EQ (engine().getPresetName (0), c.scene);
        const auto before = slot (0).toXmlText (false);

        auto& name = *editor().skinControls.patternName;
        screen->click (window->getLocalPoint (&name, juce::Point<float> ((float) name.getWidth() * 0.2f, (float) name.getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return b.isShowing() && window->getHeight() >= b.getBottom(); }));

        const int funky = positionOf ("Funky Swing");
        ASSERT_GE (funky, 0);
        auto* row = b.resultsList.findRow (b.resultsList.results[funky].get());
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isShowing());
        screen->click (window->getLocalPoint (row, juce::Point<float> (30.0f, (float) row->getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return slot (0).name == "Funky Swing" && engine().getPresetName (0) == "*Base Scene"; }));

        screen->click (window->getLocalPoint (&b.cancelButton, b.cancelButton.getLocalBounds().getCentre().toFloat()));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return ! b.isVisible() && slot (0).name == "Four On The Floor"; }));
        // Whatever the Cancel made the scene's change check deliver has come.
        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.scene; })) << engine().getPresetName (0);
        PeerWindow::settle();

        EXPECT_EQ (slot (0).toXmlText (false), before);
        EXPECT_EQ (engine().getPresetName (0), c.scene);
    }
}
