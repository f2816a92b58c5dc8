/*
 * Builds the editor's settings menu and checks its entries, then hands chosen ids straight to
 * handleSettingsMenuResult as though the user had picked them. Small helpers turn a
 * juce::PopupMenu into plain values and look up ids and submenus by text, so that a whole menu
 * level can be compared at once. Ids join the two halves: themes, sizes, scales and quality
 * choices use a base id plus the position in their list. Each test installs a skin set before it
 * calls start(). State carries over within a test, so alerts are answered and windows hidden
 * before the next step relies on them.
 */
#include "parameters/CheckedWriter.h"
#include "EditorTestSupport.h"

#include "editor/ControlInteraction.h"
#include "editor/HostAutomationWindow.h"
#include "frame/Brumvelt.h"
#include "parameters/ParameterKinds.h"
#include "parameters/ParameterManager.h"

using namespace editor_test;

namespace
{
// A flat copy of one menu entry. Text, id and flags are copied, but the submenu is borrowed.
struct Item
{
    juce::String text;
    int id = 0;
    bool ticked = false;
    bool separator = false;
    // Points into the menu that was read and must not be used after that menu is gone; null for an
    // entry that opens no submenu.
    const juce::PopupMenu* subMenu = nullptr;
};

// Reads one level of the menu in display order, separators included. Submenus are not descended
// into; findSub fetches one, and the result can be passed back in here.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    // next() has to succeed before getItem() may be called, so it serves as the loop condition.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.text, i.itemID, i.isTicked, i.isSeparator, i.subMenu.get() });
    }

    return items;
}

// Texts in order, separators as "-".
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray out;

    for (const auto& i : itemsOf (menu))
        out.add (i.separator ? "-" : i.text);

    return out;
}

// Matches entries that really open a submenu, so a plain item with the same text is passed over.
// The result belongs to the given menu, which must stay alive while the pointer is in use; null
// means no such submenu.
const juce::PopupMenu* findSub (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& i : itemsOf (menu))
        if (i.text == text && i.subMenu != nullptr)
            return i.subMenu;

    return nullptr;
}

// The counterpart of findSub: entries with a submenu are skipped. A missing text gives 0, which
// JUCE keeps for a menu dismissed without a choice, so 0 cannot be mistaken for a real item.
int findId (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& i : itemsOf (menu))
        if (i.text == text && i.subMenu == nullptr)
            return i.id;

    return 0;
}

class SettingsMenu : public EditorFixture
{
};
} // namespace

TEST_F (SettingsMenu, StructureWithTheDrumMachinesHostAutomationMap)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();

    // Kept in a local for the whole test, because the submenu pointers taken below point into it.
    const auto menu = ed.createSettingsMenu();
    // The drum machine keeps a host-automation map: the summary sits in the main menu.
    EXPECT_EQ (textsOf (menu), juce::StringArray ({ "MIDI", "Host Automation", "MIDI / Automation Summary", "-", "GUI",
                                                     "Quality", "Default State", "-", "About" }));
    EXPECT_EQ (findId (menu, "MIDI / Automation Summary"), 210);
    EXPECT_EQ (findId (menu, "About"), 510);

    ASSERT_NE (findSub (menu, "MIDI"), nullptr);
    EXPECT_EQ (textsOf (*findSub (menu, "MIDI")), juce::StringArray ({ "Load Map", "Save Map" }));
    EXPECT_EQ (findId (*findSub (menu, "Host Automation"), "Load Template"), 201);
    EXPECT_EQ (findId (*findSub (menu, "Host Automation"), "Save Template"), 202);
    EXPECT_EQ (findId (*findSub (menu, "Default State"), "Restore factory"), 500);
    EXPECT_EQ (findId (*findSub (menu, "Default State"), "Save current"), 501);

    // Developer items stay hidden in this build.
    EXPECT_EQ (findSub (menu, "Super Powers"), nullptr);

    const auto* gui = findSub (menu, "GUI");
    ASSERT_NE (gui, nullptr);
    EXPECT_EQ (textsOf (*gui), juce::StringArray ({ "Theme", "Size", "System Scale" }));

    // Themes sorted as text, the current one ticked.
    const auto themes = itemsOf (*findSub (*gui, "Theme"));
    ASSERT_EQ (themes.size(), 3u);
    EXPECT_EQ (themes[0].text, ".");
    EXPECT_EQ (themes[1].text, "Default");
    EXPECT_TRUE (themes[1].ticked);
    EXPECT_EQ (themes[2].text, "Night");
    // Theme ids are 300 plus the place in the sorted list, so Night at index 2 has 302.
    EXPECT_EQ (themes[2].id, 302);

    // Sizes of the current theme sorted as text; labels as percentages.
    const auto sizes = itemsOf (*findSub (*gui, "Size"));
    juce::StringArray sizeTexts;
    // Folds text, id and tick into one string, so a single comparison covers all three:
    // "100%=310*" is the ticked entry with id 310.
    for (const auto& s : sizes)
        sizeTexts.add (s.text + "=" + juce::String (s.id) + (s.ticked ? "*" : ""));
    EXPECT_EQ (sizeTexts, juce::StringArray ({ "100%=310*", "150%=311", "Future=312", "Tampered=313" }));

    const auto scales = textsOf (*findSub (*gui, "System Scale"));
    EXPECT_EQ (scales, juce::StringArray ({ "100%", "125%", "150%", "175%", "-", "200%", "225%", "250%", "275%", "-",
                                            "300%", "325%", "350%", "375%", "-", "400%" }));
    // Separators use up no ids: 100% is 350 and 400% is twelve steps of 25% further on, hence 362.
    EXPECT_EQ (findId (*findSub (*gui, "System Scale"), "400%"), 362);

    // Quality: one submenu per parameter, the choices of the enum in order.
    const auto* quality = findSub (menu, "Quality");
    ASSERT_NE (quality, nullptr);
    auto* realtime = dynamic_cast<EnumParameter*> (engine().getParameterManager().getParameter (BasePlugin::realtimeQualityIndex));
    ASSERT_NE (realtime, nullptr);
    const auto* realtimeMenu = findSub (*quality, "Real-time");
    ASSERT_NE (realtimeMenu, nullptr);
    // The expected texts come from the parameter itself, so the check follows the enum when its
    // choices change.
    EXPECT_EQ (textsOf (*realtimeMenu), realtime->getItems());
    EXPECT_NE (findSub (*quality, "Offline"), nullptr);
}

TEST_F (SettingsMenu, OneThemeHasNoThemeSubmenuAndHooksAddTheirItems)
{
    install (SkinSet::defaultOnly);
    auto& ed = start();
    openWindow();

    juce::StringArray called;
    ed.addGuiMenuItems = [] (juce::PopupMenu& m) { m.addItem (1001, "Extra GUI"); };
    ed.addSettingsMenuItems = [] (juce::PopupMenu& m) { m.addItem (1002, "Extra main"); };
    ed.addMidiMenuItems = [] (juce::PopupMenu& m) { m.addItem (1003, "Extra MIDI"); };
    ed.handleSettingsMenuItem = [&] (int id) { called.add ("settings " + juce::String (id)); };
    ed.handleGuiMenuItem = [&] (int id) { called.add ("gui " + juce::String (id)); };
    ed.handleMidiMenuItem = [&] (int id) { called.add ("midi " + juce::String (id)); };

    const auto menu = ed.createSettingsMenu();
    const auto* gui = findSub (menu, "GUI");
    ASSERT_NE (gui, nullptr);
    // With a single theme there is nothing to choose, so "Theme" is absent, while the hook's item
    // follows the built-in ones.
    EXPECT_EQ (textsOf (*gui), juce::StringArray ({ "Size", "System Scale", "Extra GUI" }));
    EXPECT_EQ (textsOf (*findSub (*gui, "Size")), juce::StringArray ({ "100%", "150%" }));
    EXPECT_EQ (textsOf (*findSub (menu, "MIDI")), juce::StringArray ({ "Load Map", "Save Map", "Extra MIDI" }));
    EXPECT_NE (findId (menu, "Extra main"), 0);

    // Ids the base does not know go to every hook that is set, in order.
    ed.handleSettingsMenuResult (1002);
    // Item 1002 was added by the main menu hook, yet the GUI and MIDI handlers receive it too. A
    // handler therefore has to check the id itself, and hooks should not share ids.
    EXPECT_EQ (called, juce::StringArray ({ "settings 1002", "gui 1002", "midi 1002" }));
}

TEST_F (SettingsMenu, ThemeAndSizeResultsSelectExistingSkinsOnly)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();
    // The menu itself is not needed here; the ids sent below are positions in the theme and size
    // names read back from the editor.
    ed.createSettingsMenu();

    // Night has no 1800: choosing 150 % there later selects nothing.
    ed.handleSettingsMenuResult (300 + ed.getThemeNames().indexOf ("Night"));
    ASSERT_TRUE (waitForLoad (makeSkinKey ("Night", "1200")));
    // The alert is waited for separately, as it need not exist yet at the moment the skin has
    // loaded. It is answered before the next choice is made.
    ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinSizeAlert() != nullptr; }));
    press (ed.getSkinSizeAlert()->getButton (1));

    ed.createSettingsMenu();
    EXPECT_EQ (ed.getSizeNames(), juce::StringArray ({ "1200" }));
    ed.handleSettingsMenuResult (300 + ed.getThemeNames().indexOf ("."));  // "." has no 1200
    // Sizes count from 310, so 349 would be index 39 in a list of one. It is also the last id
    // before the scales begin at 350.
    ed.handleSettingsMenuResult (349);                                      // no such size
    // No event marks a choice that was ignored, so messages are pumped for a while to let a
    // wrongly started load show up before the skin is compared.
    testing_support::pumpMessages (150);
    EXPECT_EQ (ed.getCurrentSkin(), makeSkinKey ("Night", "1200"));
    EXPECT_FALSE (ed.isLoadingSkin());
}

TEST_F (SettingsMenu, ScaleQualityAboutAndDefaultStateResults)
{
    install (SkinSet::standard);
    auto& ed = start();
    openWindow();
    auto& params = engine().getParameterManager();

    // Scales 1 + (id - 350) x 0.25.
    ed.handleSettingsMenuResult (352);
    // Id 352 is two steps above 350: 1 + 2 x 0.25 = 1.5.
    EXPECT_FLOAT_EQ (ed.getSystemScale(), 1.5f);
    ASSERT_NE (ed.getSystemScaleAlert(), nullptr);
    press (ed.getSystemScaleAlert()->getButton (1));
    EXPECT_EQ (hostNotices, 1);

    // Quality choices set the parameters.
    auto* realtime = dynamic_cast<EnumParameter*> (params.getParameter (BasePlugin::realtimeQualityIndex));
    auto* offline = dynamic_cast<EnumParameter*> (params.getParameter (BasePlugin::offlineQualityIndex));
    ASSERT_TRUE (realtime != nullptr && offline != nullptr);
    // The last real-time choice and the first offline one test both ends of an index. Real-time
    // ids start at 400 and offline ids at 450, so a real-time list of more than 50 choices would
    // run into the offline range.
    const int last = realtime->getItems().size() - 1;
    ed.handleSettingsMenuResult (400 + last);
    EXPECT_EQ (realtime->getIntValue(), last);
    ed.handleSettingsMenuResult (450);
    EXPECT_EQ (offline->getIntValue(), 0);

    // About goes through its parameter, which reads false again afterwards.
    ed.handleSettingsMenuResult (510);
    // The window is not expected to exist as soon as the call returns, so messages are pumped
    // until it appears.
    ASSERT_TRUE (pumpUntil ([&] { return ed.getControlInteraction().getAboutWindow() != nullptr; }));
    EXPECT_FALSE (params.getBoolValue (100002));
    EXPECT_TRUE (ed.FrontWindow::isShowing (ed.getControlInteraction().getAboutWindow()));
    ed.hideAll();

    // The summary: with the drum machine's host-automation map, the combined title.
    ed.handleSettingsMenuResult (210);
    // The cast checks which kind of window was opened and gives access to its title label.
    auto* summary = dynamic_cast<HostAutomationWindow*> (ed.getSummaryWindow());
    ASSERT_NE (summary, nullptr);
    EXPECT_EQ (summary->titleLabel.getText(), "MIDI / Automation Summary");
    EXPECT_TRUE (ed.FrontWindow::isShowing (summary));
    ed.hideAll();

    // Default state: Cancel keeps the file as it is, OK writes it.
    const auto settings = engine().getSettingsFile();
    // Starts without a file, so that its existence later proves that OK wrote it.
    settings.deleteFile();
    ed.handleSettingsMenuResult (501);
    ASSERT_NE (ed.getSaveDefaultAlert(), nullptr);
    EXPECT_EQ (ed.getSaveDefaultAlert()->getTitle(), "Save default state");
    press (ed.getSaveDefaultAlert()->getButton (0)); // Cancel
    // The pointer reads null once the alert is answered, so the alert is fetched anew after each
    // menu result.
    EXPECT_EQ (ed.getSaveDefaultAlert(), nullptr);
    EXPECT_FALSE (settings.existsAsFile());

    ed.handleSettingsMenuResult (501);
    press (ed.getSaveDefaultAlert()->getButton (1)); // OK
    EXPECT_TRUE (settings.existsAsFile());

    // On a full disk the user is told, and the file keeps what it held.
    {
        // Read before the fault is set, to compare the full contents later; mere existence would
        // not reveal a file cut short by the failed write.
        const auto kept = settings.loadFileAsString();
        // Lives until the closing brace, which keeps the fault away from the restore steps below.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
        ed.handleSettingsMenuResult (501);
        press (ed.getSaveDefaultAlert()->getButton (1)); // OK
        ASSERT_NE (ed.getSaveErrorAlert(), nullptr);
        EXPECT_EQ (ed.getSaveErrorAlert()->getTitle(), "Save default state");
        EXPECT_EQ (settings.loadFileAsString(), kept);
        press (ed.getSaveErrorAlert()->getButton (0));
        EXPECT_EQ (ed.getSaveErrorAlert(), nullptr);
    }

    ed.handleSettingsMenuResult (500);
    ASSERT_NE (ed.getRestoreFactoryAlert(), nullptr);
    // The trailing space is part of the compared title.
    EXPECT_EQ (ed.getRestoreFactoryAlert()->getTitle(), "Restore default state ");
    press (ed.getRestoreFactoryAlert()->getButton (0)); // Cancel
    EXPECT_TRUE (settings.existsAsFile());
    ed.handleSettingsMenuResult (500);
    press (ed.getRestoreFactoryAlert()->getButton (1)); // OK
    // Restoring the factory state removes the saved file, whereas Cancel above left it in place.
    EXPECT_FALSE (settings.existsAsFile());
}

// Needs a started editor but no open window, so openWindow() is not called.
TEST_F (SettingsMenu, MapFilesUseTheProductsExtensions)
{
    install (SkinSet::standard);
    auto& ed = start();

    EXPECT_EQ (ed.getMidiMapExtension(), ".bvccmap");
    EXPECT_EQ (ed.getHostAutomationMapExtension(), ".bvautomap");
}
