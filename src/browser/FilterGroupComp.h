#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ClickableLabel.h"
#include "browser/TagFilter.h"
#include "widgets/DefaultLookAndFeel.h"

class FilterComp;

// The look of tag chips and All/Any toggles: text buttons padded by a quarter of their height.
class TagButtonLAF : public ContentBrowserLAF
{
public:
    using ContentBrowserLAF::ContentBrowserLAF;
    float getButtonPaddingRatio() override { return 0.25f; }
};

// One tag as a chip. States: -1 not set yet, 0 mixed, 1 on, 2 off.
class FilterTagComp : public juce::TextButton
{
public:
    FilterTagComp (FilterComp& panel, const juce::String& tag);
    ~FilterTagComp() override;

    void updateIcons();
    // Width and height the chip wants (it is given this size).
    void updateWidth();

    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }
    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // What a left click does: the next state of the cycle, mirrored into the panel's arrays.
    // False (nothing changes) for a locked, unset or disabled chip.
    bool leftClick();
    // Enabled, and its parent too.
    bool isLive() const;

    // Colours of a highlighted chip: red, green and blue times 1 / 1.15, truncated.
    static juce::Colour darken (juce::Colour colour);

    FilterComp* panel;
    int state = -1;
    int initialState = -1;
    int cycleStart = -1;
    bool showIcons = false;
    bool locked = false;
    juce::Rectangle<float> iconArea;
    std::unique_ptr<juce::Drawable> modifiedIcon;
    std::unique_ptr<juce::Drawable> lockedIcon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTagComp)
};

// The All/Any toggle of a group.
class FilterTagsOperatorComp : public juce::TextButton
{
public:
    FilterTagsOperatorComp (FilterComp& panel, TagGroup& group);
    ~FilterTagsOperatorComp() override;

    void updateText();
    void clicked() override;
    void lookAndFeelChanged() override;

    FilterComp* panel;
    TagGroup* group;
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

private:
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTagsOperatorComp)
};

// The panel's chip arrays as sets, made once for all the rows of a refresh. Given the tags of
// interest (the tags that have chips), only those are kept: a look-up costs the same, and a
// refresh of a panel whose arrays hold a huge tag list makes no huge sets.
struct ChipStates
{
    ChipStates (const juce::StringArray& selected, const juce::StringArray& partial, const juce::StringArray& locked,
                const juce::StringArray& initialSelected, const juce::StringArray& initialPartial,
                const DistinctStrings* interest = nullptr)
    {
        const auto take = [interest] (DistinctStrings& set, const juce::StringArray& list)
        {
            for (const auto& t : list)
                if (interest == nullptr || interest->contains (t))
                    set.add (t);
        };

        take (this->selected, selected);
        take (this->partial, partial);
        take (this->locked, locked);
        take (this->initialSelected, initialSelected);
        take (this->initialPartial, initialPartial);
    }

    // 0 mixed (in partial), 1 on (in selected), 2 off; exact comparison.
    int stateOf (const juce::String& tag) const { return partial.contains (tag) ? 0 : (selected.contains (tag) ? 1 : 2); }
    int initialStateOf (const juce::String& tag) const
    {
        return initialPartial.contains (tag) ? 0 : (initialSelected.contains (tag) ? 1 : 2);
    }

    DistinctStrings selected, partial, locked, initialSelected, initialPartial;
};

// One group row: icon, title, All/Any toggle and the chips flowing below like words. A row shows
// chips for the first chipLimit tags of its group (at most maxChips; the panel gives less once
// its own budget is spent) and then the line "and N more": a row's components and its layout
// stay bounded whatever the group holds, and the tags without a chip keep the state the panel's
// arrays give them.
class FilterGroupComp : public juce::Component,
                        public juce::AsyncUpdater
{
public:
    FilterGroupComp (FilterComp& panel, TagGroup& group, int chipLimit = maxChips);
    ~FilterGroupComp() override;

    void updateEditable();
    void updateChips (bool enabled, bool icons, const ChipStates& states);
    void rebuildChips();
    void layoutRow();

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void handleAsyncUpdate() override { rebuildChips(); }

    static constexpr int maxChips = 300;
    // Tags of the group shown without a chip (those after the first chipLimit).
    int getNumTagsWithoutChip() const noexcept;

    juce::SharedResourcePointer<GlobalGuiTheme> theme;
    TagButtonLAF look;
    FilterComp* panel;
    TagGroup* group;
    juce::Colour iconColour { 0xff000000 };
    juce::DrawableButton icon { {}, juce::DrawableButton::ImageFitted };
    ClickableLabel title;
    juce::OwnedArray<FilterTagComp> chips;
    FilterTagsOperatorComp operatorToggle;
    // "and N more", below the chips, while the group has tags without a chip.
    juce::Label moreLabel;
    int width = 0;
    bool editable = false;
    // How many of the group's first tags get chips.
    const int chipLimit;

private:
    void recolourIcon();
    std::unique_ptr<juce::Drawable> iconImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGroupComp)
};

// Our own drawings of the row and chip marks, as SVG text in black.
namespace TagIcons
{
std::unique_ptr<juce::Drawable> createFactoryGroupIcon();   // a factory building, 512 x 512
std::unique_ptr<juce::Drawable> createUserGroupIcon();      // a person, 448 x 512
std::unique_ptr<juce::Drawable> createModifiedIcon();       // an asterisk, 448 x 512
std::unique_ptr<juce::Drawable> createLockedIcon();         // a crossed circle, 512 x 512
} // namespace TagIcons
