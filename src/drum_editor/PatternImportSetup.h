#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/SmallComponents.h"
#include "widgets/WindowComponent.h"

class DrumMachine;
class PatternImportMap;

// Which track of a sibling drum machine's pattern feeds each of our seven instrument tracks:
// edits the engine's import map of that kind. Built for one opening and not shown by itself.
// The global-accent pair is not offered and survives "OK". The map is copied when the window is
// built and written back on "OK", each under the instance's preset work (a restore on the host's
// thread rewrites the maps); nothing holds it while the window waits.
class PatternImportSetup : public WindowComponent
{
public:
    static constexpr int numRows = 7;

    PatternImportSetup (DrumMachine& engine, int kind);
    ~PatternImportSetup() override;

    // Track codes of a kind in the order the choices offer them (empty for an unknown kind).
    static juce::StringArray getSourceCodes (int kind);
    // "Bass Drum" for "BD" and so on (exact case); empty for any other code.
    static juce::String instrumentCodeToName (const juce::String& code);
    // A right-pointing arrow drawn in black.
    static std::unique_ptr<juce::Drawable> createArrowIcon();

    struct Row
    {
        juce::ComboBox box;
        juce::Label label;
        std::unique_ptr<Icon> icon;
    };

    struct Header
    {
        juce::Label source { {}, "Source" };
        juce::Label destination { {}, "Destination" };
        std::unique_ptr<Icon> icon;
    };

    void fillSourceChoices (Row& row);
    void showMapping (const PatternImportMap& mapping);
    void sourceChoiceChanged (juce::ComboBox* box);
    void applyMapping();
    void restoreDefault();

    void lookAndFeelChanged() override;
    void resized() override;
    void getContentSize (int& width, int& height) override;
    void buttonClicked (juce::Button* button) override;

    int getKind() const noexcept { return kind; }
    Row& getRow (int index) noexcept { return rows[(size_t) juce::jlimit (0, numRows - 1, index)]; }
    Header& getHeader (int index) noexcept { return headers[(size_t) juce::jlimit (0, 1, index)]; }
    const juce::StringArray& getSourceCodeList() const noexcept { return sourceCodes; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getRestoreDefaultButton() noexcept { return restoreButton; }

private:
    DrumMachine* engine;
    // Whether the kind has a map of the engine's to edit.
    bool mapped;
    int kind;
    std::array<Row, numRows> rows;
    juce::StringArray sourceCodes;
    DialogButtonLF buttonLookAndFeel;
    std::array<Header, 2> headers;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" }, restoreButton { "Restore Default" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternImportSetup)
};
