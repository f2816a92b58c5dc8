#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ClickableLabel.h"
#include "widgets/GlobalGuiTheme.h"

#include <functional>
#include <memory>

// The colour of the theme table that applies to the component (its editor's own theme when
// it has one, else the process-wide one).
juce::Colour browserThemeColour (const juce::Component* component, GlobalGuiTheme& shared, int index);

// Sets the look-and-feel button colours and the drawable-button backgrounds to transparent.
void makeButtonBackgroundTransparent (juce::Button& button);

// A collapsible block header: an arrow that toggles the block, the title, and room for items a
// subclass adds after the title.
class PaneBlockHeader : public juce::Component
{
public:
    explicit PaneBlockHeader (const juce::String& titleText);
    ~PaneBlockHeader() override;

    std::function<void (bool expanded)> onToggle;
    std::function<void (ClickableLabel&)> onTitleClicked;
    juce::Array<juce::GridItem> extraItems;
    juce::Array<juce::Grid::TrackInfo> extraColumns;
    juce::DrawableButton arrow { {}, juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> expandedIcon;
    std::unique_ptr<juce::Drawable> collapsedIcon;
    ClickableLabel title;
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    void resized() override;
    void lookAndFeelChanged() override;

    bool isExpanded() const { return arrow.getToggleState(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaneBlockHeader)
};

// An on/off switch drawn as a slide switch.
class ActivityButton : public juce::DrawableButton
{
public:
    ActivityButton();
    ~ActivityButton() override;

    void lookAndFeelChanged() override;

    std::unique_ptr<juce::Drawable> onIcon;
    std::unique_ptr<juce::Drawable> offIcon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityButton)
};

// A block header with an on/off switch at its right end; the title is clickable while on.
class ActivityHeader : public PaneBlockHeader
{
public:
    explicit ActivityHeader (const juce::String& titleText);
    ~ActivityHeader() override;

    std::function<void (ActivityHeader&)> onActivityChanged;
    ActivityButton activitySwitch;

    void resized() override;

private:
    void switchChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityHeader)
};

// A button showing one icon in the theme's icon colour.
class IconButton : public juce::DrawableButton
{
public:
    // Takes ownership of the icon (drawn in black).
    explicit IconButton (std::unique_ptr<juce::Drawable> icon);
    ~IconButton() override;

    void resized() override;
    void lookAndFeelChanged() override;

    juce::Colour iconColour { 0xff000000 };
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

protected:
    // The image in use: normal-on when toggled on and there is one, else normal.
    juce::Drawable* getImageInUse() const;
    void applyColours();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

// The search field: hint text when empty and a clear button at its right end.
class SearchInput : public juce::TextEditor
{
public:
    explicit SearchInput (const juce::String& emptyText);
    ~SearchInput() override;

    std::function<void()> onSearchTextChanged;
    std::function<void()> onSearchConfirmed;
    std::function<void()> onSearchFocusLost;
    juce::DrawableButton clearButton { {}, juce::DrawableButton::ImageFitted };
    juce::Colour iconColour { 0xff000000 };
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    // What Escape and the clear button do: empty the field and confirm.
    void clearSearch();

    void resized() override;
    void lookAndFeelChanged() override;

private:
    void searchTextChanged();
    void applyColours();

    juce::String emptyFieldText;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchInput)
};
