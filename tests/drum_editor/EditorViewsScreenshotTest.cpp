// Pictures of the whole editor with the factory skin: the four views at each of the skin's
// sizes, the internal sequencer shown and hidden, and the pattern editor's three modes. Each shows its own panels at the height the editor
// gives it, and paints like its committed reference picture.
//
// Meters and lights read nothing (no audio runs), so the pictures do not move. To accept
// changed pictures, run with BRUMVELT_WRITE_DRUM_EDITOR_REFERENCES=1: the references in
// tests/data/drum_editor are rewritten.
#include "DrumEditorTestSupport.h"
#include "support/PictureComparison.h"

#include "editor/AboutWindow.h"
#include "editor/SkinKey.h"
#include "sequencer/PatternBank.h"

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"

#include <cstdlib>

using namespace drum_editor_test;

namespace
{
constexpr int viewParameter = 278;
constexpr int intSeqParameter = 273;

juce::File referenceFile (const juce::String& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("drum_editor").getChildFile (name + ".png");
}

bool rewritingReferences()
{
    return std::getenv ("BRUMVELT_WRITE_DRUM_EDITOR_REFERENCES") != nullptr;
}


struct Shot
{
    const char* name;
    int view;    // "Synthesis Panel", "StripPanel", "Triggers Panel", "Master Bus Panel"
    bool intSeq;
    const char* size = "1372";   // the factory skin's width: 75, 100, 150 or 200 %
    int editMode = 0;            // "Pattern Edit Mode": draw, tap, randomize
    int patternLength = 16;
    int playTo = -1;             // the sequencer plays until this step
};

constexpr int editModeParameter = 287;

void PrintTo (const Shot& shot, std::ostream* os) { *os << shot.name; }

const Shot shots[] = {
    { "ViewSynth", 0, true },
    { "ViewStrip", 1, true },
    { "ViewTriggers", 2, true },
    { "ViewMaster", 3, true },
    { "IntSeqOff", 0, false },
    // The pattern editor's other modes (tap pads, random amounts) and a pattern longer than
    // the 16 steps in view.
    { "PatternTap", 0, true, "1372", 1 },
    { "PatternRandom", 0, true, "1372", 2 },
    // Played past step 16 with FOLLOW on: the page turned with the playhead.
    { "Pattern32Steps", 0, true, "1372", 0, 32, 20 },
    // Every view at the other sizes of the skin.
    { "ViewSynth75", 0, true, "1029" },   { "ViewStrip75", 1, true, "1029" },
    { "ViewTriggers75", 2, true, "1029" }, { "ViewMaster75", 3, true, "1029" },
    { "ViewSynth150", 0, true, "2058" },  { "ViewStrip150", 1, true, "2058" },
    { "ViewTriggers150", 2, true, "2058" }, { "ViewMaster150", 3, true, "2058", 2 },
    { "ViewSynth200", 0, true, "2744", 1 }, { "ViewStrip200", 1, true, "2744" },
    { "ViewTriggers200", 2, true, "2744" }, { "ViewMaster200", 3, true, "2744" },
};

class EditorScreenshotFixture : public DrumEditorFixture
{
protected:
    // Opens the editor with the factory skin of the given width.
    void openAt (const juce::String& size)
    {
        // Every text resolves to the embedded faces, whatever ran before.
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        if (size != "1372")
        {
            const auto target = tmp / ("common/K48 Group/Brumvelt 2/Skins/Default/" + size + ".k48skin");
            ASSERT_TRUE (factorySkin (size).copyFileTo (target)) << size;
        }

        start (true);
        ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the factory skin is bound";
        ASSERT_EQ (editor().getWidth(), 1372);

        if (size != "1372")
        {
            const auto key = makeSkinKey ("Default", size);
            editor().selectSkin (key, false, false);

            // Loaded on the skin loader's thread.
            testing_support::waitUntil ([&] { return editor().getCurrentSkin() == key && ! editor().isLoadingSkin(); });
            ASSERT_EQ (editor().getCurrentSkin(), key) << "the " << size << " skin loaded";
            ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the " << size << " skin is bound";
            ASSERT_EQ (editor().getWidth(), size.getIntValue());
        }

        useManualReadings();
        testing_support::pumpMessages (50);
    }

    void TearDown() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    DefaultLookAndFeel lookAndFeel;
};

class EditorViewsScreenshot : public EditorScreenshotFixture,
                              public ::testing::WithParamInterface<Shot>
{
protected:
    void SetUp() override { openAt (GetParam().size); }
};

class EditorAboutScreenshot : public EditorScreenshotFixture
{
protected:
    void SetUp() override { openAt ("1372"); }
};

TEST_P (EditorViewsScreenshot, ShowsItsPanelsAtItsHeightAndPaintsLikeItsReference)
{
    const auto& shot = GetParam();
    auto& e = editor();
    auto& s = e.skinControls;

    // Away and back, so the reactions run whatever the defaults are.
    set (intSeqParameter, shot.intSeq ? 0 : 1);
    set (intSeqParameter, shot.intSeq ? 1 : 0);
    set (viewParameter, (shot.view + 1) % 4);
    set (viewParameter, shot.view);
    set (editModeParameter, (shot.editMode + 1) % 3);
    set (editModeParameter, shot.editMode);

    if (shot.patternLength != 16)
    {
        // A beat on the bass drum through the whole pattern, shown from its first step.
        auto& pattern = engine().getPatternBank().pattern (get (286));
        pattern.setLength (shot.patternLength);
        for (int step = 0; step < shot.patternLength; step += 4)
            pattern.track (0).setStep (step, 1);
        e.reloadPatternSettings();
    }
    testing_support::pumpMessages (100); // the size request, then a few quiet polls

    if (shot.playTo >= 0)
    {
        // PLAY, then audio blocks as a host gives them, until the sequencer reaches the step.
        set (281, 1); // "Pattern Follow"
        auto* processor = engine().getProcessor();
        constexpr int blockSize = 256;
        processor->prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> audio (processor->getTotalNumOutputChannels(), blockSize);
        auto& sequencer = engine().getStepSequencer();
        sequencer.requestStartStop();
        for (int block = 0; block < 20000 && (sequencer.getCurrentStep() < 0 || sequencer.getCurrentStep() % shot.patternLength != shot.playTo); ++block)
        {
            juce::MidiBuffer midi;
            audio.clear();
            processor->processBlock (audio, midi);
        }
        ASSERT_EQ (sequencer.getCurrentStep() % shot.patternLength, shot.playTo);

        const auto start = juce::Time::getMillisecondCounter();
        while (e.patternEditor.getPlayStep() != shot.playTo && juce::Time::getMillisecondCounter() - start < 20000)
            testing_support::pumpMessages (10);
        ASSERT_EQ (e.patternEditor.getPlayStep(), shot.playTo);
        EXPECT_EQ (e.patternEditor.getFirstShownColumn(), 16) << "the page turned with the playhead";
    }

    for (int v = 0; v < 4; ++v)
    {
        ASSERT_NE (s.viewPanels[(size_t) v], nullptr);
        EXPECT_EQ (s.viewPanels[(size_t) v]->isVisible(), v == shot.view) << "view panel " << v;
    }
    EXPECT_EQ (s.internalBottomPanel->isVisible(), shot.intSeq);
    EXPECT_EQ (s.externalBottomPanel->isVisible(), ! shot.intSeq);

    // The height rule: down to the bottom of the shown sequencer panel.
    ASSERT_GT (e.internalBottom, e.externalBottom);
    EXPECT_EQ (e.getHeight(), shot.intSeq ? e.internalBottom : e.externalBottom);
    EXPECT_EQ (window->getHeight(), e.getHeight());
    EXPECT_EQ (window->getWidth(), e.getWidth());

    testing_support::expectLikeReference (testing_support::renderComponent (e), referenceFile (shot.name),
                                          rewritingReferences(), juce::String ("DrumEditor") + shot.name + ".actual.png");
}

// The about box as the product's editor shows it: the emblem whole in its area, the product's
// logo over the web link, version and notice lines.
TEST_F (EditorAboutScreenshot, AboutBoxWithTheProductLogo)
{
    auto& e = editor();
    ASSERT_NE (e.getAboutLogo(), nullptr);
    const auto logoBounds = e.getAboutLogo()->getDrawableBounds();
    EXPECT_NEAR (logoBounds.getWidth(), 786.0f, 1.0f);
    EXPECT_GT (logoBounds.getHeight(), 150.0f);
    EXPECT_LE (logoBounds.getHeight(), 206.0f);

    std::unique_ptr<juce::Component> window (e.createAboutWindow());
    auto* about = dynamic_cast<AboutWindow*> (window.get());
    ASSERT_NE (about, nullptr);
    ASSERT_NE (about->getInfoPane().aboutLogo, nullptr);
    EXPECT_FALSE (about->showsCredits());

    // In the editor, as it is shown: the editor's look and its about size.
    e.addChildComponent (*about);
    about->setBounds (e.getAboutWindowBounds());
    testing_support::expectLikeReference (testing_support::renderComponent (*about), referenceFile ("About"),
                                          rewritingReferences(), "DrumEditorAbout.actual.png");
    e.removeChildComponent (about);
}

// The MASTER view's two buses with each slot selected (the first slot of both, then the
// second, ...), stacked top to bottom in one picture per layout and size: the effect-swap
// button in its lane above the slot names, the selected effect under the selector, and in
// the "More" layout the bus meter's lights.
struct BusShot
{
    const char* name;
    const char* size;
    bool more;
};

void PrintTo (const BusShot& shot, std::ostream* os) { *os << shot.name; }

const BusShot busShots[] = {
    { "MasterSlots", "1372", false },
    { "MasterSlotsMore", "1372", true },
    { "MasterSlots200", "2744", false },
    { "MasterSlotsMore200", "2744", true },
};

class MasterSlotsScreenshot : public EditorScreenshotFixture,
                              public ::testing::WithParamInterface<BusShot>
{
protected:
    void SetUp() override { openAt (GetParam().size); }
};

TEST_P (MasterSlotsScreenshot, EachSlotSelectedPaintsLikeItsReference)
{
    const auto& shot = GetParam();
    auto& e = editor();
    set (viewParameter, 0);
    set (viewParameter, 3);

    for (auto& bus : e.buses)
    {
        ASSERT_NE (bus.more, nullptr);
        if (bus.more->getToggleState() != shot.more)
            bus.more->setToggleState (shot.more, juce::sendNotificationSync);
        ASSERT_EQ (bus.more->getToggleState(), shot.more);
    }

    // Both buses, from the top of the view to the bottom of their frames.
    auto* bus1 = shot.more ? e.buses[0].panelAlt : e.buses[0].panel;
    auto* bus2 = shot.more ? e.buses[1].panelAlt : e.buses[1].panel;
    ASSERT_TRUE (bus1 != nullptr && bus2 != nullptr);
    auto* view = e.skinControls.viewPanels[3];
    ASSERT_NE (view, nullptr);
    const auto area = e.getLocalArea (view, view->getLocalBounds())
                          .withRight (e.getLocalArea (bus2, bus2->getLocalBounds()).getRight() + e.getWidth() / 400);

    juce::Image stacked (juce::Image::RGB, area.getWidth(), area.getHeight() * 5, true, juce::SoftwareImageType());
    {
        juce::Graphics g (stacked);
        for (int slot = 0; slot < 5; ++slot)
        {
            set (282, slot);
            set (283, 5 + slot);
            // Shown in the editor (the window is not on a desktop here).
            auto visible = [&e] (juce::Component* c)
            {
                for (; c != nullptr && c != &e; c = c->getParentComponent())
                    if (! c->isVisible())
                        return false;
                return c == &e;
            };
            auto shown = [&]
            {
                for (int b = 0; b < 2; ++b)
                {
                    auto& bus = e.buses[(size_t) b];
                    auto* selector = shot.more ? bus.selectorAlt : bus.selector;
                    auto* panel = (shot.more ? e.skinControls.effectPanelsAlt : e.skinControls.effectPanels)[(size_t) (b * 5 + slot)];
                    if (selector == nullptr || (int) selector->getValue() != slot || ! visible (panel) || ! visible (bus.swapButton.get()))
                        return false;
                }
                return true;
            };
            const auto start = juce::Time::getMillisecondCounter();
            while (! shown() && juce::Time::getMillisecondCounter() - start < 20000)
                testing_support::pumpMessages (10);
            ASSERT_TRUE (shown()) << "slot " << slot;
            g.drawImageAt (testing_support::renderComponent (e).getClippedImage (area), 0, slot * area.getHeight());
        }
    }

    testing_support::expectLikeReference (stacked, referenceFile (shot.name), rewritingReferences(),
                                          juce::String ("DrumEditor") + shot.name + ".actual.png");
}

INSTANTIATE_TEST_SUITE_P (Shots, EditorViewsScreenshot, ::testing::ValuesIn (shots),
                          [] (const auto& info) { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (Buses, MasterSlotsScreenshot, ::testing::ValuesIn (busShots),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
