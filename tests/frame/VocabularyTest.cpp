/*
 * Pins the fixed texts and constants that DrumMachine and SharedIdentifiers hand out, so a changed
 * spelling, index or size fails here. The DrumMachine tests walk tables of index and text,
 * including indices just outside the valid range, and check that codes convert back to the index
 * they came from. The SharedIdentifiers tests compare composed values and then check that the
 * embedded fonts load and measure text.
 */
#include <gtest/gtest.h>
#include "frame/DrumMachine.h"
#include "parameters/SharedIdentifiers.h"

namespace
{
TEST (Vocabulary, InstrumentTexts)
{
    struct Row { int index; const char* name; const char* shortName; const char* code; };
    // Index -1 is a real entry with its own name and code, while -2 and 8 lie outside the range
    // and give empty texts. Index 7 has only a short name here.
    const Row rows[] = {
        { -1, "None", "", "--" },
        { 0, "Bass Drum", "Bass Drum", "BD" },
        { 1, "Snare Drum", "Snare Drum", "SD" },
        { 2, "Low Tom", "Low Tom", "LT" },
        { 3, "Hi Tom", "Hi Tom", "HT" },
        { 4, "Closed Hi Hat", "Closed HH", "CH" },
        { 5, "Open Hi Hat", "Open HH", "OH" },
        { 6, "Cymbal", "Cymbal", "CY" },
        { 7, "", "Global Acc", "" },
        { 8, "", "", "" },
        { -2, "", "", "" },
    };

    for (auto& r : rows)
    {
        EXPECT_EQ (DrumMachine::getInstrumentName (r.index), r.name) << r.index;
        EXPECT_EQ (DrumMachine::getTrackShortName (r.index), r.shortName) << r.index;
        EXPECT_EQ (DrumMachine::getInstrumentCode (r.index), r.code) << r.index;
    }

    // Track codes differ from instrument codes at 7, where the instrument code is empty.
    EXPECT_EQ (DrumMachine::getTrackCode (7), "GA");
    EXPECT_EQ (DrumMachine::getTrackCode (4), "CH");
    EXPECT_EQ (DrumMachine::getTrackCode (8), "");
}

TEST (Vocabulary, CodeToIndex)
{
    // Matching is exact: lower case, a trailing space or an unknown code gives -1, the same result
    // as "--". Two codes, GA and AC, share index 7.
    const std::pair<const char*, int> cases[] = {
        { "--", -1 }, { "BD", 0 }, { "SD", 1 }, { "LT", 2 }, { "HT", 3 }, { "CH", 4 }, { "OH", 5 },
        { "CY", 6 }, { "GA", 7 }, { "AC", 7 }, { "bd", -1 }, { "", -1 }, { "XX", -1 }, { "BD ", -1 },
    };

    for (auto& [code, index] : cases)
        EXPECT_EQ (DrumMachine::getInstrumentIndexFromCode (code), index) << code;

    // Stops at 6, since index 7 has an empty instrument code, which would convert to -1.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (DrumMachine::getInstrumentIndexFromCode (DrumMachine::getInstrumentCode (i)), i);
}

TEST (Vocabulary, EffectNames)
{
    // Shifted by one: index -1 reads names[0] and index 9 reads names[10], "Filter".
    const char* names[] = { "InsertNone", "Distortion", "EQ 1", "EQ 2", "Delay", "Reverb", "Chorus",
                            "Bit Crusher", "Dynamics 1", "Dynamics 2", "Filter" };

    for (int i = -1; i < 10; ++i)
        EXPECT_EQ (DrumMachine::getInsertEffectName (i), names[i + 1]) << i;

    EXPECT_EQ (DrumMachine::getInsertEffectName (10), "");
    EXPECT_EQ (DrumMachine::getInsertEffectName (-2), "");
}

TEST (Vocabulary, LowerCaseCodesBuiltAtConstruction)
{
    struct Engine : DrumMachine { juce::String getProductCode() const override { return "X"; }
                                  juce::String getCategory() const override { return {}; }
                                  juce::String getVersion() const override { return {}; }
                                  juce::String getWebPage() const override { return {}; }
                                  juce::String getYear() const override { return {}; }
                                  juce::String getBuildDate() const override { return {}; } } engine;

    // The order follows the instrument indices 0 to 6, with no entry for the global accent.
    EXPECT_EQ (engine.getLowerCaseInstrumentCodes().joinIntoString (";"), "bd;sd;lt;ht;ch;oh;cy");
}

TEST (SharedIdentifiers, ComposedValues)
{
    using namespace SharedIdentifiers;
    EXPECT_EQ (guiWildcard(), "*.k48gui");
    EXPECT_EQ (skinWildcard(), "*.k48skin");
    EXPECT_EQ (guiVersionNumber(), 0x010101);
    EXPECT_EQ (skinElementTypes().size(), 24);
    EXPECT_TRUE (legacyPatternDescription().contains ("read-only mode.\n\nYou can load it"));
    EXPECT_EQ (popupSeparatorHeight, 11);
    EXPECT_EQ (parameterPopupLayoutWidth, 214);
    EXPECT_EQ (patternImportSetupBorder(), juce::BorderSize<int> (15));
    EXPECT_EQ (colourPickerWhite(), juce::Colour (0xffffffff));
    EXPECT_EQ (colourPickerBlack(), juce::Colour (0xff000000));
}

TEST (SharedIdentifiers, EmbeddedFontsLoad)
{
    using namespace SharedIdentifiers;
    // ASSERT rather than EXPECT, because a null typeface would be dereferenced below.
    ASSERT_NE (regularTypeface(), nullptr);
    ASSERT_NE (boldTypeface(), nullptr);
    ASSERT_NE (makerTypeface(), nullptr);
    EXPECT_EQ (regularTypeface()->getName(), "DejaVu Sans");
    EXPECT_EQ (boldTypeface()->getName(), "DejaVu Sans");
    // Lower bounds only, so the exact glyph metrics are left open.
    EXPECT_GT (regularFont (20.0f).getStringWidthFloat ("Bass Drum"), 10.0f);
    EXPECT_GT (makerFont (20.0f).getStringWidthFloat ("BD"), 5.0f);
}
} // namespace
