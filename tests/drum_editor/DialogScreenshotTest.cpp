// Pictures of the editor with each of its windows open over the factory skin: the content
// browsers, the prompts they and the settings menu open, the parameter pop-up, the pattern
// export overlay, the audio-outputs setup, the MIDI / automation summary and the about window.
// Each paints like its committed reference picture (BRUMVELT_WRITE_DRUM_EDITOR_REFERENCES=1
// rewrites them).
#include "DrumEditorTestSupport.h"
#include "support/PictureComparison.h"

#include "widgets/DefaultLookAndFeel.h"

#include <cstdlib>
#include <functional>

using namespace drum_editor_test;

namespace
{
constexpr int intSeqParameter = 273;
constexpr int sceneBrowser = 0, kitBrowser = 1, masterBusBrowser = 2, patternBrowser = 3, bassDrumBrowser = 4;
constexpr int openAction = 4, saveAction = 8;
constexpr int restoreFactoryMenuId = 500, editOutputsMenuId = 1000;

juce::File referenceFile (const juce::String& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("drum_editor").getChildFile (name + ".png");
}

// Depth-first search for a shown component by its name. A hidden child is skipped with everything
// below it, so a hit has no hidden ancestor beneath parent. With duplicate names the first in
// child order wins. The parent itself is neither tested nor checked for visibility, and null means
// nothing matched.
juce::Component* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (child->getName() == name)
            return child;
        if (auto* found = findNamed (*child, name))
            return found;
    }
    return nullptr;
}

// Declared ahead because Dialog's callback takes the fixture by reference, while the fixture's
// base class needs Dialog.
class DialogScreenshot;

struct Dialog
{
    const char* name;
    std::function<void (DialogScreenshot&)> open;
};

// GoogleTest finds this by argument-dependent lookup and prints the entry's name in its messages
// instead of the raw bytes of the struct.
void PrintTo (const Dialog& dialog, std::ostream* os) { *os << dialog.name; }

class DialogScreenshot : public DrumEditorFixture,
                         public ::testing::WithParamInterface<Dialog>
{
public:
    // A user kit to rename and delete, listed in the kit browser.
    ContentItem::Ptr userKit()
    {
        // The kit has to be saved and the user content and result list refreshed before the
        // browser opens, or there would be no item to select. Null comes back when there is no
        // user content, the save fails or the kit isn't found afterwards, so callers must check
        // it.
        auto* user = engine().getUserContent (kitBrowser);
        if (user == nullptr || ! user->saveCurrentAs ("My Kit"))
            return nullptr;
        user->refresh (true);
        auto& b = *editor().getBrowser (kitBrowser);
        b.updateResults();
        testing_support::pumpMessages (50);
        editor().browserAction (kitBrowser, openAction);
        testing_support::pumpMessages (50);
        auto item = user->findItemExactly ("My Kit");
        // The selection matters beyond the return value: the delete prompt is opened by a call
        // that takes no item.
        if (item != nullptr)
            b.resultsList.selectItem (item, true);
        return item;
    }

protected:
    void SetUp() override
    {
        // Faces cached by an earlier test could change how text is drawn, so the cache is emptied
        // before the editor exists.
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        start (true);
        // A fatal failure here makes GoogleTest skip the test body, so no picture is compared
        // without the skin's controls.
        ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the factory skin is bound";
        // ManualReadings starts zeroed and nothing here changes it, so meters and lights hold
        // still in the pictures.
        useManualReadings();
        set (intSeqParameter, 1);
        testing_support::pumpMessages (100);
    }

    void TearDown() override
    {
        // The window has to go first: lookAndFeel is a member of this class and is destroyed
        // before the base destructor runs, which would otherwise be the one to reset the window.
        // Clearing the default look then drops the last global pointer to that member.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    DefaultLookAndFeel lookAndFeel;
};

// Each name serves three times: as the test's name, the reference's file name and part of the
// actual picture's name. It must therefore be unique and use only characters GoogleTest accepts in
// test names.
const Dialog dialogs[] = {
    { "DialogKitBrowser", [] (DialogScreenshot& t) { t.editor().browserAction (kitBrowser, openAction); } },
    { "DialogPatternBrowser", [] (DialogScreenshot& t) { t.editor().browserAction (patternBrowser, openAction); } },
    { "DialogSceneBrowser", [] (DialogScreenshot& t) { t.editor().browserAction (sceneBrowser, openAction); } },
    { "DialogMasterBusBrowser", [] (DialogScreenshot& t) { t.editor().browserAction (masterBusBrowser, openAction); } },
    { "DialogBassDrumBrowser", [] (DialogScreenshot& t) { t.editor().browserAction (bassDrumBrowser, openAction); } },
    { "DialogSavePrompt", [] (DialogScreenshot& t) { t.editor().browserAction (kitBrowser, saveAction); } },
    { "DialogRenamePrompt", [] (DialogScreenshot& t)
      {
          auto item = t.userKit();
          ASSERT_NE (item, nullptr);
          t.editor().getBrowser (kitBrowser)->resultsList.renameItem (item);
      } },
    { "DialogDeletePrompt", [] (DialogScreenshot& t)
      {
          ASSERT_NE (t.userKit(), nullptr);
          t.editor().getBrowser (kitBrowser)->resultsList.confirmDelete();
      } },
    { "DialogRestorePrompt", [] (DialogScreenshot& t) { t.editor().handleSettingsMenuResult (restoreFactoryMenuId); } },
    { "DialogParameterPopup", [] (DialogScreenshot& t)
      {
          // The pop-up needs the component as well as the parameter, and findNamed sees shown
          // components only, so the knob has to be on the view that is open at start.
          auto* knob = findNamed (t.editor(), "BD Tune");
          ASSERT_NE (knob, nullptr);
          t.editor().getControlInteraction().openParameterInfo (t.parameters().getParameterByName ("BD Tune"), knob);
      } },
    { "DialogExportOverlay", [] (DialogScreenshot& t) { t.editor().showExportOverlay(); } },
    { "DialogAudioOutputsSetup", [] (DialogScreenshot& t) { t.editor().handleSettingsMenuResult (editOutputsMenuId); } },
    { "DialogSummary", [] (DialogScreenshot& t) { t.editor().showSummaryWindow(); } },
    { "DialogAbout", [] (DialogScreenshot& t) { t.editor().showAboutWindow(); } },
};

TEST_P (DialogScreenshot, PaintsLikeItsReference)
{
    const auto& dialog = GetParam();
    dialog.open (*this);
    // An ASSERT inside an entry's lambda returns from that lambda only. Without this check the
    // test would go on and compare a picture of an editor whose dialog never opened.
    if (HasFatalFailure())
        return;

    // Gives the opened window time to be laid out and filled through the message loop before it is
    // painted.
    testing_support::pumpMessages (150);
    auto& e = editor();
    testing_support::expectLikeReference (testing_support::renderComponent (e), referenceFile (dialog.name),
                                          std::getenv ("BRUMVELT_WRITE_DRUM_EDITOR_REFERENCES") != nullptr,
                                          juce::String ("DrumEditor") + dialog.name + ".actual.png");
}

INSTANTIATE_TEST_SUITE_P (Dialogs, DialogScreenshot, ::testing::ValuesIn (dialogs),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
