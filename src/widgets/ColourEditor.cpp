/*
 * Keeps one colour and shows it as text, editable by typing or through a picker. The colour member
 * is the reference and the field only a view of it: typed text counts once Return or a loss of
 * focus commits it, while picker changes arrive as change messages. Every route that changes the
 * colour ends in showColour, which rewrites the field in its normal form.
 */
#include "widgets/ColourEditor.h"

namespace
{
const char* const hexDigits = "0123456789abcdefABCDEF";
constexpr int numDigits = 8;
constexpr int editorWidth = 100;
constexpr int editorHeight = 20;
// Serves both as the hint's text colour and as the picker's starting colour when the current one
// is fully transparent.
const juce::Colour placeholderGrey (0xff808080);
} // namespace

//==============================================================================
ColourEditor::ValueFilter::ValueFilter()
    : juce::TextEditor::LengthAndCharacterRestriction (numDigits, hexDigits)
{
}

juce::String ColourEditor::ValueFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Filtering before measuring keeps separators from using up room: "#ff112233" pasted into an
    // empty field leaves all eight digits. With six digits present and two selected, four are
    // free, so "1234ab" is cut to "1234".
    const auto digitsOnly = newInput.retainCharacters (hexDigits);
    // The selection is replaced by the input, so its characters count as free.
    const int used = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
    const int free = numDigits - used;

    if (free <= 0)
        return {};

    return digitsOnly.substring (0, free);
}

//==============================================================================
ColourEditor::ColourEditor (const juce::String& name)
    : juce::Component (name)
{
    textField.addListener (this);
    // With everything selected on focus, the filter sees a full field as free, so typing replaces
    // the old value at once.
    textField.setSelectAllWhenFocused (true);
    // The field takes ownership of the filter.
    textField.setInputFilter (new ValueFilter(), true);
    textField.setTextToShowWhenEmpty ("AARRGGBB (alpha, red, green, blue)", placeholderGrey);

    addAndMakeVisible (textField);
    addAndMakeVisible (pickerButton);
    pickerButton.addListener (this);

    setBounds (getX(), getY(), editorWidth, editorHeight);
}

ColourEditor::~ColourEditor()
{
    // The call-out owns the picker and may outlive this editor (a skin rebuilt while it is
    // open): it must not report to an editor that is gone.
    if (auto* open = selector.getComponent())
        open->removeChangeListener (this);

    pickerButton.removeListener (this);
    textField.removeListener (this);
}

juce::String ColourEditor::toText (juce::Colour c)
{
    const auto argb = c.getARGB();

    // An empty field lets the hint on the digit order show.
    if (argb == 0)
        return {};

    // Widening from the unsigned value keeps a high alpha from turning into a sign. The conversion
    // drops leading zeros, so 0x0000000f would be just "f" without the padding.
    return juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', numDigits);
}

juce::Colour ColourEditor::fromText (const juce::String& text)
{
    auto digits = text;

    // Padding on the right keeps the typed digits in the leading channels: "80ff" becomes
    // "80ff0000", a half-transparent red, where unpadded it would be read as green and blue.
    while (digits.length() < numDigits)
        digits << '0';

    return juce::Colour ((juce::uint32) digits.getHexValue32());
}

void ColourEditor::setEditedColour (juce::Colour newColour)
{
    colour = newColour;
    showColour();
}

void ColourEditor::showColour()
{
    textField.setText (toText (colour), false);
}

void ColourEditor::applyText()
{
    const auto typed = fromText (textField.getText());

    if (typed != colour)
        colour = typed;

    // Runs even when the colour is unchanged, so that a short or uppercase entry is still
    // rewritten: "FF" becomes "ff000000".
    showColour();
}

//==============================================================================
void ColourEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At the default 100 x 20 the button takes x 80 to 100 and the field is 79 wide, leaving a gap
    // of one pixel. Below 21 pixels the field shrinks to nothing before the button does.
    const int b = juce::jmin (w, 20);
    pickerButton.setBounds (w - b, 0, b, h);
    textField.setBounds (0, 0, juce::jmax (w - b - 1, 0), h);
}

void ColourEditor::buttonClicked (juce::Button*)
{
    openPicker();
}

void ColourEditor::openPicker()
{
    auto picker = std::make_unique<juce::ColourSelector>();
    picker->setName ("background");
    // The grey only gives the picker a visible start; the stored colour stays as it is until the
    // picker reports a change.
    picker->setCurrentColour (colour.getAlpha() == 0 ? placeholderGrey : colour, juce::dontSendNotification);
    picker->addChangeListener (this);
    picker->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    picker->setSize (300, 400);

    // A picker still open from an earlier click no longer reports here.
    if (auto* previous = selector.getComponent())
        previous->removeChangeListener (this);

    // Must be taken before the move below, which leaves picker null.
    selector = picker.get();
    // Without a parent component the call-out sits on the desktop, hence the bounds in screen
    // coordinates. The call returns while the picker is still open.
    juce::CallOutBox::launchAsynchronously (std::move (picker), getScreenBounds(), nullptr);
}

void ColourEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* picker = dynamic_cast<juce::ColourSelector*> (source);

    if (picker == nullptr)
        return;

    const auto picked = picker->getCurrentColour();

    if (picked != colour)
        colour = picked;

    showColour();
}

void ColourEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    applyText();
}

void ColourEditor::textEditorFocusLost (juce::TextEditor&)
{
    applyText();
}

void ColourEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Drops uncommitted typing by showing the stored colour again; a later loss of focus then
    // reads back that same colour.
    showColour();
}
