#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Drops the forbidden characters from what is typed or pasted into a text field and tells
// its owner when it dropped something.
class CharactersInputFilter : public juce::TextEditor::InputFilter
{
public:
    explicit CharactersInputFilter (const juce::String& forbiddenCharacters);

    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;

    const juce::String& getForbiddenCharacters() const noexcept { return forbidden; }
    // Called after a character was dropped; may be empty.
    std::function<void()> onForbiddenCharacter;

private:
    juce::String forbidden;

    JUCE_DECLARE_NON_COPYABLE (CharactersInputFilter)
};
