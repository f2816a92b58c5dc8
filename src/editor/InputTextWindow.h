#pragma once

#include "editor/AlertWindow.h"
#include "editor/CharactersInputFilter.h"

namespace K48
{
// Asks for a name: a text field, a red hint line and Cancel / OK, with OK enabled only while
// the trimmed name is not empty and not taken (names compare ignoring case; the initial text is
// always acceptable). The opener shows it with showOver and reads getText on OK (3).
class InputTextWindow final : public AlertWindow,
                              public juce::TextEditor::Listener
{
public:
    static constexpr int fieldHeight = 25;
    static constexpr int hintHeight = 16;

    // Takes ownership of the filter (may be null).
    InputTextWindow (Caller* caller, const juce::String& title, const juce::String& prompt,
                     const juce::String& initialText, const juce::StringArray& namesTaken,
                     const juce::String& takenText, CharactersInputFilter* filter);
    ~InputTextWindow() override;

    juce::String getText() const;
    bool isTextAcceptable() const;

    // A check of the trimmed text beyond "not empty, not taken": the reason it is refused, empty
    // when it is fine. While it refuses, the hint line says why and OK stays disabled.
    void setNameCheck (std::function<juce::String (const juce::String&)> check);
    // Shows a message on the hint line until the text next changes.
    void showHint (const juce::String& text);

    void resized() override;
    void getContentSize (int& width, int& height) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    TextEditorEx& getEditor() noexcept { return editor; }
    juce::Label& getHint() noexcept { return hint; }
    const juce::String& getForbiddenText() const noexcept { return forbiddenText; }

protected:
    juce::Component* getInitialFocusComponent() override { return &editor; }

private:
    juce::StringArray namesTaken;
    juce::String takenText;
    juce::String initialText;
    juce::Label hint;
    std::unique_ptr<CharactersInputFilter> filter;
    bool rejected = false;
    juce::String forbiddenText;
    std::function<juce::String (const juce::String&)> nameCheck;
    TextEditorEx editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputTextWindow)
};
} // namespace K48
