/*
 * Tests the helpers that find a free name, put caption text into a label and fit a label's height
 * to its text. Tables of cases drive the tests, with the input or case label in the failure
 * message. The caption and height tests work on real juce::Label objects and compute expected
 * sizes from the same font that they pass in or set, so they depend on that font's metrics.
 */
#include <gtest/gtest.h>

#include "widgets/GuiUtilities.h"
#include "PanelTestSupport.h"

using namespace panels_test;

namespace
{
struct UniqueNameCase
{
    const char* name;
    std::vector<const char*> taken;
    const char* expected;
};

TEST (MakeUniqueName, SmallestFreeNumber)
{
    // A free name comes back unchanged; otherwise the lowest free number is added, so with N, N
    // (1), N (2) and N (4) taken the result is N (3). Comparison is case-sensitive, and a suffix
    // already in the name is not counted up: N (1) becomes N (1) (1).
    const UniqueNameCase cases[] = {
        { "N", {}, "N" },
        { "N", { "N" }, "N (1)" },
        { "N", { "N", "N (1)" }, "N (2)" },
        { "N", { "N (1)", "N", "N (2)", "N (4)" }, "N (3)" },
        { "N", { "N", "N (2)" }, "N (1)" },
        { "N", { "n" }, "N" },
        { "N", { "N", "n (1)" }, "N (1)" },
        { "N (1)", { "N (1)" }, "N (1) (1)" },
        { "", { "" }, " (1)" },
        { "", { "x" }, "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray taken;
        for (const auto* t : c.taken)
            taken.add (t);
        EXPECT_EQ (makeUniqueName (c.name, taken), juce::String (c.expected))
            << c.name << " / " << taken.joinIntoString ("|");
    }
}

class TextChanges : public juce::Label::Listener
{
public:
    void labelTextChanged (juce::Label*) override { ++changes; }
    int changes = 0;
};

struct CaptionCase
{
    const char* text;
    // One more than the number of semicolons, except that empty text has 0 lines.
    int lines;
    const char* shown;
    std::vector<const char*> pieces;
};

TEST (CaptionText, LinesSplitAtSemicolonsWithoutNotification)
{
    const CaptionCase cases[] = {
        { "abc", 1, "abc", { "abc" } },
        { "", 0, "", {} },
        { "a;b", 2, "a\nb", { "a", "b" } },
        { "a;", 2, "a\n", { "a", "" } },
        { ";", 2, "\n", { "", "" } },
        { "a;;bbbbbbbbbb", 3, "a\n\nbbbbbbbbbb", { "a", "", "bbbbbbbbbb" } },
        { "one two;x", 2, "one two\nx", { "one two", "x" } },
    };

    const auto font = embeddedFont (17.0f);
    for (const auto& c : cases)
    {
        juce::Label label;
        // The starting text differs from every expected one, so a helper that left the label alone
        // would fail, even for the empty caption.
        label.setText ("before", juce::dontSendNotification);
        TextChanges changes;
        label.addListener (&changes);

        EXPECT_EQ (setCaptionText (label, c.text), c.lines) << c.text;
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << c.text;

        // The negative start shows that the width is written in every case: empty text has to set
        // it to 0.
        float widest = -1.0f;
        label.setText ("before", juce::dontSendNotification);
        EXPECT_EQ (setCaptionTextMeasured (label, c.text, font, widest), c.lines) << c.text;
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << c.text;

        float expectedWidest = 0.0f;
        // Each line is measured alone and the widest counts; for "a;;bbbbbbbbbb" that is the width
        // of the ten letters.
        for (const auto* piece : c.pieces)
            expectedWidest = juce::jmax (expectedWidest, font.getStringWidthFloat (piece));
        EXPECT_FLOAT_EQ (widest, expectedWidest) << c.text;

        // Covers both helpers, as the listener stays attached throughout.
        EXPECT_EQ (changes.changes, 0) << c.text;
        label.removeListener (&changes);
    }
}

//==============================================================================
struct HeightCase
{
    const char* label;
    const char* text;
    int width;         // given to getLabelTextHeight
    int startWidth;    // the label's own width before
    int expectedWidth;
    int expectedLines; // lines of 20 pixels, plus the border of 1 above and below
};

// The text box's top is rounded down and its bottom up, so a fraction of a pixel of the
// face's extent may add one pixel.
constexpr int roundingAllowance = 1;

TEST (LabelTextHeight, HeightOfWrappedTextPlusBorder)
{
    const auto font = embeddedFont (20.0f);
    const auto word = font.getStringWidth ("wwwww");
    // If a word were 100 pixels wide, the label would be 160 and its inside 150: enough for one
    // word but not for two, so each word gets its own line.
    const auto oneWordWide = word + 10 + word / 2; // border 5 each side, no room for a second word

    // A start width of 10 must be replaced by the width passed in, while a passed width of 0 keeps
    // the label's own. A trailing line feed adds no height.
    const HeightCase cases[] = {
        { "oneLine", "short", 300, 10, 300, 1 },
        { "lineFeeds", "one\ntwo\nthree", 300, 10, 300, 3 },
        { "emptyLastLineHasNoGlyphs", "one\n", 300, 10, 300, 1 },
        { "wrapsAtSpaces", "wwwww wwwww wwwww", oneWordWide, 10, oneWordWide, 3 },
        { "zeroMeansOwnWidth", "wwwww wwwww", 0, oneWordWide, oneWordWide, 2 },
        { "empty", "", 300, 10, 300, 0 },
    };

    for (const auto& c : cases)
    {
        juce::Label label;
        label.setFont (font);
        label.setText (c.text, juce::dontSendNotification);
        label.setBounds (7, 9, c.startWidth, 3);
        // The expected sizes rest on this border: 2 pixels in height and 10 in width.
        ASSERT_EQ (label.getBorderSize(), juce::BorderSize<int> (1, 5, 1, 5));

        getLabelTextHeight (label, c.width);
        EXPECT_EQ (label.getPosition(), juce::Point<int> (7, 9)) << c.label;
        EXPECT_EQ (label.getWidth(), c.expectedWidth) << c.label;
        // Three lines give 3 * 20 + 2 = 62, and 63 is still accepted. Empty text must give exactly
        // 2.
        const auto textHeight = c.expectedLines * 20 + 2;
        EXPECT_GE (label.getHeight(), textHeight) << c.label;
        EXPECT_LE (label.getHeight(), textHeight + (c.expectedLines > 0 ? roundingAllowance : 0)) << c.label;
    }
}

TEST (LabelTextHeight, NoWidthAnywhereChangesNothing)
{
    const int widths[] = { 0, -5 };
    for (const auto width : widths)
    {
        juce::Label label;
        label.setFont (embeddedFont (20.0f));
        label.setText ("text", juce::dontSendNotification);
        // With no width in the label or the argument there is nothing to wrap to, so even the
        // height of 17 must survive.
        label.setBounds (3, 4, 0, 17);
        getLabelTextHeight (label, width);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (3, 4, 0, 17)) << width;
    }
}
} // namespace
