#include <gtest/gtest.h>

#include "editor/SkinKey.h"
#include "support/TestHelpers.h"

namespace
{
juce::StringArray describe (const juce::Array<SkinFileEntry>& entries)
{
    juce::StringArray out;

    for (const auto& e : entries)
        out.add (e.key.theme + "/" + e.key.name);

    return out;
}

void touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
}
} // namespace

TEST (SkinKey, EqualIgnoringCaseAndEmptyThemeIsTheSkinsFolder)
{
    EXPECT_EQ (makeSkinKey ("Default", "1200"), makeSkinKey ("default", "1200"));
    EXPECT_EQ (makeSkinKey ("Night", "Large"), makeSkinKey ("NIGHT", "large"));
    EXPECT_NE (makeSkinKey ("Default", "1200"), makeSkinKey ("Default", "1800"));
    EXPECT_EQ (makeSkinKey ({}, "_base_").theme, ".");
    EXPECT_EQ (makeSkinKey ({}, "_base_"), makeSkinKey (".", "_base_"));
}

TEST (SkinKey, ScanReadsTwoLevelsOnlyAndTheFirstFolderWins)
{
    testing_support::TempFolder tmp;
    const auto factory = tmp / "factory/Skins";
    const auto user = tmp / "user/Skins";

    touch (factory.getChildFile ("1200.k48skin"));
    touch (factory.getChildFile ("Default/1200.k48skin"));
    touch (factory.getChildFile ("Default/1800.k48skin"));
    touch (factory.getChildFile ("Default/deeper/900.k48skin"));  // two folders down: ignored
    touch (factory.getChildFile ("Default/readme.txt"));           // not a skin
    touch (user.getChildFile ("default/1800.k48skin"));            // same key as the factory's
    touch (user.getChildFile ("Mine/Large.k48skin"));
    touch (user.getChildFile ("Mine/Huge.K48SKIN"));               // extension in capitals
    ASSERT_TRUE (user.getChildFile ("...").createDirectory());       // only dots: no theme
    touch (user.getChildFile (".../Dots.k48skin"));

    const auto entries = scanSkinFolders ({ factory, user, tmp / "absent" });
    EXPECT_EQ (describe (entries), juce::StringArray ({ "./1200", "Default/1200", "Default/1800", "Mine/Huge", "Mine/Large" }));

    for (const auto& e : entries)
        if (e.key == makeSkinKey ("Default", "1800"))
            EXPECT_TRUE (e.file.isAChildOf (factory));
}

TEST (SkinKey, SizeLabelsAndOrder)
{
    struct Case { const char* name; int designWidth; const char* label; };
    const Case cases[] = {
        { "1200", 1200, "100%" },
        { "1800", 1200, "150%" },
        { "900", 1200, "75%" },
        { "1372", 1372, "100%" },
        { "Large", 1200, "Large" },
        { "01200", 1200, "01200" },  // not the text of its own value
        { "+1200", 1200, "+1200" },
        { "", 1200, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSizeLabel (c.name, c.designWidth), c.label) << c.name;

    // Sorted as text, case-sensitive: "1800" before "900", capitals before small letters.
    juce::StringArray names { "1800", "Large", "900", "01200", "1200", "Compact", "compact" };
    sortSizeNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "01200", "1200", "1800", "900", "Compact", "Large", "compact" }));
}

// Which of the factory sizes a screen can take, from the editor at 100 % (1372 x 830 with the
// sequencer shown) in the application's window (a border of 1 and a title bar of 26). A 200 %
// window on a 2400 x 1600 screen was 2746 x 1660: its gear menu and kit bar out of reach.
TEST (SkinKey, OnlySizesWhoseWindowFitsTheScreenAreOffered)
{
    const juce::StringArray names { "1029", "1372", "2058", "2744" };
    const juce::Point<int> current (1372, 830), frame (2, 28);

    struct Case
    {
        juce::Point<int> usable;
        float systemScale;
        const char* offered; // one letter per size, in the order above: y offered, n not
    };

    const Case cases[] = {
        { { 2400, 1600 }, 1.0f, "yyyn" },  // 200 % is 2744 wide
        { { 2400, 1272 }, 1.0f, "yynn" },  // 150 % needs 1245 rows and the frame's 28
        { { 2400, 1273 }, 1.0f, "yyyn" },
        { { 1920, 1080 }, 1.0f, "yynn" },  // 150 % is 2058 wide
        { { 1366, 740 }, 1.0f, "ynnn" },   // 100 % is 1372 wide
        { { 3840, 2160 }, 1.0f, "yyyy" },
        { { 2400, 1600 }, 2.0f, "yyyy" },  // the system scale halves every size
        { { 1366, 740 }, 1.5f, "yynn" },
        { { 1000, 600 }, 1.0f, "nnnn" },
    };

    for (const auto& c : cases)
    {
        const auto room = c.usable - frame;
        juce::String offered;

        for (const auto& name : names)
            offered << (fitsOnScreen (estimateEditorSizeOnScreen (name, current, c.systemScale), room) ? "y" : "n");

        EXPECT_EQ (offered, c.offered) << c.usable.toString() << " at system scale " << c.systemScale;
    }

    // The estimate scales the editor's size now in proportion to the name.
    EXPECT_EQ (estimateEditorSizeOnScreen ("2744", current, 1.0f), juce::Point<int> (2744, 1660));
    EXPECT_EQ (estimateEditorSizeOnScreen ("1029", current, 1.0f), juce::Point<int> (1029, 623));
    EXPECT_EQ (estimateEditorSizeOnScreen ("2744", current, 1.25f), juce::Point<int> (2196, 1328));

    // A name that is not a width, an unknown editor size or an unknown screen: offered.
    EXPECT_EQ (estimateEditorSizeOnScreen ("Large", current, 1.0f), juce::Point<int>());
    EXPECT_EQ (estimateEditorSizeOnScreen ("2744", {}, 1.0f), juce::Point<int>());
    EXPECT_TRUE (fitsOnScreen ({}, { 800, 600 }));
    EXPECT_TRUE (fitsOnScreen ({ 2744, 1660 }, {}));
    EXPECT_EQ (describeTooLarge ("200%"), "200% (larger than the screen)");
}

// The application's window grows where it stands (a 150 % window at 513, 514 on a 2400 x 1600
// screen reached to 2573 and 1766, its gear menu off the screen): it is moved back, never
// resized, its top-left corner kept on the screen.
TEST (SkinKey, AWindowThatReachesPastTheScreenIsMovedBack)
{
    const juce::Rectangle<int> usable (0, 0, 2400, 1600);

    struct Case
    {
        juce::Rectangle<int> window, expected;
    };

    const Case cases[] = {
        { { 513, 514, 2060, 1252 }, { 340, 348, 2060, 1252 } },  // moved up and left, whole
        { { 100, 100, 1374, 572 }, { 100, 100, 1374, 572 } },    // inside already
        { { 513, 514, 2746, 1660 }, { 0, 0, 2746, 1660 } },      // larger than the screen: its corner
        { { -50, -20, 800, 600 }, { 0, 0, 800, 600 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keptOnScreen (c.window, usable), c.expected) << c.window.toString();

    // On a second screen to the right, with a panel at its top.
    EXPECT_EQ (keptOnScreen ({ 3500, 40, 1374, 572 }, { 2400, 32, 1920, 1048 }), juce::Rectangle<int> (2946, 40, 1374, 572));
    EXPECT_EQ (keptOnScreen ({ 10, 10, 100, 100 }, {}), juce::Rectangle<int> (10, 10, 100, 100));
}

// The window opens at the stored or default size when its editor fits the room the screen
// leaves it, else at the largest size that does (a first start on a 1280 x 800 screen once
// opened 1374 pixels wide at x = 0, its gear menu off the screen). The room is the usable
// area less 16 x 96 for the frame around the editor; the factory editor is 1372 x 544 with
// the internal sequencer off and 1372 x 816 with it on.
TEST (SkinKey, AWindowOpensAtTheLargestSizeThatFits)
{
    const juce::StringArray names { "1029", "1372", "2058", "2744" };
    const auto room = [] (int w, int h) { return juce::Point<int> (w - 16, h - 96); };

    struct Case
    {
        const char* screen;
        juce::Point<int> room;
        const char* stored;
        juce::Point<int> editor;   // the stored size's editor, before the system scale
        float systemScale;
        const char* expected;
    };

    const Case cases[] = {
        { "1280 x 800, default", room (1280, 800), "1372", { 1372, 544 }, 1.0f, "1029" },
        { "1280 x 800, sequencer on", room (1280, 800), "1372", { 1372, 816 }, 1.0f, "1029" },
        { "1280 x 800, 200 % stored", room (1280, 800), "2744", { 2744, 1088 }, 1.0f, "1029" },
        { "1280 x 800, 75 % stored", room (1280, 800), "1029", { 1029, 408 }, 1.0f, "1029" },
        { "1280 x 800, system scale 2", room (1280, 800), "2058", { 2058, 1224 }, 2.0f, "2058" },
        { "1366 x 768, default", room (1366, 768), "1372", { 1372, 544 }, 1.0f, "1029" },
        { "1366 x 768, sequencer on", room (1366, 768), "1372", { 1372, 816 }, 1.0f, "1029" },
        { "1920 x 1080, default", room (1920, 1080), "1372", { 1372, 816 }, 1.0f, "1372" },
        { "1920 x 1080, 200 % stored", room (1920, 1080), "2744", { 2744, 1632 }, 1.0f, "1372" },
        { "1920 x 1080, 150 % stored, sequencer off", room (1920, 1080), "2058", { 2058, 816 }, 1.0f, "1372" },
        { "2560 x 1440, 150 % stored", room (2560, 1440), "2058", { 2058, 1224 }, 1.0f, "2058" },
        { "2560 x 1440, 200 % stored", room (2560, 1440), "2744", { 2744, 1632 }, 1.0f, "2058" },
        { "tiny 800 x 600: the smallest", room (800, 600), "2744", { 2744, 1632 }, 1.0f, "1029" },
        { "tiny, smallest already", room (800, 600), "1029", { 1029, 612 }, 1.0f, "1029" },
        { "unknown room", {}, "2744", { 2744, 1632 }, 1.0f, "2744" },
        { "no editor size yet", room (1280, 800), "1372", {}, 1.0f, "1372" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseSizeThatFits (names, c.stored, c.editor, c.systemScale, c.room), juce::String (c.expected)) << c.screen;

    // Names that say nothing of their size are never chosen instead; one in use that does not
    // fit gives way to a plain size that does.
    EXPECT_EQ (chooseSizeThatFits ({ "Large", "Huge" }, "Huge", { 2744, 1632 }, 1.0f, room (1280, 800)), "Huge");
    EXPECT_EQ (chooseSizeThatFits ({ "Huge", "1029", "1372" }, "Huge", { 2744, 1632 }, 1.0f, room (1280, 800)), "1029");
}
