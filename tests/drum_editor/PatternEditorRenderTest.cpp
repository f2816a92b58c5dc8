// The pattern editor drawn in a real window over the factory skin's placeholders: bar boxes,
// grids that must end, and "Pattern Copy" / "Pattern Paste" through the system clipboard.
//
// With BRUMVELT_PATTERN_EDITOR_PREVIEW_DIR set, the pattern editing area is also written there
// as PNG in its three modes.
#include "PatternEditorTestSupport.h"

#include "content/PackageFile.h"
#include "widgets/PackageSkin.h"
#include "widgets/Panel.h"
#include "widgets/ScaledGUI.h"

#include <cstdlib>

using namespace pattern_editor_test;

namespace
{
class PatternEditorInSkin : public ::testing::Test
{
protected:
    void SetUp() override { build ("1372"); }

    // The factory skin of one width with the pattern editor placed over its placeholders.
    void build (const juce::String& width)
    {
        PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
        const auto file = juce::File (BRUMVELT_FACTORY_SKINS_DIR).getChildFile ("Default").getChildFile (width + ".k48skin");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        skin = std::make_unique<PackageSkin> (file, &engine.getParameterManager());
        const auto description = skin->loadGuiDescription();
        ASSERT_TRUE (description.isValid()) << skin->getErrorText();
        root.reset (skin->createComponent (Skin::getRootPanelElement (description)));
        ASSERT_NE (root, nullptr);

        root->setLookAndFeel (&look);
        view = std::make_unique<PatternEditorComp> (engine);
        view->placeInSkin (find ("Pattern Editor Placeholder"), find ("Pattern Editor Tracks Placeholder"),
                           find ("Randomize Amounts Placeholder"), find ("Tap Buttons Placeholder"), 4);
        ASSERT_NE (view->getParentComponent(), nullptr);

        root->setVisible (true);
        root->addToDesktop (0);
        view->setPattern (&engine.getPatternBank().pattern (0));
    }

    void TearDown() override { release(); }

    void release()
    {
        view.reset();
        if (root != nullptr)
        {
            root->removeFromDesktop();
            root->setLookAndFeel (nullptr);
        }
        root.reset();
        skin.reset();
    }

    Panel* find (const juce::String& name) const { return dynamic_cast<Panel*> (skin->findComponent (name)); }

    // The component as it shows inside the skin, painted through its parents.
    juce::Image render (juce::Component& c) const
    {
        const auto area = root->getLocalArea (&c, c.getLocalBounds());
        juce::Image image (juce::Image::ARGB, root->getWidth(), root->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            root->paintEntireComponent (g, true);
        }
        return image.getClippedImage (area);
    }

    Brumvelt engine;
    ProductLook look;
    std::unique_ptr<PackageSkin> skin;
    std::unique_ptr<juce::Component> root;
    std::unique_ptr<PatternEditorComp> view;
};

TEST_F (PatternEditorInSkin, BarNumbersOfA64StepPatternSitBetweenTheRowsOverNoStep)
{
    auto& pattern = engine.getPatternBank().pattern (0);
    pattern.setLength (64);
    pattern.rate = 3; // "1/8": a bar every 8 steps, so one begins inside every page
    pattern.modifier = 0;
    // Steps on the bar lines in the rows whose cells the numbers once covered.
    for (int column : { 8, 16, 24, 32, 40, 48, 56 })
    {
        pattern.track (6).setStep (column, 1);
        pattern.track (6).setStep (column - 1, 1);
        pattern.globalAccent().setStep (column, 1);
        pattern.globalAccent().setStep (column - 1, 1);
    }
    view->updateContentSize();
    // The drag-out panel the editor shows only on request lies over the grid.
    if (auto* drag = find ("Seq Drag Panel"))
        drag->setVisible (false);

    const auto bars = view->getBarNumbers();
    ASSERT_EQ (bars.size(), 8);
    EXPECT_EQ (bars[0], std::make_pair (0, 1));
    EXPECT_EQ (bars[1], std::make_pair (8, 2));
    EXPECT_EQ (bars[7], std::make_pair (56, 8));

    const auto mark = look.findColour (PatternEditorStyle::markColourId);
    const auto strip = view->getBarNumberStrip();
    ASSERT_GT (strip.getHeight(), 4.0f) << "room between the accent row and the instrument rows";
    EXPECT_GE (strip.getY(), view->accentArea.getBottom());
    EXPECT_LE (strip.getBottom(), view->tracksArea.getY());

    auto isMark = [&] (juce::Colour c)
    {
        return std::abs ((int) c.getRed() - (int) mark.getRed()) < 24 && std::abs ((int) c.getGreen() - (int) mark.getGreen()) < 24
               && std::abs ((int) c.getBlue() - (int) mark.getBlue()) < 24;
    };
    auto markPixelsIn = [&] (const juce::Image& image, juce::Rectangle<float> area)
    {
        int count = 0;
        const auto a = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
        for (int y = a.getY(); y < a.getBottom(); ++y)
            for (int x = a.getX(); x < a.getRight(); ++x)
                count += isMark (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };

    const auto& tracks = view->tracks;
    const float step = tracks.stepWidth;
    const float gridX = (float) view->tracksViewport.getX();

    // Scrolled by whole steps: a number sits on its bar line, except that a bar beginning at
    // the page's right edge shows none there, and one beginning at its left edge shows whole,
    // moved right.
    for (int start : { 0, 4, 8, 16, 44, 48 })
    {
        SCOPED_TRACE (start);
        view->scrollBar.setCurrentRangeStart ((double) start * step, juce::sendNotificationSync);
        ASSERT_EQ (view->getFirstShownColumn(), start);
        const auto image = render (*view);

        // Nothing of a number over the step rows, and the set steps keep their colour.
        EXPECT_EQ (markPixelsIn (image, view->tracksArea), 0);
        EXPECT_EQ (markPixelsIn (image, view->accentArea), 0);

        for (int column = start; column <= start + 16; ++column)
        {
            const float x = gridX + (float) (column - start) * step, u = 0.2f * step;
            const bool bar = column % 8 == 0 && column < start + 16;
            const bool atLeftEdge = column == start;
            const auto box = juce::Rectangle<float> (atLeftEdge ? x : x - u, strip.getY(), 2.0f * u, strip.getHeight());
            EXPECT_EQ (markPixelsIn (image, box) > 3, bar) << "column " << column;

            if (column % 8 == 0 && column > start && column < start + 16)
            {
                const auto cell = juce::Point<float> (x + 0.5f * step, view->tracksArea.getBottom() - 0.5f * tracks.rowHeight);
                EXPECT_EQ (image.getPixelAt ((int) cell.x, (int) cell.y), look.findColour (PatternEditorStyle::stepColourId))
                    << "the cymbal step at " << column;
            }
        }
    }
}

struct RateCase
{
    int rate, modifier, length;
};

TEST_F (PatternEditorInSkin, EveryRateAndModifierDrawsAndEnds)
{
    const RateCase cases[] = { { 4, 0, 64 }, { 4, 2, 64 }, { 4, 1, 7 }, { 0, 0, 64 }, { 0, 2, 64 }, { 3, 2, 33 }, { 9, -1, 64 } };
    auto& pattern = engine.getPatternBank().pattern (0);

    for (const auto& c : cases)
    {
        pattern.setLength (c.length);
        pattern.rate = c.rate;
        pattern.modifier = c.modifier;
        pattern.track (3).setStep (1, 35);
        view->updateContentSize();
        const auto image = render (*view);
        EXPECT_EQ (image.getWidth(), view->getWidth()) << c.rate << " " << c.modifier;
    }
}

struct OverlayCase
{
    const char* what;
    int length;
    bool bdOnBottom;
    int hoverTrack;
    bool endBar;          // the end-of-pattern bar after the last step
    int litDisplayRow;    // the step row under the hover overlay (-1 none, 7 the accent row)
};

TEST_F (PatternEditorInSkin, EndBarAndHoverOverlay)
{
    const OverlayCase cases[] = {
        { "16 steps: no end bar", 16, false, -1, false, -1 },
        { "40 steps: no end bar", 40, false, -1, false, -1 },
        { "5 steps: an end bar after step 5", 5, false, -1, true, -1 },
        { "bass drum hovered, on top", 16, false, 0, false, 0 },
        { "bass drum hovered, at the bottom", 16, true, 0, false, 6 },
        { "cymbal hovered, at the bottom", 16, true, 6, false, 0 },
        { "the accent row hovered", 16, false, 7, false, 7 },
    };

    auto& pattern = engine.getPatternBank().pattern (0);
    auto& v = *view;
    for (const auto& c : cases)
    {
        pattern.setLength (c.length);
        v.updateContentSize();
        v.setTracksOrder (c.bdOnBottom);
        v.setHoverTrack (c.hoverTrack);

        const auto image = v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f);
        // The end bar, on both step areas, half a bar width left of the line's centre.
        const float endX = v.tracksArea.getX() + 5.0f * v.stepWidth;
        for (const auto& area : { v.tracksArea, v.accentArea })
        {
            const auto pixel = image.getPixelAt ((int) endX, (int) area.getCentreY());
            EXPECT_EQ (pixel.getAlpha() == 255, c.endBar) << c.what;
        }

        // The overlay: cells in the middle of step 2 of each row (all empty).
        for (int row = 0; row < 8; ++row)
        {
            const float y = row == 7 ? v.accentArea.getCentreY() : v.tracksArea.getY() + ((float) row + 0.5f) * v.rowHeight;
            const auto pixel = image.getPixelAt ((int) (v.tracksArea.getX() + 2.5f * v.stepWidth), (int) y);
            EXPECT_EQ (pixel.getAlpha() > 0, row == c.litDisplayRow) << c.what << ", row " << row;
        }
    }
    v.setHoverTrack (-1);
}

TEST_F (PatternEditorInSkin, PatternCopyAndPasteThroughTheSystemClipboard)
{
    auto& bank = engine.getPatternBank();
    auto& source = bank.pattern (0);
    juce::Random r (11);
    for (int row = 0; row < 8; ++row)
        for (int s = 0; s < 64; ++s)
            source.track (row).setStep (s, row == 7 ? r.nextInt (2) : StepFlags::fromChar ("oOxX2@3#4$.."[r.nextInt (12)]));
    source.setLength (48);
    source.rate = 3;
    source.modifier = 2;
    source.shuffle = 37;
    source.normalVelocity = 51;
    source.accentedVelocity = 120;
    source.globalAccentBoost = 9;
    source.graceDelay = 61;
    source.graceVolume = 22;
    source.startVolume = 44;
    source.endVolume = 88;
    source.name = "Clipboard Groove";

    // The instance copies and pastes (a press and its release before the message thread runs);
    // it hears its parameters as the adapter's start-up has it do.
    engine.listenToAllParameters();
    auto& manager = engine.getParameterManager();
    manager.setText (273, "On");
    manager.setIntValue (286, 0);
    juce::SystemClipboard::copyTextToClipboard ({});
    const auto press = [&manager] (int index)
    {
        manager.getParameter (index)->setBoolValue (true, true);
        manager.getParameter (index)->setBoolValue (false, true);
    };
    press (PatternEditorComp::patternCopyIndex);
    ASSERT_TRUE (testing_support::waitUntil ([] { return juce::SystemClipboard::getTextFromClipboard().startsWith ("<?xml"); }));

    manager.setIntValue (286, 29);
    view->setPattern (&bank.pattern (29));
    press (PatternEditorComp::patternPasteIndex);
    ASSERT_TRUE (testing_support::waitUntil ([&] { return bank.pattern (29).name == source.name; }));

    const auto& copy = bank.pattern (29);
    EXPECT_EQ (copy.toXmlText (false), source.toXmlText (false));
    EXPECT_EQ (copy.getLength(), 48);
    for (auto field : { &Pattern::rate, &Pattern::modifier, &Pattern::shuffle, &Pattern::normalVelocity, &Pattern::accentedVelocity,
                        &Pattern::globalAccentBoost, &Pattern::graceDelay, &Pattern::graceVolume, &Pattern::startVolume, &Pattern::endVolume })
        EXPECT_EQ ((copy.*field).load(), (source.*field).load());
    for (int row = 0; row < 8; ++row)
        for (int s = 0; s < 48; ++s)
            ASSERT_EQ (copy.track (row).getStep (s), source.track (row).getStep (s)) << row << " " << s;
    EXPECT_NE (&copy, &source);
}

TEST_F (PatternEditorInSkin, AClickRepaintsOnlyTheChangedStep)
{
    engine.getPatternBank().pattern (0).setLength (64);
    view->updateContentSize();
    RepaintProbe probe;
    root->addAndMakeVisible (probe);
    probe.setBounds (root->getLocalBounds());
    auto* peer = root->getPeer();
    ASSERT_NE (peer, nullptr);

    auto& t = view->tracks;
    const int displayRow = t.rowTable[2];
    const juce::Point<float> at ((5.5f) * t.stepWidth, ((float) displayRow + 0.5f) * t.rowHeight);
    t.mouseMove (mouseAt (t, at));

    // Until the window's first frames are out and nothing is left to paint: three quiet rounds
    // in a row, since a loaded machine can deliver the server's expose events late.
    auto settle = [&probe, peer]
    {
        for (int round = 0, quiet = 0; round < 100 && quiet < 3; ++round)
        {
            probe.paints = 0;
            peer->performAnyPendingRepaintsNow();
            testing_support::pumpMessages (60);
            quiet = probe.paints == 0 ? quiet + 1 : 0;
        }
    };
    settle();

    // Each press writes the step and asks for exactly its cell, nothing else.
    const auto cell = root->getLocalArea (&t, t.getCellArea (5, displayRow));
    for (int press = 0; press < 4; ++press)
    {
        probe.painted = {};
        probe.paints = 0;
        t.mouseDown (mouseAt (t, at));
        EXPECT_EQ (engine.getPatternBank().pattern (0).track (2).getStep (5), press % 2 == 0 ? 3 : 0);
        // Painted at once, before any message runs: a late expose from a busy server cannot
        // land in the measurement.
        peer->performAnyPendingRepaintsNow();
        EXPECT_GT (probe.paints, 0) << press;
        EXPECT_TRUE (cell.contains (probe.painted)) << press << ": " << probe.painted.toString() << " outside " << cell.toString();
        testing_support::pumpMessages (100);
        settle();
    }

    // The playing step repaints its old and new columns only.
    probe.painted = {};
    view->setPlayStep (7);
    peer->performAnyPendingRepaintsNow();
    const auto column = root->getLocalArea (&t, t.getColumnArea (7))
                            .getUnion (root->getLocalArea (&view->accentTrack, view->accentTrack.getColumnArea (7)));
    EXPECT_TRUE (column.contains (probe.painted)) << probe.painted.toString();
    root->removeChildComponent (&probe);
}

TEST_F (PatternEditorInSkin, PreviewWhenAsked)
{
    const char* folder = std::getenv ("BRUMVELT_PATTERN_EDITOR_PREVIEW_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "no preview folder";

    auto& pattern = engine.getPatternBank().pattern (0);
    const char* rows[] = { "O...o...O...o.o.", "....O.......O..o", "..........x.o...", "......2.....o...",
                           "o.o.o.o.o.o.o.oO", "..O.......O.....", "O..............." };
    for (int row = 0; row < 7; ++row)
        pattern.track (row).parseSteps (rows[row]);
    pattern.globalAccent().parseSteps ("o...o...o...o...");
    pattern.setLength (32);

    const std::pair<const char*, float> sizes[] = { { "1372", 1.0f }, { "1029", 0.75f }, { "2744", 2.0f } };
    for (const auto& [width, scale] : sizes)
    {
        release();
        ScaledGUI::getInstance()->setScale (scale);
        build (width);
        view->selectRow (1, true);
        view->setPlayStep (6);
        view->setHoverTrack (4);

        // What the editor hides while the internal sequencer shows.
        for (auto* name : { "External Bottom Panel", "Seq Drag Panel" })
            if (auto* c = skin->findComponent (name))
                c->setVisible (false);

        auto* area = skin->findComponent ("Pattern Edit Panel");
        ASSERT_NE (area, nullptr);
        const char* modes[] = { "Pattern Draw Mode Panel", "Pattern Tap Mode Panel", "Pattern Randomize Mode Panel" };
        for (int m = 0; m < 3; ++m)
        {
            for (int k = 0; k < 3; ++k)
                skin->findComponent (modes[k])->setVisible (k == m);
            const auto image = render (*area);
            const auto out = juce::File (folder).getChildFile ("pattern-editor-" + juce::String (width) + "-" + juce::String (m) + ".png");
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
    }
    ScaledGUI::getInstance()->setScale (1.0f);
}
} // namespace
