/*
 * Checks a colour field that shows its value as ARGB hex digits and opens a colour picker from a
 * button. The text tests build an editor without a window and drive its text field directly,
 * covering conversion, layout, filtering and the moments when typed text is applied. The picker
 * tests share a fixture that skips them without a display, and they place the editor in a host
 * component on the desktop. Changes that travel through the message queue are checked after
 * messages have been pumped.
 */
#include <gtest/gtest.h>

#include "widgets/ColourEditor.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// Hands the key straight to the field, so the caller needs neither a window nor keyboard focus.
void pressKey (juce::TextEditor& field, int keyCode)
{
    field.keyPressed (juce::KeyPress (keyCode));
    // The field tells its listeners through its message queue.
    testing_support::pumpMessages (20);
}

TEST (ColourEditorTest, TextFormInBothDirections)
{
    struct Case
    {
        juce::uint32 argb;
        const char* text;
    };
    // Colour 0 is written as an empty text, not as eight zeros, while 0x0000000f keeps its leading
    // zeros. Both directions run on the same row, so the empty text must also read back as 0.
    const Case cases[] = {
        { 0x00000000, "" },
        { 0xff000000, "ff000000" },
        { 0x0000000f, "0000000f" },
        { 0x80102030, "80102030" },
        { 0xffabcdef, "ffabcdef" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ColourEditor::toText (juce::Colour (c.argb)), c.text);
        EXPECT_EQ (ColourEditor::fromText (c.text).getARGB(), c.argb);
    }

    // Short texts are padded on the right.
    struct Short
    {
        const char* text;
        juce::uint32 argb;
    };
    // Padding on the right makes the first digits alpha: "8" becomes 80000000, and the six digits
    // "FF0000" become ff000000, which is opaque black and not red.
    const Short shorts[] = { { "ff", 0xff000000 }, { "8", 0x80000000 }, { "FF0000", 0xff000000 }, { "", 0 } };
    for (const auto& s : shorts)
    {
        SCOPED_TRACE (s.text);
        EXPECT_EQ (ColourEditor::fromText (s.text).getARGB(), s.argb);
    }
}

TEST (ColourEditorTest, BuiltByTheFactoryAtItsOwnSize)
{
    ControlParameters params;
    ControlSkin skin (&params.manager);
    // The element asks for 300 x 5, but just its position is taken; the editor keeps its own 100 x
    // 20.
    std::unique_ptr<juce::Component> built (skin.createComponent (element (R"(<ColourEditor name="ce" x="30" y="40" w="300" h="5"/>)")));
    auto* editor = dynamic_cast<ColourEditor*> (built.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "ce");
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 100, 20));
}

TEST (ColourEditorTest, SizeAndLayout)
{
    ColourEditor editor ("colour");
    EXPECT_EQ (editor.getName(), "colour");
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    // The button is a square as high as the editor, at the right edge: 100 - 20 = 80. The field
    // gets the 79 pixels before it, which leaves a gap of one pixel.
    EXPECT_EQ (editor.getPickerButton().getBounds(), juce::Rectangle<int> (80, 0, 20, 20));
    EXPECT_EQ (editor.getTextField().getBounds(), juce::Rectangle<int> (0, 0, 79, 20));
    EXPECT_EQ (editor.getPickerButton().getButtonText(), "#");

    // Narrower than it is high: the button shrinks to the full 15 pixels, and the field, for which
    // 15 - 15 - 1 would be negative, stops at width 0.
    editor.setSize (15, 20);
    EXPECT_EQ (editor.getPickerButton().getBounds(), juce::Rectangle<int> (0, 0, 15, 20));
    EXPECT_EQ (editor.getTextField().getWidth(), 0);

    // Empty at colour 0, with a grey hint that names the digit order.
    EXPECT_TRUE (editor.getTextField().getText().isEmpty());
    EXPECT_TRUE (editor.getTextField().getTextToShowWhenEmpty().containsIgnoreCase ("alpha"));
}

TEST (ColourEditorTest, InputFilterKeepsEightHexDigits)
{
    struct Case
    {
        const char* what;
        const char* before;
        bool selectAll;
        const char* typed;
        const char* after;
    };
    // The order of filtering matters in the second row: cutting "zz12-x34#yy5678" to eight
    // characters first would leave just 1234. In the third row four of eight places are taken, so
    // 1234 fits and 56 is lost.
    const Case cases[] = {
        { "twelve digits into an empty field", "", false, "0123456789ab", "01234567" },
        { "other characters dropped first", "", false, "zz12-x34#yy5678", "12345678" },
        { "room left in the field", "ffff", false, "123456", "ffff1234" },
        { "a full field takes nothing", "ffffffff", false, "12", "ffffffff" },
        { "a selection is free room", "ffffffff", true, "12", "12" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ColourEditor editor;
        auto& field = editor.getTextField();
        // setText bypasses the input filter and sets up the starting state; insertTextAtCaret
        // below goes through the filter, as typing does.
        field.setText (c.before, false);
        field.moveCaretToEnd();
        if (c.selectAll)
            field.selectAll();
        field.insertTextAtCaret (c.typed);
        EXPECT_EQ (field.getText(), c.after);
    }
}

TEST (ColourEditorTest, ReturnAppliesEscapeRestoresFocusLossApplies)
{
    struct Case
    {
        const char* what;
        juce::uint32 start;
        const char* typed;
        int key;   // 0: focus lost
        juce::uint32 expectedColour;
        const char* expectedText;
    };
    // In the capitals row the colour stays the same, yet the text must still be rewritten in lower
    // case, so the rewrite cannot depend on a colour change.
    const Case cases[] = {
        { "ff and return", 0x12345678, "ff", juce::KeyPress::returnKey, 0xff000000, "ff000000" },
        { "ff and escape", 0x12345678, "ff", juce::KeyPress::escapeKey, 0x12345678, "12345678" },
        { "same colour in capitals", 0xff000000, "FF000000", juce::KeyPress::returnKey, 0xff000000, "ff000000" },
        { "emptied field reads as 0", 0x12345678, "", juce::KeyPress::returnKey, 0x00000000, "" },
        { "focus lost applies", 0x12345678, "8", 0, 0x80000000, "80000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ColourEditor editor;
        editor.setEditedColour (juce::Colour (c.start));
        auto& field = editor.getTextField();
        // Set without a change notification, so it is the key or the focus loss below that decides
        // what happens to the text.
        field.setText (c.typed, false);

        if (c.key != 0)
            pressKey (field, c.key);
        else
            editor.textEditorFocusLost (field);

        EXPECT_EQ (editor.getEditedColour().getARGB(), c.expectedColour);
        EXPECT_EQ (field.getText(), c.expectedText);
    }
}

//==============================================================================
class ColourEditorPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // Finds the call-out box by walking up from the selector. The box closes through the message
    // queue, so messages are pumped before the caller looks again; a null selector is accepted.
    static void closeCallOut (juce::ColourSelector* selector)
    {
        if (selector == nullptr)
            return;
        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
        testing_support::pumpMessages (50);
    }
};

TEST_F (ColourEditorPickerTest, PickerStartsGreyForTransparentAndReportsChanges)
{
    struct Case
    {
        juce::uint32 start;
        juce::uint32 shownInPicker;
    };
    // A start colour with alpha 0 shows as opaque grey, even 0x00ff0000 with its full red; an
    // opaque one is shown unchanged.
    const Case cases[] = { { 0x00000000, 0xff808080 }, { 0x00ff0000, 0xff808080 }, { 0xff102030, 0xff102030 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.start));
        juce::Component host;
        host.setBounds (40, 40, 200, 100);
        ColourEditor editor;
        host.addAndMakeVisible (editor);
        host.addToDesktop (0);
        editor.setEditedColour (juce::Colour (c.start));

        editor.openPicker();
        // The selector lives in the call-out, not in this test, so a safe pointer is held that
        // turns null when the selector is deleted.
        juce::Component::SafePointer<juce::ColourSelector> selector (editor.getOpenSelector());
        ASSERT_NE (selector.getComponent(), nullptr);
        EXPECT_EQ (selector->getName(), "background");
        EXPECT_EQ (selector->getCurrentColour().getARGB(), c.shownInPicker);
        EXPECT_EQ (selector->getWidth(), 300);
        EXPECT_EQ (selector->getHeight(), 400);

        // Opening alone changes nothing in the editor.
        testing_support::pumpMessages (20);
        EXPECT_EQ (editor.getEditedColour().getARGB(), c.start);

        selector->setCurrentColour (juce::Colour (0xff445566), juce::sendNotificationAsync);
        testing_support::pumpMessages (20);
        EXPECT_EQ (editor.getEditedColour().getARGB(), 0xff445566u);
        EXPECT_EQ (editor.getTextField().getText(), "ff445566");

        closeCallOut (selector.getComponent());
        EXPECT_EQ (editor.getOpenSelector(), nullptr);
        host.removeFromDesktop();
    }
}

TEST_F (ColourEditorPickerTest, EditorThatGoesLeavesTheOpenPicker)
{
    juce::Component host;
    host.setBounds (40, 40, 200, 100);
    // Held by pointer so that the test can destroy the editor while the host and the picker live
    // on.
    auto editor = std::make_unique<ColourEditor>();
    host.addAndMakeVisible (*editor);
    host.addToDesktop (0);

    editor->openPicker();
    juce::Component::SafePointer<juce::ColourSelector> selector (editor->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);

    // The skin is rebuilt while the picker is open.
    editor.reset();

    // The picker reports to no one (under the sanitizers, a report to the gone editor fails here).
    selector->setCurrentColour (juce::Colour (0xff112233), juce::sendNotificationSync);
    // The change before this one notified inside the call, this one goes through the queue, so
    // both routes are tried after the editor has gone.
    selector->setCurrentColour (juce::Colour (0xff445566), juce::sendNotificationAsync);
    testing_support::pumpMessages (20);
    EXPECT_NE (selector.getComponent(), nullptr);

    closeCallOut (selector.getComponent());
    host.removeFromDesktop();
}
} // namespace
