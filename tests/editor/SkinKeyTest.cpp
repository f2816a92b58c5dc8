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
