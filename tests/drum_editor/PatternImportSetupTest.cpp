// The window that edits which sibling track feeds each of our instrument tracks.
#include "PatternExchangeTestSupport.h"

#include "drum_editor/PatternImportSetup.h"
#include "widgets/GlobalGuiTheme.h"

#include <thread>

using namespace pattern_exchange_test;

namespace
{
// Checks the import setup window against the engine's import maps. Each test puts a map into the
// engine, opens a window on it, works the boxes and buttons, and reads the map back; some then
// import a pattern to see the map at work. The window shows the map it found when opened, and its
// choices reach the engine only through OK or applyMapping. Box changes and button clicks may be
// delivered later, so settle() has to run before their effects are checked.
class PatternImportSetupTest : public EngineFixture
{
protected:
    // Returns the engine's own map by reference, so changes made through it are what the next
    // window opens on.
    PatternImportMap& map (int kind) { return engine().getPatternImportMaps().get (kind); }

    static juce::StringArray rowTexts (PatternImportSetup& w)
    {
        juce::StringArray texts;
        for (int i = 0; i < PatternImportSetup::numRows; ++i)
            texts.add (w.getRow (i).box.getText());
        return texts;
    }

    static juce::StringArray offered (juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }

    // Writes each pair as target, "<", source, in stored order. "CY<RD" means that our cymbal
    // track is fed by the source's ride track. Comparing these lists also checks the order of the
    // pairs.
    static juce::StringArray pairsOf (const PatternImportMap& m)
    {
        juce::StringArray pairs;
        for (int i = 0; i < m.size(); ++i)
            pairs.add (m.getTargetCodes()[i] + "<" + m.getSourceCodes()[i]);
        return pairs;
    }

    // Delivers the choices' change notifications.
    static void settle() { testing_support::pumpMessages (30); }

    // The pointer shares one theme object with its other users, so the colours compared in the
    // tests are those the window reads.
    juce::SharedResourcePointer<GlobalGuiTheme> theme;
};

// The rows show source names, so the same row can read differently by kind: the last one is fed by
// "Ride" for kind 0 and by "Cymbal" for kind 2.
TEST_F (PatternImportSetupTest, OpensOnTheEnginesMap)
{
    struct Case
    {
        int kind;
        const char* title;
        juce::StringArray rows;
        juce::StringArray offered;
    };

    const Case cases[] = {
        { 0, "Pattern Import Setup From Kessarin 2",
          { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Ride" },
          { "None", "Bass Drum", "Snare Drum", "Rim Shot", "Hand Clap", "Low Tom", "Mid Tom", "Hi Tom", "Closed Hi Hat",
            "Open Hi Hat", "Crash", "Ride" } },
        { 2, "Pattern Import Setup From Quorvane 2",
          { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Cymbal" },
          { "None", "Bass Drum", "Laser Gun", "Snare Drum", "Rim Shot", "Hand Clap", "Low Conga", "Mid Conga", "Hi Conga",
            "Low Tom", "Mid Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Cymbal", "Claves", "Maracas", "Cow Bell" } },
        // A kind without a track list offers only "None".
        { 7, "Pattern Import Setup From ", { "None", "None", "None", "None", "None", "None", "None" }, { "None" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        PatternImportSetup w (engine(), c.kind);
        settle();

        EXPECT_EQ (w.titleLabel.getText(), c.title);
        EXPECT_EQ (rowTexts (w), c.rows);
        // Every row offers the full list, whatever the other rows have chosen.
        for (int i = 0; i < PatternImportSetup::numRows; ++i)
            EXPECT_EQ (offered (w.getRow (i).box), c.offered) << "row " << i;

        // The labels name our own instruments and stay the same for each kind, even for one that
        // has no tracks to offer.
        EXPECT_EQ (w.getRow (0).label.getText(), "Bass Drum");
        EXPECT_EQ (w.getRow (6).label.getText(), "Cymbal");
        // Building the window does not show it; the caller has to.
        EXPECT_FALSE (w.isVisible());
    }
}

// A combo box uses id 0 for "nothing selected", so "None" gets -1 and the sources count from 1. A
// source's id is its place in the list plus one, a rule the other tests use to pick items.
TEST_F (PatternImportSetupTest, ItemIdsFollowTheSourceList)
{
    PatternImportSetup w (engine(), 0);
    auto& box = w.getRow (0).box;

    EXPECT_EQ (box.getItemId (0), -1);
    for (int p = 0; p < w.getSourceCodeList().size(); ++p)
        EXPECT_EQ (box.getItemId (p + 1), p + 1);

    // A pair naming a source this kind lacks selects nothing.
    map (0).set ("SD", "LG");
    PatternImportSetup other (engine(), 0);
    settle();
    EXPECT_EQ (other.getRow (1).box.getSelectedId(), 0);
    EXPECT_EQ (other.getRow (1).box.getText(), "");
}

TEST_F (PatternImportSetupTest, NoneDimsTheRowAndOkDropsItsPairButKeepsTheAccent)
{
    PatternImportSetup w (engine(), 0);
    // Shown first, so that the later check for a hidden window tells that OK closed it.
    w.setVisible (true);
    settle();

    auto& row = w.getRow (3); // Hi Tom
    EXPECT_TRUE (row.label.isEnabled());
    EXPECT_EQ (row.box.findColour (juce::ComboBox::textColourId), theme->colours[0]);

    // The row reacts to the box's change message, not to the selection itself, so its colour and
    // label are checked only after settle().
    row.box.setSelectedId (-1, juce::sendNotificationAsync);
    settle();
    EXPECT_FALSE (row.label.isEnabled());
    EXPECT_EQ (row.box.findColour (juce::ComboBox::textColourId), theme->colours[14]);

    // triggerClick posts the click instead of running it, so the map is still unchanged until the
    // messages are pumped.
    w.getOkButton().triggerClick();
    settle();
    EXPECT_FALSE (w.isVisible());
    // "HT" has no pair any more, while "GA" stays first although no row of the window shows it.
    EXPECT_EQ (pairsOf (map (0)), juce::StringArray ({ "GA<GA", "BD<BD", "SD<SD", "LT<LT", "CH<CH", "OH<OH", "CY<RD" }));

    // An imported pattern leaves Hi Tom empty and keeps its accents and length.
    PatternImporter importer (engine());
    // The fixture selected slot 0, so the import lands there. Source track k hits on step k, so a
    // hit tells where it came from: the bass drum shows 0, and Hi Tom shows -1 for no hit.
    ASSERT_TRUE (importer.loadPatternXmlText (toText (makePatternTree (kessarinTracks(), "After OK", 32))));
    EXPECT_EQ (hitOf (slot (0), 3), -1);
    EXPECT_EQ (hitOf (slot (0), 0), 0);
    EXPECT_EQ (slot (0).getLength(), 32);
    EXPECT_EQ (slot (0).globalAccent().toStepText(), accentSteps (32));
}

// The map here holds only "BD<LG". Writing the rows back still puts "GA<GA" in front, and the rows
// showing "None" add no pairs.
TEST_F (PatternImportSetupTest, OkKeepsAnAccentPairTheUserCannotSee)
{
    map (2).clear();
    map (2).set ("BD", "LG");

    PatternImportSetup w (engine(), 2);
    settle();
    EXPECT_EQ (w.getRow (0).box.getText(), "Laser Gun");
    EXPECT_EQ (w.getRow (1).box.getText(), "None");

    w.applyMapping();
    EXPECT_EQ (pairsOf (map (2)), juce::StringArray ({ "GA<GA", "BD<LG" }));
}

// Restoring the default changes only what the boxes show. The first window is cancelled and must
// leave the stored map alone; the second applies the default and must store it.
TEST_F (PatternImportSetupTest, RestoreDefaultShowsButOnlyOkStores)
{
    map (0).clear();
    map (0).set ("GA", "GA");
    map (0).set ("BD", "CP");
    // Kept as text before any window opens, so the comparison after Cancel does not depend on the
    // live map.
    const auto stored = pairsOf (map (0));

    {
        PatternImportSetup w (engine(), 0);
        settle();
        EXPECT_EQ (w.getRow (0).box.getText(), "Hand Clap");

        w.getRestoreDefaultButton().triggerClick();
        settle();
        EXPECT_EQ (rowTexts (w), juce::StringArray ({ "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Ride" }));

        w.setVisible (true);
        w.getCancelButton().triggerClick();
        settle();
        EXPECT_FALSE (w.isVisible());
        EXPECT_EQ (pairsOf (map (0)), stored);
    }

    PatternImportSetup w (engine(), 0);
    settle();
    w.restoreDefault();
    settle();
    w.applyMapping();
    EXPECT_EQ (pairsOf (map (0)), juce::StringArray ({ "GA<GA", "BD<BD", "SD<SD", "LT<LT", "HT<HT", "CH<CH", "OH<OH", "CY<RD" }));
}

// The source of one row is not taken away from another. With Low Tom also fed by "BD", both tracks
// get the hit on step 0; its usual source "LT" would have put it on step 4.
TEST_F (PatternImportSetupTest, TwoRowsMayShareASource)
{
    PatternImportSetup w (engine(), 0);
    settle();
    // No notification is needed, because applyMapping reads the boxes' current selection. The id
    // is 1 here, as "BD" is at index 0.
    w.getRow (2).box.setSelectedId (1 + w.getSourceCodeList().indexOf ("BD"), juce::dontSendNotification); // Low Tom from BD
    w.applyMapping();

    PatternImporter importer (engine());
    ASSERT_TRUE (importer.loadPatternXmlText (toText (makePatternTree (kessarinTracks(), "Shared"))));
    EXPECT_EQ (hitOf (slot (0), 0), 0);
    EXPECT_EQ (hitOf (slot (0), 2), 0);
}

TEST_F (PatternImportSetupTest, CloseButtonHidesAndLayoutFitsTheContent)
{
    PatternImportSetup w (engine(), 0);
    int cw = 0, ch = 0;
    w.getContentSize (cw, ch);
    EXPECT_EQ (cw, 622);
    EXPECT_EQ (ch, 207);
    EXPECT_EQ (w.padding, juce::BorderSize<int> (15));

    // The area inside the padding must have exactly the size asked for, or the rows and buttons
    // measured against it below would be shifted or cut off.
    const auto content = w.getContentArea();
    EXPECT_EQ (content.getWidth(), 622);
    EXPECT_EQ (content.getHeight(), 207);

    // Rows 0 to 3 in the left half, 4 to 6 in the right; the buttons on the bottom line,
    // "Restore Default" at the left, "OK" at the right.
    for (int i = 0; i < PatternImportSetup::numRows; ++i)
    {
        const auto box = w.getRow (i).box.getBounds();
        EXPECT_TRUE (content.contains (box)) << i;
        // Both sides are booleans: the box starts left of the centre exactly when it is one of the
        // first four rows.
        EXPECT_EQ (box.getX() < content.getCentreX(), i < 4) << i;
        EXPECT_EQ (box.getHeight(), 25);
    }

    EXPECT_EQ (w.getOkButton().getRight(), content.getRight());
    EXPECT_EQ (w.getRestoreDefaultButton().getX(), content.getX());
    EXPECT_EQ (w.getOkButton().getBottom(), content.getBottom());
    EXPECT_LT (w.getCancelButton().getRight(), w.getOkButton().getX());

    w.setVisible (true);
    w.getCloseButton().triggerClick();
    settle();
    EXPECT_FALSE (w.isVisible());
}

// The importer owns its window and replaces it on the next request, so a plain pointer to an
// earlier window must not be kept.
TEST_F (PatternImportSetupTest, ImporterKeepsOneWindow)
{
    PatternImporter importer (engine());
    juce::Component::SafePointer<PatternImportSetup> first (importer.createImportSetup (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (importer.getSetupWindow(), first.getComponent());

    auto* second = importer.createImportSetup (2);
    // The safe pointer becomes null when its component is deleted, which shows that the first
    // window is gone and not merely hidden.
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (importer.getSetupWindow(), second);
    EXPECT_EQ (second->getKind(), 2);
}
} // namespace

// A host restores states with other maps again and again on its own thread while the window
// opens on the engine's map and its "OK" writes rows back: every opening shows one whole map,
// and the engine holds one whole map after every "OK" (the restore's or the rows'), never a map
// half cleared or half written.
TEST_F (PatternImportSetupTest, OpensAndWritesWholeMapsBesideHostRestores)
{
    // Writes the pairs into the live map and saves the whole processor state, so each state
    // carries one complete map. It has to run before the host thread starts, since it changes the
    // map without any guard.
    auto stateWith = [this] (const juce::StringArray& pairs)
    {
        auto& m = map (0);
        m.clear();
        for (const auto& pair : pairs)
            m.set (pair.upToFirstOccurrenceOf ("<", false, false), pair.fromFirstOccurrenceOf ("<", false, false));
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return state;
    };

    // The three maps differ in the source of each of the seven instruments, so a mixture of two of
    // them matches none of the whole maps. Only the accent pair is the same in all.
    const juce::StringArray first { "GA<GA", "BD<SD", "SD<BD", "LT<MT", "HT<LT", "CH<OH", "OH<CH", "CY<CR" };
    const juce::StringArray second { "GA<GA", "BD<CP", "SD<RS", "LT<HT", "HT<MT", "CH<CR", "OH<RD", "CY<OH" };
    const juce::StringArray rows { "GA<GA", "BD<BD", "SD<SD", "LT<LT", "HT<HT", "CH<CH", "OH<OH", "CY<RD" };
    const auto stateA = stateWith (first);
    const auto stateB = stateWith (second);

    // Turns a map into the text its rows should show. It starts at index 1, because pair 0 is the
    // accent, which has no row.
    auto shownRows = [] (const juce::StringArray& pairs)
    {
        juce::StringArray texts;
        for (int i = 1; i < pairs.size(); ++i)
            texts.add (PatternImportSetup::instrumentCodeToName (pairs[i].fromFirstOccurrenceOf ("<", false, false)));
        return texts.joinIntoString (",");
    };
    const juce::StringArray wholeRows { shownRows (first), shownRows (second), shownRows (rows) };
    const juce::StringArray wholeMaps { first.joinIntoString (","), second.joinIntoString (","), rows.joinIntoString (",") };

    std::atomic<bool> done { false };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        // Takes the two states in turn, so each restore really changes the map.
        for (int i = 0; ! done.load(); ++i)
        {
            const auto& state = i % 2 == 0 ? stateA : stateB;
            processor->setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }
    });

    PatternImporter importer (engine());
    const auto sources = PatternImportSetup::getSourceCodes (0);

    // Runs at least 200 rounds, and goes on until 20 restores have happened, so that a slowly
    // started host thread still overlaps with the window's work.
    for (int round = 0; round < 200 || restores.load() < 20; ++round)
    {
        auto* w = importer.createImportSetup (0);
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (wholeRows.contains (rowTexts (*w).joinIntoString (","))) << rowTexts (*w).joinIntoString (",");

        // rows[0] is the accent pair, so row i takes entry i + 1. For the last row, "CY<RD", the
        // source "RD" has index 10 and so item id 11.
        for (int i = 0; i < PatternImportSetup::numRows; ++i)
            w->getRow (i).box.setSelectedId (sources.indexOf (rows[i + 1].fromFirstOccurrenceOf ("<", false, false)) + 1,
                                             juce::dontSendNotification);
        w->applyMapping();

        juce::String written;
        {
            // Reading the pairs takes many calls, and a restore could change the map between them.
            // The scope is held until the whole text is built, and it ends before the next round.
            const PresetWork::Scope work (engine().getPresetWork());
            written = pairsOf (map (0)).joinIntoString (",");
        }
        // A restore may come between applyMapping and this reading, so any of the three maps is
        // right, not just the one written.
        EXPECT_TRUE (wholeMaps.contains (written)) << written;

        // Leaves the loop but not the test, so the host thread is still stopped and joined below.
        if (HasFailure())
            break;
    }

    // The flag must be set before the join, which would otherwise wait forever for the host loop.
    // A std::thread must also be joined before it is destroyed, or the program ends.
    done = true;
    host.join();
    EXPECT_GT (restores.load(), 0);
}
