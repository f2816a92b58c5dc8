#include <gtest/gtest.h>

#include "BrowserPanesTestSupport.h"
#include "browser/ContentBrowser.h"
#include "browser/FileNameCheck.h"
#include "browser/PatternAllocationComp.h"
#include "browser/SceneBrowser.h"
#include "content/DirectoryContent.h"
#include "frame/PluginAudioProcessor.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"
#include "support/InPlaceWrite.h"
#include "support/ReaderPark.h"
#include "support/TestHelpers.h"
#include "widgets/ControlTestSupport.h"

#include <atomic>
#include <thread>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using browser_panes_test::findChip;
using controls_test::PeerWindow;

namespace
{
bool pumpUntil (const std::function<bool()>& condition, int guardMs = 20000)
{
    for (int waited = 0; waited < guardMs; waited += 5)
    {
        if (condition())
            return true;

        testing_support::pumpMessages (5);
    }

    return condition();
}

juce::StringArray namesOf (const juce::Array<ContentItem::Ptr>& items)
{
    juce::StringArray names;
    for (const auto& i : items)
        names.add (i->name);
    return names;
}

// A real instance (engine, content sources in a temporary data folder) with an editor frame.
struct EngineFixture : ::testing::Test
{
    testing_support::TempFolder tmp;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<BasePluginEditor> editor;

    EngineFixture()
    {
        PluginFolders::Roots roots;
        roots.commonApplicationData = tmp / "common";
        roots.userApplicationData = tmp / "user";
        roots.temporary = tmp / "temp";
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots);
        editor = std::make_unique<BasePluginEditor> (engine());
        editor->setSize (1200, 720);
    }

    ~EngineFixture() override
    {
        editor.reset();
        processor.reset();
        testing_support::pumpMessages (10);
    }

    Brumvelt& engine() { return processor->getEngine(); }
    ParameterManager& parameters() { return engine().getParameterManager(); }
    void set (const char* name, const juce::String& text) { parameters().setText (parameters().getIndexOf (name), text); }
    juce::String get (const char* name) { return parameters().getText (parameters().getIndexOf (name)); }

    // Puts the browser into the editor the way the editor shows one of its browsers.
    void place (ContentBrowser& browser)
    {
        editor->addChildComponent (browser);
        browser.setBounds (0, 0, 1100, 680);
    }

    static void open (ContentBrowser& browser)
    {
        browser.setVisible (true);
        browser.modalKeys = true;
        browser.prepareOpened();
    }

    static juce::Point<float> centreOf (juce::Component& top, juce::Component& c)
    {
        return top.getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    }
};

struct Probe : ContentBrowser
{
    using ContentBrowser::ContentBrowser;

    // Runs on the operation thread: waits (guarded) until the message thread has served a
    // request and has shown progress, which it cannot while the work holds its lock.
    void importLegacyBank (const juce::File&) override
    {
        juce::MessageManager::callAsync ([this] { watchProgress(); });

        for (int i = 0; i < 2000 && ! barMoved.load(); ++i)
            juce::Thread::sleep (5);

        sawLiveGui = barMoved.load();
    }

    void watchProgress()
    {
        if (progressAlert != nullptr && progressAlert->getProgressBar().getProgress() > 0.0f)
        {
            barMoved = true;
            return;
        }

        juce::MessageManager::callAsync ([this] { watchProgress(); });
    }

    std::atomic<bool> barMoved { false }, sawLiveGui { false };
};
} // namespace

//==============================================================================
TEST (BrowserOperationsRules, SaveProposalAndDropExtensions)
{
    const std::pair<const char*, const char*> proposals[] = {
        { "*My Kit", "My Kit" }, { "Pattern 1*", "Pattern 1" }, { "Groove *", "Groove" },
        { "*Both*", "Both" },    { "Plain", "Plain" },          { "", "" },
    };

    for (const auto& [given, expected] : proposals)
        EXPECT_EQ (ContentBrowser::makeSaveProposal (given), juce::String (expected)) << given;

    struct Row { const char* file; const char* extensions; bool accepted; };
    const Row rows[] = {
        { "/d/a.bv2dmk", ";.bv2dmk", true },    { "/d/noext", ";.bv2dmk", false },   { "/d/noext", "", false },
        { "/d/a.BV2DMK", ".bv2dmk", true },     { "/d/a.txt", ".bv2dmk", false },    { "/d/a.bvptrb", ".bvptrb;.bv2seq", true },
        { "/d/a.", ";.bv2dmk", false },         { "/d/a.bv2seq", "bv2seq", true },
    };

    for (const auto& r : rows)
        EXPECT_EQ (ContentBrowser::hasOneOfExtensions (juce::File (r.file), r.extensions), r.accepted) << r.file << " " << r.extensions;
}

TEST_F (EngineFixture, StateRestoreClampsWidthsAndOnlyTakesItsOwnName)
{
    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    ASSERT_EQ (browser.name, "Drum Kit Presets");

    struct Row { juce::var left, right; int leftAfter, rightAfter; };
    const Row rows[] = {
        { 120, 400, 150, 300 }, { 250, 170, 250, 170 }, { juce::var(), juce::var(), 250, 170 }, { 300, 150, 300, 150 },
    };

    for (const auto& r : rows)
    {
        juce::ValueTree tree ("ContentBrowser");
        tree.setProperty ("name", browser.name, nullptr);
        if (! r.left.isVoid())
            tree.setProperty ("leftPane", r.left, nullptr);
        if (! r.right.isVoid())
            tree.setProperty ("rightPane", r.right, nullptr);

        browser.restoreState (tree);
        EXPECT_EQ (browser.leftPaneWidth, r.leftAfter);
        EXPECT_EQ (browser.rightPaneWidth, r.rightAfter);
    }

    // A full round trip, then trees that are not this browser's.
    browser.searchInput.setText ("Kick", true);
    browser.pinnedButton.setToggleState (true, juce::dontSendNotification);
    browser.itemInfo.authorHeader.arrow.setToggleState (false, juce::sendNotificationSync);
    const auto saved = browser.saveState();
    EXPECT_EQ (saved.getProperty ("search").toString(), "Kick");
    EXPECT_TRUE ((bool) saved.getProperty ("pinned"));
    EXPECT_FALSE (saved.hasProperty ("favorite"));
    EXPECT_TRUE (saved.getChildWithName ("SourcesManager").isValid());
    EXPECT_TRUE (saved.getChildWithName ("FiltersEditor").isValid());

    auto foreign = saved.createCopy();
    foreign.setProperty ("name", "Scene Presets", nullptr);
    foreign.setProperty ("leftPane", 160, nullptr);
    browser.restoreState (foreign);
    EXPECT_EQ (browser.leftPaneWidth, 300);

    juce::ValueTree bare ("ContentBrowser");
    bare.setProperty ("name", browser.name, nullptr);
    browser.restoreState (bare);
    EXPECT_TRUE (browser.searchInput.getText().isEmpty());
    EXPECT_FALSE (browser.pinnedButton.getToggleState());
    EXPECT_TRUE (browser.itemInfo.authorHeader.isExpanded());
    EXPECT_TRUE (browser.contentPanel.sourcesHeader.isExpanded());

    browser.restoreState (saved);
    EXPECT_EQ (browser.searchInput.getText(), "Kick");
    EXPECT_TRUE (browser.pinnedButton.getToggleState());
    EXPECT_FALSE (browser.itemInfo.authorHeader.isExpanded());
}

TEST_F (EngineFixture, LayoutHandlesAndKeys)
{
    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    browser.setVisible (true);
    browser.resultsList.clearSelection();
    browser.resized();

    // No current item: the right pane and its handle are hidden, the bar ends with the list.
    EXPECT_FALSE (browser.itemInfo.isVisible());
    EXPECT_FALSE (browser.rightResizer.isVisible());
    const auto area = browser.getContentArea();
    EXPECT_EQ (browser.contentPanel.getBounds(), juce::Rectangle<int> (area.getX(), area.getY(), 200, area.getHeight() - 35));
    EXPECT_EQ (browser.leftResizer.getX(), area.getX() + 200);
    EXPECT_EQ (browser.resultsList.getX(), area.getX() + 212);
    EXPECT_EQ (browser.resultsList.getRight(), area.getRight());
    EXPECT_EQ (browser.okButton.getRight(), browser.resultsList.getRight());
    EXPECT_EQ (browser.searchInput.getBounds(), juce::Rectangle<int> (browser.resultsList.getX(), browser.resultsList.getBottom() + 10, 300, 25));
    EXPECT_EQ (browser.pinnedButton.getX(), browser.searchInput.getRight() + 10);
    EXPECT_EQ (browser.cancelButton.getRight() + 10, browser.okButton.getX());

    // A current item opens the right pane.
    auto* user = engine().getUserContent (1);
    ASSERT_TRUE (user->saveCurrentAs ("Layout Kit"));
    user->refresh (true);
    browser.updateResults();
    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("Layout Kit"), true));
    EXPECT_TRUE (browser.itemInfo.isVisible());
    EXPECT_EQ (browser.itemInfo.getWidth(), 200);
    EXPECT_EQ (browser.itemInfo.getRight(), area.getRight());
    EXPECT_EQ (browser.rightResizer.getRight(), browser.itemInfo.getX());
    EXPECT_EQ (browser.okButton.getRight(), area.getRight());

    // Handles stop at the limits.
    struct Drag { ContentBrowser::Resizer* handle; int delta; int* width; int expected; };
    const Drag drags[] = {
        { &browser.leftResizer, -100, &browser.leftPaneWidth, 150 }, { &browser.leftResizer, 500, &browser.leftPaneWidth, 300 },
        { &browser.leftResizer, 30, &browser.leftPaneWidth, 230 },   { &browser.rightResizer, 100, &browser.rightPaneWidth, 150 },
        { &browser.rightResizer, -500, &browser.rightPaneWidth, 300 },
    };

    for (const auto& d : drags)
    {
        d.handle->startWidth = 200;
        d.handle->dragBy (d.delta);
        EXPECT_EQ (*d.width, d.expected) << d.delta;
    }

    EXPECT_EQ (browser.itemInfo.getWidth(), 300);

    // Tab goes between the list and the search field; an edited description keeps the focus.
    ContentBrowser::FocusTraverser traverser (browser);
    EXPECT_EQ (traverser.getNextComponent (&browser.resultsList), &browser.searchInput);
    EXPECT_EQ (traverser.getNextComponent (&browser.searchInput), &browser.resultsList);
    EXPECT_EQ (traverser.getPreviousComponent (&browser.okButton), &browser.resultsList);
    EXPECT_EQ (traverser.getDefaultComponent (&browser), &browser.resultsList);
    browser.itemInfo.descriptionHeader.clickEdit();
    EXPECT_EQ (traverser.getNextComponent (&browser.resultsList), &browser.itemInfo.descriptionEditor);
    EXPECT_EQ (traverser.getDefaultComponent (&browser.itemInfo), &browser.itemInfo.descriptionEditor);
    EXPECT_FALSE (browser.resultsList.isEnabled());
    EXPECT_FALSE (browser.okButton.isEnabled());
    browser.itemInfo.descriptionHeader.clickCancel();
    EXPECT_TRUE (browser.resultsList.isEnabled());

    // Escape and Return act only for a browser the editor opened modally.
    struct Key { bool modal; int key; bool handled; };
    for (const auto& k : { Key { false, juce::KeyPress::escapeKey, false }, Key { false, juce::KeyPress::returnKey, false },
                           Key { true, juce::KeyPress::escapeKey, true }, Key { true, juce::KeyPress::returnKey, true },
                           Key { true, 'a', false } })
    {
        browser.modalKeys = k.modal;
        EXPECT_EQ (browser.keyPressed (juce::KeyPress (k.key)), k.handled);
    }
}

//==============================================================================
TEST_F (EngineFixture, KitBrowserLoadsSavesImportsAndDeletes)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto* user = engine().getUserContent (1);
    auto* factory = engine().getFactoryContent (1);
    ASSERT_NE (user, nullptr);
    ASSERT_NE (factory, nullptr);

    set ("BD Tune", "20");
    ASSERT_TRUE (user->saveCurrentAs ("Alpha Kit"));
    set ("BD Tune", "80");
    ASSERT_TRUE (user->saveCurrentAs ("Beta Kit"));
    ASSERT_TRUE (user->setItemTags ("Beta Kit", { "Punchy" }));
    user->refresh (true);

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    ASSERT_TRUE (window.isReady());

    // The kit from before the browser opened.
    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("Alpha Kit"), true));
    EXPECT_EQ (get ("BD Tune"), "20");
    open (browser);
    testing_support::pumpMessages (50);

    // The handle follows the mouse and stops at its limit.
    const auto grip = centreOf (*editor, browser.leftResizer);
    window.touch (grip, { grip.translated (20.0f, 0.0f), grip.translated (40.0f, 0.0f) });
    EXPECT_EQ (browser.leftPaneWidth, 240);
    const auto moved = centreOf (*editor, browser.leftResizer);
    window.touch (moved, { moved.translated (200.0f, 0.0f) });
    EXPECT_EQ (browser.leftPaneWidth, 300);

    // Search, choose a tag, click the item.
    browser.searchInput.setText ("kit", true);
    testing_support::pumpMessages (30);
    EXPECT_TRUE (namesOf (browser.resultsList.results).contains ("Beta Kit"));
    auto* chip = findChip (browser.filtersEditor.panel, "Punchy");
    ASSERT_NE (chip, nullptr);
    window.click (centreOf (*editor, *chip));
    testing_support::pumpMessages (30);
    EXPECT_EQ (namesOf (browser.resultsList.results), juce::StringArray ({ "Beta Kit" }));

    auto clickItem = [&] (const juce::String& itemName)
    {
        auto item = user->findItem (itemName);
        auto* row = browser.resultsList.findRow (item.get());
        ASSERT_NE (row, nullptr) << itemName;
        window.click (editor->getLocalPoint (row, juce::Point<float> (30.0f, 10.0f)));
        testing_support::pumpMessages (30);
    };

    clickItem ("Beta Kit");
    EXPECT_EQ (get ("BD Tune"), "80");

    // Cancel goes back to the kit from before.
    window.click (centreOf (*editor, browser.cancelButton));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (get ("BD Tune"), "20");

    // OK keeps the new one.
    open (browser);
    clickItem ("Beta Kit");
    window.click (centreOf (*editor, browser.okButton));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (get ("BD Tune"), "80");

    // Save under a new name, then overwrite it; each time the saved item is selected.
    open (browser);
    chip->leftClick();   // the tag filter off again
    browser.searchInput.setText ({}, true);
    testing_support::pumpMessages (30);

    auto answerSave = [&] (const juce::String& typed)
    {
        ASSERT_NE (browser.saveDialog, nullptr);
        browser.saveDialog->getEditor().setText (typed, true);
        testing_support::pumpMessages (20);
        browser.saveDialog->getButtonFor (K48::AlertWindow::okId)->triggerClick();
        testing_support::pumpMessages (30);
    };

    set ("BD Tune", "33");
    browser.showSaveDialog ("*My Kit");
    ASSERT_NE (browser.saveDialog, nullptr);
    EXPECT_EQ (browser.saveDialog->getText(), "My Kit");
    EXPECT_EQ (browser.saveDialog->getTitle(), "Save drum kit preset");
    answerSave ("My Kit");
    const auto saved = browser.userFolder.getChildFile ("My Kit.bv2dmk");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (pumpUntil ([&] { return browser.resultsList.current != nullptr && browser.resultsList.current->name == "My Kit"; }));

    const auto before = saved.loadFileAsString();
    set ("BD Tune", "44");
    browser.showSaveDialog ("My Kit");
    answerSave ("My Kit");
    ASSERT_NE (browser.overwriteAlert, nullptr);
    EXPECT_EQ (browser.overwriteAlert->getMessageText(), "'My Kit'  already exists.\nDo you want to overwrite it?");
    browser.overwriteAlert->getButtonFor (K48::AlertWindow::cancelId)->triggerClick();
    testing_support::pumpMessages (30);
    ASSERT_NE (browser.saveDialog, nullptr);   // Cancel asks for another name
    EXPECT_EQ (browser.saveDialog->getText(), "My Kit");
    answerSave ("My Kit");
    ASSERT_NE (browser.overwriteAlert, nullptr);
    browser.overwriteAlert->getButtonFor (K48::AlertWindow::okId)->triggerClick();
    testing_support::pumpMessages (30);
    EXPECT_NE (saved.loadFileAsString(), before);
    EXPECT_TRUE (pumpUntil ([&] { return browser.resultsList.current != nullptr && browser.resultsList.current->name == "My Kit"; }));

    // A kit the user made read-only is not saved over, and the dialog says why.
    const auto readOnlyText = saved.loadFileAsString();
    ASSERT_EQ (::chmod (saved.getFullPathName().toRawUTF8(), 0444), 0);
    set ("BD Tune", "55");
    browser.showSaveDialog ("My Kit");
    answerSave ("My Kit");
    ASSERT_NE (browser.overwriteAlert, nullptr);
    browser.overwriteAlert->getButtonFor (K48::AlertWindow::okId)->triggerClick();
    testing_support::pumpMessages (30);
    ASSERT_NE (browser.saveDialog, nullptr);
    EXPECT_EQ (browser.saveDialog->getText(), "My Kit");
    EXPECT_TRUE (browser.saveDialog->getHint().isVisible());
    EXPECT_EQ (browser.saveDialog->getHint().getText(), "Could not save: The file is read-only.");
    EXPECT_EQ (saved.loadFileAsString(), readOnlyText);
    browser.saveDialog->getButtonFor (K48::AlertWindow::cancelId)->triggerClick();
    testing_support::pumpMessages (30);
    ASSERT_EQ (::chmod (saved.getFullPathName().toRawUTF8(), 0644), 0);

    // A name the check refuses is explained in the dialog, which stays open with the name;
    // nothing is written, whatever the dialog let through.
    const int filesBefore = browser.userFolder.getNumberOfChildFiles (juce::File::findFiles);
    for (const juce::String refused : { "../x", "..x", "a..b" })
    {
        SCOPED_TRACE (refused);
        browser.showSaveDialog ("x");
        answerSave (refused);
        ASSERT_NE (browser.saveDialog, nullptr);
        EXPECT_EQ (browser.saveDialog->getText(), refused);
        EXPECT_TRUE (browser.saveDialog->getHint().isVisible());
        EXPECT_EQ (browser.saveDialog->getHint().getText(), FileNameCheck::describe (FileNameCheck::check (refused)));
        EXPECT_FALSE (browser.saveDialog->getButtonFor (K48::AlertWindow::okId)->isEnabled());
        browser.saveDialog->getButtonFor (K48::AlertWindow::cancelId)->triggerClick();
        testing_support::pumpMessages (30);
        EXPECT_EQ (browser.saveDialog, nullptr);
    }
    EXPECT_FALSE (browser.userFolder.getParentDirectory().getChildFile ("x.bv2dmk").exists());
    EXPECT_EQ (browser.userFolder.getNumberOfChildFiles (juce::File::findFiles), filesBefore);

    // Drop three kits, one unrelated file and one without an extension.
    const auto drop = tmp / "drop";
    drop.createDirectory();
    juce::StringArray paths;
    for (auto* n : { "Drop One", "Drop Two", "Drop Three" })
    {
        ASSERT_TRUE (saved.copyFileTo (drop.getChildFile (juce::String (n) + ".bv2dmk")));
        paths.add (drop.getChildFile (juce::String (n) + ".bv2dmk").getFullPathName());
    }
    drop.getChildFile ("notes.txt").replaceWithText ("not a kit");
    ASSERT_TRUE (saved.copyFileTo (drop.getChildFile ("noext")));
    drop.getChildFile ("Folder.bv2dmk").createDirectory();
    paths.add (drop.getChildFile ("notes.txt").getFullPathName());
    paths.add (drop.getChildFile ("noext").getFullPathName());
    paths.add (drop.getChildFile ("Folder.bv2dmk").getFullPathName());

    // Over the size cap (a sparse file), and the browser's own drag-out copy.
    {
        juce::FileOutputStream huge (drop.getChildFile ("Huge.bv2dmk"));
        ASSERT_TRUE (huge.openedOk());
        huge.setPosition (ContentBrowser::maxDropFileSize + 1);
        huge.writeByte (0);
    }
    const auto dragOut = engine().getInstanceTempFolder().getChildFile ("Dragged.bv2dmk");
    dragOut.getParentDirectory().createDirectory();
    ASSERT_TRUE (saved.copyFileTo (dragOut));
    paths.add (drop.getChildFile ("Huge.bv2dmk").getFullPathName());
    paths.add (dragOut.getFullPathName());

    EXPECT_TRUE (browser.resultsList.isInterestedInFileDrag (paths));
    EXPECT_FALSE (browser.resultsList.isInterestedInFileDrag ({ paths[3], paths[4], paths[5], paths[6], paths[7] }));

    browser.resultsList.filesDropped (paths, 10, 10);
    ASSERT_NE (browser.progressAlert, nullptr);
    EXPECT_EQ (browser.progressAlert->getTitle(), "Import in Progress");
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
    EXPECT_EQ (browser.importedCount.load(), 3);
    const juce::StringArray dropped ({ "Drop One", "Drop Three", "Drop Two" });
    auto selected = namesOf (browser.resultsList.selected);
    selected.sort (true);
    EXPECT_EQ (selected, dropped);
    EXPECT_EQ (browser.userFolder.getNumberOfChildFiles (juce::File::findFiles), filesBefore + 3);
    EXPECT_FALSE (browser.userFolder.getChildFile ("noext.bv2dmk").exists());

    // Delete removes them.
    browser.resultsList.onDeleteConfirmed();
    ASSERT_NE (browser.progressAlert, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
    for (auto* n : { "Drop One", "Drop Two", "Drop Three" })
        EXPECT_FALSE (browser.userFolder.getChildFile (juce::String (n) + ".bv2dmk").exists()) << n;
    EXPECT_EQ (browser.userFolder.getNumberOfChildFiles (juce::File::findFiles), filesBefore);

    browser.setVisible (false);
}

TEST_F (EngineFixture, ImportWorkLeavesTheGuiLive)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    Probe browser (*editor, 1, "drum kit", "preset", "presets");
    browser.extraImportExtensions = ".probe";
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    open (browser);

    const auto file = tmp / "bank.probe";
    file.replaceWithText ("x");
    ASSERT_TRUE (browser.importFiles ({ file.getFullPathName() }));
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
    EXPECT_TRUE (browser.sawLiveGui.load());
    browser.setVisible (false);
}

TEST_F (EngineFixture, LegacyBanksImportTwiceAndRemove)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    SequencerBrowser browser (*editor);
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    open (browser);
    ASSERT_TRUE (browser.legacyFolder.getFullPathName().endsWith ("Legacy"));
    const int sourcesBefore = browser.sourcesManager.sources.size();

    const auto bank = tmp / "Old.bvptrb";
    bank.replaceWithText (R"(<Bank><Pattern name="Kick"><BD>o...o...</BD></Pattern><Pattern/></Bank>)");

    const juce::StringArray expectedFiles[] = { { "Old.bvptrb" }, { "Old (2).bvptrb", "Old.bvptrb" } };

    for (const auto& files : expectedFiles)
    {
        ASSERT_TRUE (browser.isInterestedInFiles ({ bank.getFullPathName() }));
        ASSERT_TRUE (browser.importFiles ({ bank.getFullPathName() }));
        ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr && browser.messageBox != nullptr; }));
        EXPECT_EQ (browser.messageBox->getMessageText(), "Bank has been imported as new content source.");
        EXPECT_EQ (browser.messageBox->getTitle(), "Import - Legacy Bank of Patterns");
        EXPECT_EQ (browser.importedCount.load(), 0);
        browser.messageBox->getButtonFor (K48::AlertWindow::okId)->triggerClick();
        testing_support::pumpMessages (30);

        juce::StringArray found;
        for (const auto& f : browser.legacyFolder.findChildFiles (juce::File::findFiles, false))
            found.add (f.getFileName());
        found.sort (true);
        EXPECT_EQ (found, files);
    }

    ASSERT_EQ (browser.sourcesManager.sources.size(), sourcesBefore + 2);
    EXPECT_EQ (browser.sourcesManager.rows.size(), sourcesBefore + 2);
    auto* second = browser.sourcesManager.sources.getLast();
    EXPECT_EQ (second->name, "Old (2) v1.6");
    EXPECT_TRUE (second->findItem ("Kick") != nullptr);

    // The bank's item shows the bank's explanatory text.
    browser.updateResults();
    ASSERT_TRUE (browser.resultsList.selectItem (second->findItem ("Kick"), true));
    EXPECT_TRUE (browser.itemInfo.descriptionEditor.getText().startsWith ("Pattern from imported legacy version's bank."));

    const auto menu = browser.sourcesManager.createSourceMenu (second);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_EQ (texts, juce::StringArray ({ "Reload", "Remove" }));

    browser.sourcesManager.menuSource = second;
    browser.sourcesManager.sourceMenuResult (2);
    testing_support::pumpMessages (30);
    EXPECT_FALSE (browser.legacyFolder.getChildFile ("Old (2).bvptrb").exists());
    EXPECT_TRUE (browser.legacyFolder.getChildFile ("Old.bvptrb").exists());
    EXPECT_EQ (browser.sourcesManager.sources.size(), sourcesBefore + 1);
    EXPECT_FALSE (browser.itemInfo.selection.hasCurrent() && browser.itemInfo.selection.current.source == second);
    EXPECT_TRUE (bank.existsAsFile());
    browser.setVisible (false);
}

TEST_F (EngineFixture, PatternCancelRestoresTheSlot)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    const int slot = engine().getSelectedPatternIndex();
    ASSERT_GE (slot, 0);
    auto stepsOfSlot = [&] { return engine().getPatternBank().pattern (slot).track (0).toStepText (8); };

    auto* user = engine().getUserContent (3);
    Pattern saved;
    saved.track (0).parseSteps ("o...o...");
    engine().loadPatternIntoCurrentSlot (saved);
    ASSERT_TRUE (user->saveCurrentAs ("Four"));
    user->refresh (true);

    Pattern edited;
    edited.track (0).parseSteps ("oooooooo");
    engine().loadPatternIntoCurrentSlot (edited);
    const auto unsaved = stepsOfSlot();

    SequencerBrowser browser (*editor);
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });

    open (browser);
    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("Four"), true));
    EXPECT_NE (stepsOfSlot(), unsaved);
    browser.close (false);
    EXPECT_EQ (stepsOfSlot(), unsaved);

    open (browser);
    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("Four"), true));
    const auto loaded = stepsOfSlot();
    browser.close (true);
    EXPECT_EQ (stepsOfSlot(), loaded);
}

TEST_F (EngineFixture, SceneWithIntSeqShowsItsPatterns)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto* user = engine().getUserContent (0);

    {
        const juce::ScopedLock sl (engine().getPatternBankLock());
        engine().getPatternBank().pattern (0).track (0).parseSteps ("o...");
        engine().getPatternBank().pattern (0).name = "First";
        engine().getPatternBank().pattern (47).track (1).parseSteps ("..o.");
        engine().getPatternBank().pattern (47).name = "Last";
    }

    set ("Int Seq", "on");
    ASSERT_TRUE (user->saveCurrentAs ("With Patterns"));
    set ("Int Seq", "off");
    ASSERT_TRUE (user->saveCurrentAs ("Without"));
    user->refresh (true);

    SceneBrowser browser (*editor);
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    open (browser);

    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("With Patterns"), true));
    auto* extra = dynamic_cast<PatternAllocationComp*> (browser.itemInfo.extraComponent.get());
    ASSERT_NE (extra, nullptr);
    EXPECT_TRUE (browser.itemInfo.extraHeader.isVisible());
    EXPECT_EQ (browser.itemInfo.extraHeader.title.getText(), "Patterns");
    ASSERT_EQ (extra->items.size(), 2);
    EXPECT_EQ (extra->items[0]->slotLabel.getText(), "A01");
    EXPECT_EQ (extra->items[0]->nameLabel.getText(), "First");
    EXPECT_EQ (extra->items[1]->slotLabel.getText(), "D12");
    EXPECT_EQ (extra->getWidth(), browser.itemInfo.tagsHeader.getWidth());

    ASSERT_TRUE (browser.resultsList.selectItem (user->findItem ("Without"), true));
    EXPECT_EQ (browser.itemInfo.extraComponent, nullptr);
    EXPECT_FALSE (browser.itemInfo.extraHeader.isVisible());
    browser.setVisible (false);
}

TEST_F (EngineFixture, RewriteLoadsAndSavesEveryItemAndPutsTheStateBack)
{
    auto* user = engine().getUserContent (1);
    set ("BD Tune", "21");
    ASSERT_TRUE (user->saveCurrentAs ("R One"));
    set ("BD Tune", "62");
    ASSERT_TRUE (user->saveCurrentAs ("R Two"));
    user->refresh (true);
    set ("BD Tune", "47");

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);

    std::atomic<bool> beganOffMessageThread { false };
    int ends = 0;
    browser.onBulkLoadBegin = [&] (ContentBrowser&) { beganOffMessageThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread(); };
    browser.onBulkLoadEnd = [&] (ContentBrowser&) { ++ends; };

    const auto fileOne = browser.userFolder.getChildFile ("R One.bv2dmk");
    fileOne.replaceWithText (fileOne.loadFileAsString().replace ("value=\"21\"", "value=\"21\"  "));
    const auto before = fileOne.loadFileAsString();

    browser.rewriteSource (user);
    ASSERT_NE (browser.progressAlert, nullptr);
    EXPECT_EQ (browser.progressAlert->getTitle(), "Rewrite in Progress");
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));

    EXPECT_TRUE (beganOffMessageThread.load());
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (browser.rewriteTarget, nullptr);
    EXPECT_EQ (get ("BD Tune"), "47");
    EXPECT_NE (fileOne.loadFileAsString(), before);   // written again from the loaded state

    // Each item still holds its own sound.
    ASSERT_TRUE (user->loadItem (*user->findItem ("R Two")));
    EXPECT_EQ (get ("BD Tune"), "62");
    ASSERT_TRUE (user->loadItem (*user->findItem ("R One")));
    EXPECT_EQ (get ("BD Tune"), "21");
}

// An item file that does not read is left as it is by a rewrite: the state from before is never
// written over it, and the items around it are written as usual.
TEST_F (EngineFixture, RewriteLeavesAnItemThatDoesNotReadAsItIs)
{
    auto* user = engine().getUserContent (1);
    set ("BD Tune", "21");
    ASSERT_TRUE (user->saveCurrentAs ("A Kit"));
    ASSERT_TRUE (user->saveCurrentAs ("B Kit"));
    ASSERT_TRUE (user->saveCurrentAs ("C Kit"));

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    const auto broken = browser.userFolder.getChildFile ("B Kit.bv2dmk");
    ASSERT_TRUE (broken.replaceWithText ("<Preset name=\"B Kit\"><Parameters>cut off"));
    user->refresh (true);
    set ("BD Tune", "47");

    browser.rewriteSource (user);
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));

    EXPECT_EQ (broken.loadFileAsString(), "<Preset name=\"B Kit\"><Parameters>cut off");
    EXPECT_EQ (get ("BD Tune"), "47");

    for (const char* name : { "A Kit", "C Kit" })
    {
        ASSERT_TRUE (user->loadItem (*user->findItem (name)));
        EXPECT_EQ (get ("BD Tune"), "21") << name;
    }
}

namespace
{
// Another program that writes one file in place as a rewrite reads it (on the rewrite's thread,
// just after the read): the same inode and size, one value changed, and the modification time
// given back as a write within the same second leaves it where times are whole seconds.
struct InPlaceWriter
{
    static InPlaceWriter& get()
    {
        static InPlaceWriter writer;
        return writer;
    }

    static void observe (const juce::File& file)
    {
        auto& w = get();

        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || file != w.file || ! w.armed.exchange (false))
            return;

        w.wrote = testing_support::replaceInPlaceKeepingTheStamp (file, w.from, w.to);
    }

    juce::File file;
    std::string from, to;
    std::atomic<bool> armed { false }, wrote { false };
};
} // namespace

// A rewrite leaves an item another program wrote in place while the rewrite ran, even when the
// file's stamp stayed as it was, and says so when it ends; the items around it are rewritten.
TEST_F (EngineFixture, RewriteKeepsAnItemAnotherProgramWroteInPlaceAndSaysSo)
{
    auto* user = engine().getUserContent (1);
    set ("BD Tune", "21");

    for (const char* name : { "A Kit", "B Kit", "C Kit" })
        ASSERT_TRUE (user->saveCurrentAs (name));

    user->refresh (true);
    set ("BD Tune", "47");

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    const auto written = browser.userFolder.getChildFile ("B Kit.bv2dmk");

    auto& writer = InPlaceWriter::get();
    writer.file = written;
    writer.from = "value=\"21\"";
    writer.to = "value=\"63\"";
    writer.wrote = false;
    writer.armed = true;
    BoundedXml::setReadObserver (&InPlaceWriter::observe);

    browser.rewriteSource (user);
    ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
    BoundedXml::setReadObserver (nullptr);
    writer.armed = false;

    ASSERT_TRUE (writer.wrote.load()) << "the other program wrote while the rewrite ran";
    ASSERT_NE (browser.messageAlert, nullptr);
    EXPECT_EQ (browser.messageAlert->getMessageText(),
               "One preset was left as it is: another save or program changed its file while the rewrite ran.");
    browser.messageAlert.reset();
    EXPECT_EQ (get ("BD Tune"), "47");

    for (auto [name, tune] : { std::pair { "A Kit", "21" }, { "B Kit", "63" }, { "C Kit", "21" } })
    {
        ASSERT_TRUE (user->loadItem (*user->findItem (name)));
        EXPECT_EQ (get ("BD Tune"), tune) << name;
    }
}

// Each item of a rewrite is one step of the instance's preset work: a host that restores another
// state and saves its own, each every 2 ms on threads of its own, never gets between an item's
// load, its capture and the state put back. Every file ends as a rewrite with the host idle
// leaves it, and every save holds either the session or what the host restored, never an item.
TEST_F (EngineFixture, HostRestoresAndSavesNeverLandInsideARewriteItem)
{
    auto* user = engine().getUserContent (0);
    const auto tuneOf = [] (const juce::MemoryBlock& chunk)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        auto* state = xml != nullptr ? xml->getChildByName ("ParametersState") : nullptr;
        auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
        auto* values = preset != nullptr ? preset->getChildByName ("Parameters") : nullptr;

        if (values != nullptr)
            for (auto* v : values->getChildIterator())
                if (v->getStringAttribute ("name") == "BD Tune")
                    return v->getStringAttribute ("value");

        return juce::String();
    };

    // Forty scenes, each with a tune of its own (20 to 59), none of them the session's or the host's.
    std::vector<juce::File> files;

    for (int i = 0; i < 40; ++i)
    {
        set ("BD Tune", juce::String (20 + i));
        const auto name = "Scene " + juce::String (i).paddedLeft ('0', 2);
        ASSERT_TRUE (user->saveCurrentAs (name));
        files.push_back (dynamic_cast<DirectoryContent&> (*user).getItemFile (name));
    }

    user->refresh (true);
    std::vector<juce::MemoryBlock> written (files.size());

    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE (files[i].loadFileAsData (written[i]));

    set ("BD Tune", "88");
    juce::MemoryBlock hostState;
    processor->getStateInformation (hostState);
    set ("BD Tune", "74");

    const auto rewrite = [&]
    {
        ContentBrowser browser (*editor, 0, "scene", "preset", "presets");
        place (browser);
        browser.rewriteSource (user);
        ASSERT_NE (browser.progressAlert, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
    };

    // With the host idle.
    rewrite();
    const auto session = get ("BD Tune");
    ASSERT_EQ (session, "74");
    std::vector<juce::MemoryBlock> idle (files.size());

    for (size_t i = 0; i < files.size(); ++i)
    {
        ASSERT_TRUE (files[i].loadFileAsData (idle[i]));
        ASSERT_TRUE (files[i].replaceWithData (written[i].getData(), written[i].getSize()));
    }

    // With the host at work.
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::vector<juce::String> savedTunes;

    std::thread restorer ([&]
    {
        while (! stop.load())
        {
            processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
            ++restores;
            juce::Thread::sleep (2);
        }
    });

    std::thread saver ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);
            savedTunes.push_back (tuneOf (chunk));
            juce::Thread::sleep (2);
        }
    });

    rewrite();
    stop = true;
    restorer.join();
    saver.join();
    EXPECT_GT (restores.load(), 0);
    EXPECT_FALSE (savedTunes.empty());

    for (size_t i = 0; i < files.size(); ++i)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (files[i].loadFileAsData (now));
        EXPECT_TRUE (now == idle[i]) << files[i].getFileName() << " took something of the host's";
    }

    for (const auto& t : savedTunes)
        EXPECT_TRUE (t == session || t == "88") << "a save holds an item's tune " << t;
}

// The user's scenes U001 (BD Tune 21), U002 (22) and U003 (40); a host state made with U001
// loaded and edited ("*U001", 55); then U003 loaded and edited ("*U003", 97), as the session is.
// A host's restore runs on a thread of its own at the moment a case asks for, inside the read of
// the file named by the case (the reader is held there until the restore has run) or at once.
struct SessionBesideHost : EngineFixture
{
    SessionBesideHost() { BoundedXml::setReadObserver (&ReaderPark::observe); }

    ~SessionBesideHost() override
    {
        BoundedXml::setReadObserver (nullptr);
        ReaderPark::get().armed = false;
    }

    ContentSource& scenes() { return *engine().getUserContent (0); }

    void loadEdited (const char* scene, const char* tune)
    {
        ASSERT_TRUE (scenes().loadItem (*scenes().findItem (scene)));
        set ("BD Tune", tune);
        ASSERT_TRUE (pumpUntil ([&] { return engine().getPresetName (0) == "*" + juce::String (scene); }));
    }

    void setUpSession()
    {
        for (auto [name, tune] : { std::pair { "U001", "21" }, { "U002", "22" }, { "U003", "40" } })
        {
            set ("BD Tune", tune);
            ASSERT_TRUE (scenes().saveCurrentAs (name));
        }

        scenes().refresh (true);
        loadEdited ("U001", "55");
        processor->getStateInformation (hostState);
        loadEdited ("U003", "97");
    }

    // The session as each case begins: U003 loaded and edited again, a scene browser beside it.
    std::unique_ptr<ContentBrowser> resumeSession()
    {
        loadEdited ("U003", "97");
        auto browser = std::make_unique<ContentBrowser> (*editor, 0, "scene", "preset", "presets");
        place (*browser);
        return browser;
    }

    // Runs what the message thread does while the host restores hostState inside the read of
    // parkAt (when given), then waits for the host.
    void besideRestore (const juce::String& parkAt, const std::function<void()>& work)
    {
        auto& park = ReaderPark::get();

        if (parkAt.isEmpty())
        {
            work();
            return;
        }

        park.arm (parkAt);
        std::atomic<bool> restored { false };

        std::thread host ([&]
        {
            if (park.reached.wait (20000))
            {
                processor->setStateInformation (hostState.getData(), (int) hostState.getSize());
                restored = true;
            }

            park.resume.signal();
        });

        work();
        host.join();
        EXPECT_TRUE (restored.load()) << parkAt << " was never read";
    }

    void restoreOnHostThread()
    {
        std::thread host ([&] { processor->setStateInformation (hostState.getData(), (int) hostState.getSize()); });
        host.join();
    }

    // The scene name the host's next save stores.
    juce::String savedSceneName()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        auto* state = xml != nullptr ? xml->getChildByName ("ParametersState") : nullptr;
        auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
        return preset != nullptr ? preset->getStringAttribute ("name") : juce::String ("(none)");
    }

    juce::String tuneInFile (const juce::String& item)
    {
        const Preset stored (dynamic_cast<DirectoryContent&> (scenes()).getItemFile (item), &engine().getPresetParameterNames(), false);
        return stored.getValueText (parameters().getIndexOf ("BD Tune"));
    }

    // What the instance is: its scene's sound, name and place, what the host's save stores as its
    // name, and then what Reload brings back.
    void expectInstance (const juce::String& tune, const juce::String& name, const juce::String& place,
                         const juce::String& reloadedTune)
    {
        EXPECT_EQ (get ("BD Tune"), tune);
        EXPECT_EQ (engine().getPresetName (0), name);
        EXPECT_EQ (engine().getCurrentMetadata (0).location, place);
        EXPECT_EQ (savedSceneName(), name);
        engine().reloadCurrentPreset (0);
        EXPECT_EQ (get ("BD Tune"), reloadedTune) << "Reload";
        EXPECT_EQ (engine().getPresetName (0), name.trimCharactersAtStart ("*")) << "Reload";
    }

    juce::MemoryBlock hostState;
};

// A rewrite puts the instance back as it was: the edited scene it had loaded keeps its sound, its
// name with the modified mark and its place, in the window and in the host's saves, and Reload
// still brings back its saved sound. A host's restore while an item is read stays as restored.
TEST_F (SessionBesideHost, ARewriteLeavesTheInstanceAsItWasOrAsTheHostRestoredIt)
{
    struct Case
    {
        const char* what;
        const char* parkAt;
        const char* tune;
        const char* name;
        const char* place;
        const char* reloaded;
    };

    const Case cases[] = {
        { "the host idle", "", "97", "*U003", "User/U003", "40" },
        { "a restore while the second item is read", "U002.bv2scn", "55", "*U001", "User/U001", "21" },
    };

    setUpSession();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto session = resumeSession();
        auto& browser = *session;

        besideRestore (c.parkAt, [&]
        {
            browser.rewriteSource (&scenes());
            ASSERT_TRUE (pumpUntil ([&] { return browser.progressAlert == nullptr; }));
        });

        expectInstance (c.tune, c.name, c.place, c.reloaded);

        // Every item still holds its own sound.
        for (auto [item, tune] : { std::pair { "U001", "21" }, { "U002", "22" }, { "U003", "40" } })
            EXPECT_EQ (tuneInFile (item), tune) << item;
    }
}

// A save from the browser is whole: the saved item becomes the loaded scene. A host's restore
// inside the save (while the new file is read back) or between the save and the browser's refresh
// stays: the file holds what was captured, and the browser shows what is loaded, the restored
// scene.
TEST_F (SessionBesideHost, ASaveNeverUndoesAHostRestore)
{
    enum class Restore { none, insideTheSave, beforeTheRefresh };

    struct Case
    {
        const char* what;
        Restore restore;
        const char* item;
    };

    const Case cases[] = {
        { "no restore", Restore::none, "U004" },
        { "a restore inside the save", Restore::insideTheSave, "U005" },
        { "a restore between the save and its refresh", Restore::beforeTheRefresh, "U006" },
    };

    setUpSession();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto session = resumeSession();
        auto& browser = *session;
        browser.showSaveDialog (engine().getPresetName (0));
        ASSERT_NE (browser.saveDialog, nullptr);
        browser.saveDialog->getEditor().setText (c.item, true);

        const auto parkAt = c.restore == Restore::insideTheSave ? juce::String (c.item) + ".bv2scn" : juce::String();
        // The name typed and Enter: the dialog's answer, at once.
        besideRestore (parkAt, [&] { browser.alertWindowResult (browser.saveDialog.get(), K48::AlertWindow::okId); });
        EXPECT_EQ (browser.saveDialog, nullptr);

        if (c.restore == Restore::beforeTheRefresh)
            restoreOnHostThread();

        const juce::String shown = c.restore == Restore::none ? c.item : "U001";
        ASSERT_TRUE (pumpUntil ([&] { return browser.resultsList.current != nullptr && browser.resultsList.current->name == shown; }));
        EXPECT_EQ (tuneInFile (c.item), "97");

        if (c.restore == Restore::none)
            expectInstance ("97", c.item, "User/" + juce::String (c.item), "97");
        else
            expectInstance ("55", "*U001", "User/U001", "21");
    }
}

// A tag typed into the filter block (a new tag of a group, or a tag's new name, which is written
// into every item that carries it) keeps the item pane's bound of 100 characters, with the same
// message: a longer one is refused and no file changes; one of 100 characters is taken.
TEST_F (EngineFixture, TagsTypedInTheFilterBlockKeepTheEntryBound)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto* user = engine().getUserContent (1);
    ASSERT_NE (user, nullptr);
    for (auto* kit : { "Alpha Kit", "Beta Kit" })
        ASSERT_TRUE (user->saveCurrentAs (kit));
    ASSERT_TRUE (user->setItemTags ("Alpha Kit", { "Bass", "Dark" }));
    ASSERT_TRUE (user->setItemTags ("Beta Kit", { "Bass" }));
    user->refresh (true);

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    open (browser);
    auto& panel = browser.filtersEditor.panel;
    ASSERT_TRUE (pumpUntil ([&] { return findChip (panel, "Bass") != nullptr; }));

    // A user group to type new tags into.
    panel.showAddGroupDialog();
    ASSERT_NE (panel.newGroupWindow, nullptr);
    panel.newGroupWindow->getEditor().setText ("Mine");
    panel.alertWindowResult (panel.newGroupWindow.get(), 3);
    const auto userFilter = engine().getPresetSettingsFolder (1).getChildFile ("User.filter");
    ASSERT_TRUE (pumpUntil ([&] { return userFilter.loadFileAsString().contains ("Mine"); }));

    // Every file the instance keeps, with its content.
    auto files = [&]
    {
        std::map<juce::String, juce::String> all;
        for (const auto& f : (tmp / "user").findChildFiles (juce::File::findFiles, true))
            all[f.getFullPathName()] = f.loadFileAsString();
        return all;
    };

    const auto name = [] (int length, const char* start) { return juce::String (start) + juce::String::repeatedString ("x", length - (int) std::strlen (start)); };
    enum How { addToGroup, rename };
    const struct Case
    {
        How how;
        juce::String text;
        const char* refusal;   // empty: taken
    } cases[] = {
        { rename, name (101, "Low"), "A tag can have at most 100 characters. This one has 101, so the tag keeps its name." },
        { addToGroup, name (101, "New"), "A tag can have at most 100 characters. This one has 101, so it was not added." },
        { addToGroup, name (100, "New"), "" },
        { rename, name (100, "Low"), "" },
    };

    for (const auto& c : cases)
    {
        const auto before = files();
        if (c.how == rename)
        {
            panel.currentTagName = "Bass";
            panel.tagMenuResult (1);
            ASSERT_NE (panel.renameTagWindow, nullptr);
            panel.renameTagWindow->getEditor().setText (c.text);
            panel.alertWindowResult (panel.renameTagWindow.get(), 3);
        }
        else
        {
            panel.currentGroupName = "Mine";
            panel.groupMenuResult (5);
            ASSERT_NE (panel.newTagWindow, nullptr);
            panel.newTagWindow->getEditor().setText (c.text);
            panel.alertWindowResult (panel.newTagWindow.get(), 3);
        }
        // A refusal is told at once; give a wrong write a few turns to show.
        testing_support::pumpMessages (10);

        if (juce::String (c.refusal).isNotEmpty())
        {
            ASSERT_NE (browser.messageAlert, nullptr) << c.text.length();
            EXPECT_EQ (browser.messageAlert->getMessageText(), juce::String (c.refusal));
            EXPECT_EQ (panel.viewFilter.findGroupOfTag (c.text), nullptr);
            EXPECT_EQ (files(), before) << c.refusal;
            browser.messageAlert.reset();
        }
        else
        {
            EXPECT_EQ (browser.messageAlert, nullptr) << c.text.length();
            EXPECT_NE (panel.viewFilter.findGroupOfTag (c.text), nullptr);
            // A new name goes into the items and the design at once (the design a turn later).
            if (c.how == rename)
            {
                EXPECT_NE (files(), before);
                EXPECT_TRUE (pumpUntil ([&] { return browser.filtersEditor.designFilter.findGroupOfTag (c.text) != nullptr; }));
            }
        }
    }

    // The new name is in both kits' files, the new tag in the user's filter file.
    user->refresh (true);
    EXPECT_EQ (user->findItem ("Alpha Kit")->metadata.tags, juce::StringArray (name (100, "Low"), "Dark"));
    EXPECT_EQ (user->findItem ("Beta Kit")->metadata.tags, juce::StringArray (name (100, "Low")));
    EXPECT_TRUE (pumpUntil ([&] { return userFilter.loadFileAsString().contains (name (100, "New")); }));
    browser.setVisible (false);
}

// Tags typed into the item pane's tag block while an item's tags are edited are chosen for it at
// once: their chips turn on beside the chips already on, in the block and after OK in the item.
TEST_F (EngineFixture, TagsTypedInTheItemPaneAreChosenAtOnce)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    auto* user = engine().getUserContent (1);
    ASSERT_NE (user, nullptr);
    for (auto* kit : { "Alpha Kit", "Beta Kit" })
        ASSERT_TRUE (user->saveCurrentAs (kit));
    ASSERT_TRUE (user->setItemTags ("Alpha Kit", { "Bass" }));
    ASSERT_TRUE (user->setItemTags ("Beta Kit", { "Dark" }));
    user->refresh (true);

    ContentBrowser browser (*editor, 1, "drum kit", "preset", "presets");
    place (browser);
    PeerWindow window (*editor, PeerWindow::Pointer::leave, { 0, 0, 1200, 720 });
    open (browser);
    auto& panel = browser.filtersEditor.panel;
    ASSERT_TRUE (pumpUntil ([&] { return findChip (panel, "Bass") != nullptr; }));

    // A user group to type the new tag into.
    panel.showAddGroupDialog();
    ASSERT_NE (panel.newGroupWindow, nullptr);
    panel.newGroupWindow->getEditor().setText ("Mine");
    panel.alertWindowResult (panel.newGroupWindow.get(), 3);

    const auto items = browser_panes_test::itemsNamed (*user, { "Alpha Kit" });
    ASSERT_EQ (items.size(), 1);
    browser.resultsList.selectItem (items.getFirst(), true);
    auto& info = browser.itemInfo;
    ASSERT_TRUE (pumpUntil ([&] { return info.selection.selected.size() == 1; }));
    info.tagsHeader.clickEdit();
    ASSERT_EQ (info.mode, 1);
    auto& block = info.tagsEditor;
    ASSERT_TRUE (pumpUntil ([&] { return findChip (block, "Dark") != nullptr && block.viewFilter.findGroup ("Mine") != nullptr; }));

    // As the group's menu's "Add tag" does.
    block.currentGroupName = "Mine";
    block.groupMenuResult (5);
    ASSERT_NE (block.newTagWindow, nullptr);
    block.newTagWindow->getEditor().setText ("Fresh");
    block.alertWindowResult (block.newTagWindow.get(), 3);

    auto* fresh = findChip (block, "Fresh");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->state, 1);
    EXPECT_EQ (findChip (block, "Bass")->state, 1);
    EXPECT_EQ (findChip (block, "Dark")->state, 2);

    info.tagsHeader.clickOK();
    ASSERT_TRUE (pumpUntil ([&] { return user->findItem ("Alpha Kit")->metadata.tags.contains ("Fresh"); }));
    EXPECT_TRUE (user->findItem ("Alpha Kit")->metadata.tags.contains ("Bass"));
    EXPECT_FALSE (user->findItem ("Beta Kit")->metadata.tags.contains ("Fresh"));
}
