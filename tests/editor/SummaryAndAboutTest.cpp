/*
 * Checks two windows of the plugin editor against a real engine: the list of parameters assigned
 * to host automation slots or MIDI controllers, and the about window with its logo, version line
 * and credits. The list tests make assignments on the engine, build a window afterwards and
 * compare its entries, row texts and column layout. What is painted is checked by drawing
 * components into images and looking at their pixels. The credits are scrolled by calling their
 * timer callback by hand, so no test waits for real time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/AboutWindow.h"
#include "editor/BasePluginEditor.h"
#include "editor/HostAutomationWindow.h"
#include "frame/PluginAudioProcessor.h"

namespace
{
class SummaryTest : public ::testing::Test
{
protected:
    Parameter* param (const char* name) { return engine.getParameterManager().getParameterByName (name); }

    // Must stay declared before engine, which is initialised from it: members are built in the
    // order of their declaration.
    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
};

using Row = std::tuple<juce::String, int, int>;

// Turns the entries into tuples, so that one comparison covers the whole list and its order. A
// slot or controller of -1 means that there is none.
std::vector<Row> rowsOf (const HostAutomationWindow& w)
{
    std::vector<Row> rows;
    for (const auto& e : w.getEntries())
        rows.emplace_back (e.name, e.hostSlot, e.cc);
    return rows;
}
} // namespace

TEST_F (SummaryTest, NothingAssignedGivesAnEmptyListAndSaysSo)
{
    // Pixels lighter than the list's page in a band across its middle, beside the column lines.
    auto textPixels = [] (HostAutomationWindow& w)
    {
        auto& container = w.getContainer();
        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        // A sample of the plain page: x = 2 is left of the counted columns, and 20 rows below the
        // middle is outside the band of 12 rows on either side of it.
        const auto page = image.getPixelAt (2, container.getHeight() / 2 + 20);
        int count = 0;
        // Three pixels on either side of x = 305 are left out, where the first column ends: the
        // viewport starts at 5 and a column is 300 wide.
        for (int y = image.getHeight() / 2 - 12; y < image.getHeight() / 2 + 12; ++y)
            for (int x = 10; x < image.getWidth() - 10; ++x)
                if (std::abs (x - 305) > 3 && std::abs (image.getPixelAt (x, y).getBrightness() - page.getBrightness()) > 0.2f)
                    ++count;
        return count;
    };

    HostAutomationWindow empty (engine);
    EXPECT_TRUE (empty.getEntries().isEmpty());
    EXPECT_EQ (empty.getContainer().emptyText, HostAutomationWindow::emptyTextFor (engine));
    EXPECT_TRUE (empty.getContainer().emptyText.startsWith ("No parameter has a MIDI controller"));
    // The window needs a size before its container can be drawn into an image.
    empty.setSize (700, 300);
    EXPECT_GT (textPixels (empty), 40) << "the window says that nothing is assigned";

    // With one assignment the list shows its row at the top, and nothing across the middle.
    engine.getMidiControlMap().assign (param ("BD Tune"), 7);
    HostAutomationWindow one (engine);
    one.setSize (700, 300);
    ASSERT_EQ (one.getEntries().size(), 1);
    // The single row is 20 pixels high and sits at the top, well above the counted band, so a
    // count above 0 would mean that the text for an empty list is still drawn.
    EXPECT_EQ (textPixels (one), 0);
}

TEST_F (SummaryTest, AutomatedFirstInSlotOrderThenMidiOnlyInControllerOrder)
{
    // Slots are 0-based here; the list shows them as the map's tree stores them (+1).
    ASSERT_TRUE (engine.assignHostAutomationSlot (5, param ("BD Decay"), false));
    // Assigned in the reverse of the expected order, as are controllers 10 and 2 below, so a list
    // kept in order of assignment would fail.
    ASSERT_TRUE (engine.assignHostAutomationSlot (2, param ("BD Tune"), false));
    auto& map = engine.getMidiControlMap();
    map.assign (param ("BD Tune"), 74);
    map.assign (param ("SD Tune"), 10);
    map.assign (param ("LT Tune"), 2);

    HostAutomationWindow w (engine);
    const std::vector<Row> expected {
        { "BD Tune", 3, 74 },  // one row for a parameter on both maps
        { "BD Decay", 6, -1 },
        { "LT Tune", -1, 2 },
        { "SD Tune", -1, 10 },
    };
    EXPECT_EQ (rowsOf (w), expected);

    // There are three texts in any case: a missing slot or controller gives an empty one, so the
    // others keep their columns.
    EXPECT_EQ (HostAutomationWindow::getRowTexts (w.getEntries()[0]), (juce::StringArray { "BD Tune", "ID:3", "CC:74" }));
    EXPECT_EQ (HostAutomationWindow::getRowTexts (w.getEntries()[1]), (juce::StringArray { "BD Decay", "ID:6", "" }));
    EXPECT_EQ (HostAutomationWindow::getRowTexts (w.getEntries()[2]), (juce::StringArray { "LT Tune", "", "CC:2" }));
}

TEST (SummaryOrder, CompareEntries)
{
    using E = HostAutomationWindow::Entry;
    struct Case { E a, b; bool aFirst; };
    // The slot decides before the controller: slot 4 comes after slot 2 whatever their controllers
    // are. A slot of -1 must sort last although it is the smallest number, so slot 9 comes before
    // no slot at all.
    const Case cases[] = {
        { { "a", 1, -1 }, { "b", 2, -1 }, true },
        { { "a", 4, -1 }, { "b", 2, 0 }, false },
        { { "a", 9, -1 }, { "b", -1, 0 }, true },   // a host slot beats any controller
        { { "a", -1, 0 }, { "b", 9, -1 }, false },
        { { "a", -1, 2 }, { "b", -1, 10 }, true },
        { { "a", -1, 10 }, { "b", -1, 2 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HostAutomationWindow::compareEntries (c.a, c.b), c.aFirst) << c.a.hostSlot << " " << c.a.cc;
}

TEST_F (SummaryTest, ColumnsOfTwentyPixelRows)
{
    auto& map = engine.getMidiControlMap();
    int cc = 0;
    // Gives controllers 0 to 11 to the first parameters that accept one. The comma makes the
    // assignment first and then asks the map whether it was taken; only then does cc move on.
    // Should the parameters up to index 299 not be enough, the loop still ends and the ASSERT
    // reports it.
    for (int index = 2; cc < 12 && index < 300; ++index)
        if (auto* p = engine.getParameterManager().getParameter (index); MidiControlMap::isControllable (p))
            if (map.assign (p, cc), map.getControllerFor (p) == cc)
                ++cc;
    ASSERT_EQ (cc, 12);

    HostAutomationWindow w (engine);
    ASSERT_EQ (w.getEntries().size(), 12);

    // A viewport 100 pixels high holds 5 rows: 12 entries make 3 columns of 300 pixels.
    auto& container = w.getContainer();
    // The margins are 5 at the left, right and top: 400 - 10 = 390 wide and 105 - 5 = 100 high.
    container.setSize (400, 105);
    EXPECT_EQ (container.getViewport().getBounds(), juce::Rectangle<int> (5, 5, 390, 100));
    // The viewport places the list itself; its size is the columns' width and the viewport's height.
    EXPECT_EQ (container.getList().getWidth(), 900);
    EXPECT_EQ (container.getList().getHeight(), 100);
    // The list is wider than the viewport, 900 against 390, but no higher, so it scrolls sideways
    // only.
    EXPECT_FALSE (container.getViewport().isVerticalScrollBarShown());
}

//==============================================================================
TEST (AboutVersionLine, NamesLinuxAndTheRealWrapper)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; const char* line; };
    // The space at the end of each line is part of the text and is compared too.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "Version 2.0.2 - Linux 64bit VST3 " },
        { juce::AudioProcessor::wrapperType_LV2, "Version 2.0.2 - Linux 64bit LV2 " },
        { juce::AudioProcessor::wrapperType_Standalone, "Version 2.0.2 - Linux 64bit Standalone " },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor processor (c.wrapper);
        EXPECT_EQ (AboutWindow::makeVersionLine (processor.getEngine()), c.line);

        // The label in the window must show the same line that the static function returns.
        AboutWindow about (processor.getEngine());
        EXPECT_EQ (about.getInfoPane().extraInfo.versionLine.getText(), c.line);
    }
}

TEST (AboutLayout, LogoAndInfoPane)
{
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    AboutWindow about (engine);
    ASSERT_NE (about.getLogo(), nullptr);

    about.setSize (950, 320);
    // Logo area 0.9 x 320 = 288 wide; the emblem drawn 352 square, centred at (144, 160).
    EXPECT_EQ (about.getInfoPane().getBounds(), juce::Rectangle<int> (288, 0, 662, 320));
    // The component is larger than its area: 352 wide around x = 144, it reaches from -32 to 320.
    // The next test checks that the pixels it draws stay inside all the same.
    const auto drawn = about.getLogo()->getBoundsInParent().toFloat();
    EXPECT_NEAR (drawn.getWidth(), 352.0f, 1.0f);
    EXPECT_NEAR (drawn.getHeight(), 352.0f, 1.0f);
    EXPECT_NEAR (drawn.getCentreX(), 144.0f, 1.5f);
    EXPECT_NEAR (drawn.getCentreY(), 160.0f, 1.5f);

    const auto& info = about.getInfoPane().extraInfo;
    EXPECT_EQ (info.webLink.getButtonText(), engine.getWebPage());
    EXPECT_TRUE (info.noticeLine.getText().contains (engine.getYear()));

    // This build is made from the main branch: no build label, no credits.
    EXPECT_EQ (engine.getBranch() != "master", about.getBuildLabel().isVisible());
    EXPECT_FALSE (about.getCredits().isVisible());
}

// The emblem is drawn whole: nothing of it reaches an edge of its area, where it would be cut.
TEST (AboutLayout, TheEmblemKeepsInsideItsArea)
{
    PluginAudioProcessor processor;
    AboutWindow about (processor.getEngine());
    about.setSize (950, 320);
    // The emblem is to be the only thing that leaves alpha in the picture, so colour 0 is made
    // transparent and the info pane is hidden.
    about.setColour (0, juce::Colours::transparentBlack);
    about.getInfoPane().setVisible (false);
    const auto picture = about.createComponentSnapshot (about.getLocalBounds(), true, 1.0f);

    // Grows into the smallest rectangle around the pixels whose alpha is above 8; fainter ones do
    // not count as drawn.
    juce::Rectangle<int> drawn;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getAlpha() > 8)
                drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (drawn.isEmpty());
    // 0.9 x 320 = 288, so with the margin of 2 the right edge may reach 286 at most.
    const int logoArea = (int) (0.9 * 320);
    EXPECT_GE (drawn.getX(), 2);
    EXPECT_GE (drawn.getY(), 2);
    EXPECT_LE (drawn.getRight(), logoArea - 2);
    EXPECT_LE (drawn.getBottom(), 320 - 2);
    // Still the emblem at its size, centred in the area.
    EXPECT_GT (drawn.getWidth(), 250);
    EXPECT_NEAR (drawn.getCentreX(), logoArea / 2, 2);
    EXPECT_NEAR (drawn.getCentreY(), 160, 2);
}

// The editor gives the window the engine's credits and its own logo.
TEST (AboutCredits, TheEditorPassesTheEnginesCreditsAndItsLogo)
{
    struct Credited : BasePluginEditor
    {
        using BasePluginEditor::BasePluginEditor;
        // Returns a pointer to the editor's own member. The window must hold a copy, which the
        // comparison of addresses at the end of the test checks.
        const juce::Drawable* getAboutLogo() override { return &logo; }
        juce::DrawableRectangle logo;
    };

    struct CreditedEngine : Brumvelt
    {
        bool showsCredits() const override { return true; }
        juce::String getCreditsText() const override { return "One\nTwo\nThree"; }
    };

    PluginAudioProcessor processor;
    {
        // The reverse case first: with an engine and editor that override nothing, the window gets
        // neither credits nor a logo.
        BasePluginEditor plain (processor.getEngine());
        std::unique_ptr<juce::Component> window (plain.createAboutWindow());
        auto* about = dynamic_cast<AboutWindow*> (window.get());
        ASSERT_NE (about, nullptr);
        EXPECT_FALSE (about->showsCredits());
        EXPECT_EQ (about->getInfoPane().aboutLogo, nullptr);
    }

    CreditedEngine engine;
    // Engine, editor and window are declared in this order so that they are destroyed in the
    // opposite one, each before what it was made from.
    Credited editor (engine);
    editor.logo.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 786.0f, 205.7f)));
    std::unique_ptr<juce::Component> window (editor.createAboutWindow());
    auto* about = dynamic_cast<AboutWindow*> (window.get());
    ASSERT_NE (about, nullptr);
    EXPECT_TRUE (about->showsCredits());
    EXPECT_EQ (about->getCredits().getTextLabel().getText(), "One\nTwo\nThree");
    // Two line breaks make three lines.
    EXPECT_EQ (about->getCredits().getLineCount(), 3);
    ASSERT_NE (about->getInfoPane().aboutLogo, nullptr);
    EXPECT_NE (about->getInfoPane().aboutLogo.get(), &editor.logo) << "a copy";
}

TEST (AboutCredits, ScrollAndStartAgainBelowTheArea)
{
    PluginAudioProcessor processor;
    AboutWindow::Options options;
    options.showCredits = true;
    options.creditsText = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    AboutWindow about (processor.getEngine(), options);
    about.setSize (950, 320);

    auto& credits = about.getCredits();
    ASSERT_TRUE (credits.isVisible());
    EXPECT_EQ (credits.getLineCount(), 10);
    // Read from the layout instead of written as a number, as the positions below are all relative
    // to it.
    const int areaHeight = credits.getHeight();
    auto& text = credits.getTextLabel();
    EXPECT_EQ (text.getHeight(), 130); // ten lines of 13
    EXPECT_EQ (text.getY(), areaHeight + 5);

    // Showing the window starts the timer and hiding it stops it, so the text does not go on
    // moving unseen.
    about.setVisible (true);
    EXPECT_TRUE (credits.isTimerRunning());
    // Without a delay the very next callback moves the text, by one pixel: from areaHeight + 5 to
    // areaHeight + 4.
    credits.startDelay = 0;
    credits.timerCallback();
    EXPECT_EQ (text.getY(), areaHeight + 4);

    // Once its bottom edge has passed above the top it starts again below the area.
    for (int i = 0; i < areaHeight + 5 + 130 && text.getY() != areaHeight + 5; ++i)
        credits.timerCallback();
    // The loop allows areaHeight + 135 callbacks, enough at one pixel each for 130 pixels of text
    // to leave at the top. A text that never starts again therefore fails here instead of looping
    // for ever.
    EXPECT_EQ (text.getY(), areaHeight + 5);

    about.setVisible (false);
    EXPECT_FALSE (credits.isTimerRunning());
}
