/*
 * Runs each edit of the name through one place, textEditorTextChanged, which strips leading
 * blanks, asks isTextAcceptable and from the answer sets the hint line and the enabled state of
 * the default button. The character filter reports through the rejected flag, which the next text
 * change reads and clears. Return and Escape in the field end in the same buttonClicked as the
 * buttons, so the caller sees one path for a result.
 */
#include "editor/InputTextWindow.h"

#include "widgets/GuiUtilities.h"

namespace K48
{
InputTextWindow::InputTextWindow (Caller* c, const juce::String& title, const juce::String& prompt,
                                  const juce::String& initial, const juce::StringArray& taken,
                                  const juce::String& takenMessage, CharactersInputFilter* inputFilter)
    : AlertWindow (c, title, prompt),
      namesTaken (taken),
      takenText (takenMessage),
      initialText (initial),
      filter (inputFilter)
{
    hint.setColour (juce::Label::textColourId, theme->colours[2]);
    hint.setJustificationType (juce::Justification::topLeft);
    addChildComponent (hint);

    editor.setText (initialText, juce::dontSendNotification);
    // The name is selected once, here. Selecting on every focus gain would let a late focus
    // event (the menu's window handing the keys back, a re-grab) select what was already typed,
    // so the next key replaced it.
    editor.setSelectAllWhenFocused (false);
    editor.setHighlightedRegion ({ 0, editor.getTotalNumChars() });
    editor.setIndents (3, 3);
    // The false leaves the filter owned by this window's unique_ptr; the destructor takes it out
    // of the editor again.
    editor.setInputFilter (filter.get(), false);
    editor.addListener (this);
    addAndMakeVisible (editor);

    addButton (cancelId, true, false);
    addButton (okId, false, true);

    if (filter != nullptr)
    {
        forbiddenText = "Characters not allowed:";
        // Lists the characters one by one after the caption, so a filter that forbids * and ?
        // gives "Characters not allowed: * ?".
        for (auto p = filter->getForbiddenCharacters().getCharPointer(); ! p.isEmpty(); ++p)
            forbiddenText << " " << juce::String::charToString (*p);

        filter->onForbiddenCharacter = [this] { rejected = true; };
    }

    updateSizeFromContent();
    resized();
    // The first pass sets the default button's state for the initial text. The hint is hidden
    // afterwards so that the window does not open with a message before anything was typed.
    textEditorTextChanged (editor);
    hint.setVisible (false);
}

InputTextWindow::~InputTextWindow()
{
    editor.removeListener (this);
    editor.setInputFilter (nullptr, false);
}

juce::String InputTextWindow::getText() const
{
    return editor.getText().trim();
}

// The name check comes before the list of taken names, so it can refuse even the initial text.
// Taken names match without regard to case, but the exception for the initial text is exact: with
// "Lead" as initial text and also taken, "Lead" passes and "lead" is refused.
bool InputTextWindow::isTextAcceptable() const
{
    const auto text = getText();
    if (text.isEmpty())
        return false;

    if (nameCheck != nullptr && nameCheck (text).isNotEmpty())
        return false;

    if (! namesTaken.contains (text, true))
        return true;

    return text == initialText;
}

void InputTextWindow::getContentSize (int& width, int& height)
{
    int rowWidth = 0;
    // Also sizes the buttons, as their widths decide the row: widths of 60 and 50 with a gap of 10
    // need 120. The 25 at the end of the height sum is the button height set here.
    for (auto* b : buttons)
    {
        b->setSize (buttonLookAndFeel.getTextButtonWidthToFitText (*b, 25), 25);
        rowWidth += b->getWidth();
    }
    if (buttons.size() > 1)
        rowWidth += 10 * (buttons.size() - 1);

    getLabelTextHeight (message, 300);

    width = juce::jmax (message.getWidth(), rowWidth);
    height = padding.getTop() + message.getHeight() + fieldHeight + hintHeight + padding.getBottom() + 25;
}

void InputTextWindow::resized()
{
    AlertWindow::resized();

    if (getWidth() < 1 || getHeight() < 1)
        return;

    editor.setBounds (contentArea.getX(), message.getBottom() + padding.getTop(), contentArea.getWidth(), fieldHeight);
    hint.setBounds (contentArea.getX(), editor.getBottom(), contentArea.getWidth(), hintHeight);
}

void InputTextWindow::textEditorTextChanged (juce::TextEditor&)
{
    const auto text = editor.getText();
    const auto stripped = text.trimStart();
    // Set without notification, so this does not call itself again. Blanks at the end stay in the
    // field, or a space between two words could not be typed; getText trims them.
    if (stripped.length() != text.length())
        editor.setText (stripped, juce::dontSendNotification);

    const bool acceptable = isTextAcceptable();

    // A rejected character takes the hint line for this one change, even when the remaining text
    // is fine; the button still follows acceptable.
    if (rejected)
    {
        hint.setText (forbiddenText, juce::dontSendNotification);
        hint.setVisible (true);
        rejected = false;
    }
    else if (acceptable)
    {
        hint.setVisible (false);
    }
    else
    {
        const auto refused = nameCheck != nullptr && getText().isNotEmpty() ? nameCheck (getText()) : juce::String();
        // The reason from the name check goes first, then the taken message; an empty name leaves
        // the line blank.
        hint.setText (refused.isNotEmpty() ? refused : getText().isNotEmpty() ? takenText : juce::String(),
                      juce::dontSendNotification);
        hint.setVisible (true);
    }

    if (defaultButton != nullptr)
        defaultButton->setEnabled (acceptable);
}

void InputTextWindow::setNameCheck (std::function<juce::String (const juce::String&)> check)
{
    nameCheck = std::move (check);
    // Applies the new check to the text already in the field, so a refusal shows at once.
    textEditorTextChanged (editor);
}

void InputTextWindow::showHint (const juce::String& text)
{
    hint.setText (text, juce::dontSendNotification);
    hint.setVisible (text.isNotEmpty());
}

void InputTextWindow::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return does not pass through the button's enabled state, so the name is checked again here.
    if (isTextAcceptable() && defaultButton != nullptr)
        buttonClicked (defaultButton);
}

void InputTextWindow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (escapeButton != nullptr)
        buttonClicked (escapeButton);
}
} // namespace K48
