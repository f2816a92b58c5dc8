#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// A colour typed as eight hexadecimal digits (alpha, red, green, blue), with a "#" button that
// opens a colour picker in a call-out. The colour lives only in the widget.
class ColourEditor : public juce::Component,
                     public juce::Button::Listener,
                     public juce::ChangeListener,
                     public juce::TextEditor::Listener
{
public:
    // At most eight characters, hexadecimal digits only; other characters are dropped first,
    // then the rest is cut to the room left in the field (a selection counts as free room).
    class ValueFilter : public juce::TextEditor::LengthAndCharacterRestriction
    {
    public:
        ValueFilter();
        juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
    };

    explicit ColourEditor (const juce::String& name = {});
    ~ColourEditor() override;

    juce::Colour getEditedColour() const noexcept { return colour; }
    // Stores the colour and shows it in the field.
    void setEditedColour (juce::Colour newColour);

    // Eight lowercase digits, AARRGGBB; empty for 0x00000000.
    static juce::String toText (juce::Colour c);
    // Short texts are padded with zero digits on the right before reading.
    static juce::Colour fromText (const juce::String& text);

    // Opens the picker over the editor (what the "#" button does).
    void openPicker();
    // The picker launched by this editor while it is open, else null.
    juce::ColourSelector* getOpenSelector() const noexcept { return selector.getComponent(); }

    juce::TextEditor& getTextField() noexcept { return textField; }
    juce::TextButton& getPickerButton() noexcept { return pickerButton; }

    // juce::Component
    void resized() override;

    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;

    // juce::ChangeListener
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // juce::TextEditor::Listener
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    void applyText();
    void showColour();

    juce::TextEditor textField;
    juce::TextButton pickerButton { "#" };
    juce::Colour colour { 0x00000000 };
    // The call-out owns the selector; this only tracks it, so the editor can leave it when it goes.
    juce::Component::SafePointer<juce::ColourSelector> selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourEditor)
};
