// Pictures of the whole editor with the factory skin at its design width: the four views and
// the internal sequencer shown and hidden. Each shows its own panels at the height the editor
// gives it, and paints like its committed reference picture.
//
// Meters and lights read nothing (no audio runs), so the pictures do not move. To accept
// changed pictures, run with BRUMVELT_WRITE_DRUM_EDITOR_REFERENCES=1: the references in
// tests/data/drum_editor are rewritten.
#include "DrumEditorTestSupport.h"
#include "support/PictureComparison.h"

#include "editor/AboutWindow.h"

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
};

const Shot shots[] = {
    { "ViewSynth", 0, true },
    { "ViewStrip", 1, true },
    { "ViewTriggers", 2, true },
    { "ViewMaster", 3, true },
    { "IntSeqOff", 0, false },
};

class EditorViewsScreenshot : public DrumEditorFixture,
                              public ::testing::WithParamInterface<Shot>
{
protected:
    void SetUp() override
    {
        // Every text resolves to the embedded faces, whatever ran before.
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        start (true);
        ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the factory skin is bound";
        ASSERT_EQ (editor().getWidth(), 1372);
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
    testing_support::pumpMessages (100); // the size request, then a few quiet polls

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
TEST_F (EditorViewsScreenshot, AboutBoxWithTheProductLogo)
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

INSTANTIATE_TEST_SUITE_P (Shots, EditorViewsScreenshot, ::testing::ValuesIn (shots),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
