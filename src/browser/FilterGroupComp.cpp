/*
 * Builds one tag group's row of title, All/Any toggle and wrapping chips, and turns clicks into
 * changes of the panel's selection. rebuildChips makes chips with an unset state, updateChips then
 * gives them their state from the panel's arrays, and layoutRow derives the row's height from its
 * width. A left click runs the other way: the chip steps its state, writes it to the panel's
 * arrays, then reports through onSelectionChanged. Rows hold plain pointers to the panel and the
 * group, so both must outlive them.
 */
#include "browser/FilterGroupComp.h"
#include "browser/FilterComp.h"

//==============================================================================
namespace TagIcons
{
namespace
{
std::unique_ptr<juce::Drawable> make (const char* svg)
{
    return createDrawableFromSvg (svg, (int) std::strlen (svg));
}
} // namespace

std::unique_ptr<juce::Drawable> createFactoryGroupIcon()
{
    // Saw-tooth roof, a chimney and two windows.
    return make (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
                 R"(<path d="M32 480V208l128 80v-80l128 80v-80l128 80V32h64v448zM96 400h64v-64H96zm128 0h64v-64h-64zm128 0h64v-64h-64z"/></svg>)");
}

std::unique_ptr<juce::Drawable> createUserGroupIcon()
{
    // A head over rounded shoulders.
    return make (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">)"
                 R"(<path d="M224 256a112 112 0 1 0 0-224 112 112 0 1 0 0 224zM152 304C68 304 0 372 0 456v24h448v-24c0-84-68-152-152-152z"/></svg>)");
}

std::unique_ptr<juce::Drawable> createModifiedIcon()
{
    // Three crossing bars.
    return make (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">)"
                 R"(<path d="M192 64h64v152l132-76 32 55-132 77 132 77-32 55-132-76v152h-64V328L60 404l-32-55 132-77-132-77 32-55 132 76z"/></svg>)");
}

std::unique_ptr<juce::Drawable> createLockedIcon()
{
    // A ring with a diagonal bar.
    return make (R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
                 R"(<path fill-rule="evenodd" d="M256 16a240 240 0 1 1 0 480 240 240 0 1 1 0-480zm-124 160a160 160 0 0 0 204 204zm248 160a160 160 0 0 0-204-204z"/></svg>)");
}
} // namespace TagIcons

//==============================================================================
FilterTagComp::FilterTagComp (FilterComp& owner, const juce::String& tag) : juce::TextButton (tag), panel (&owner)
{
    modifiedIcon = TagIcons::createModifiedIcon();
    lockedIcon = TagIcons::createLockedIcon();

    for (auto* mark : { modifiedIcon.get(), lockedIcon.get() })
    {
        if (mark == nullptr)
            continue;

        // The drawings name no fill, so SVG paints them black, which is the colour to replace
        // here. Marks let mouse clicks through, so a click on one still reaches the chip.
        mark->replaceColour (juce::Colour (0xff000000), juce::Colour (0xffffffff));
        addChildComponent (mark);
        mark->setInterceptsMouseClicks (false, false);
    }

    setWantsKeyboardFocus (false);
    updateWidth();
    setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colour (0x00000000));
    setColour (DefaultLookAndFeel::buttonOutlineOnColourId, juce::Colour (0x00000000));
}

FilterTagComp::~FilterTagComp() = default;

// At most one mark shows, and a lock hides the modified mark. Call this after changing showIcons,
// locked, state or initialState, since none of them updates the marks by itself.
void FilterTagComp::updateIcons()
{
    if (modifiedIcon == nullptr || lockedIcon == nullptr)
        return;

    if (! showIcons)
    {
        modifiedIcon->setVisible (false);
        lockedIcon->setVisible (false);
    }
    else if (locked)
    {
        lockedIcon->setVisible (true);
        modifiedIcon->setVisible (false);
    }
    else
    {
        lockedIcon->setVisible (false);
        modifiedIcon->setVisible (state != initialState);
    }
}

void FilterTagComp::updateWidth()
{
    auto width = getLookAndFeel().getTextButtonWidthToFitText (*this, 16);

    if (showIcons)
        width += (int) (4.0f + 8.0f);   // icon area right edge

    setSize (width, 16);
}

void FilterTagComp::resized()
{
    iconArea = { 4.0f, 4.0f, 8.0f, 8.0f };

    for (auto* mark : { modifiedIcon.get(), lockedIcon.get() })
        if (mark != nullptr)
            mark->setTransformToFit (iconArea, juce::RectanglePlacement::centred);
}

juce::Colour FilterTagComp::darken (juce::Colour c)
{
    // A channel of 255 gives 221.7 and is cut to 221.
    constexpr float factor = 0.86956525f;
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), c.getAlpha());
}

void FilterTagComp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& colours = GlobalGuiTheme::forComponent (this, *panel->theme).colours;
    const bool live = isLive();
    const auto off = live ? colours[17] : colours[20];
    const auto on = live ? colours[18] : colours[21];
    const auto text = live ? colours[19] : colours[22];
    const int w = getWidth(), h = getHeight();
    const auto area = getLocalBounds();

    // A mixed chip is filled with the off colour, then its lower half is covered with the on
    // colour: at height 16 the second shape starts at 8.
    if (state == 0)
    {
        fillRoundedRectangle (g, area, 4.0f, highlighted ? darken (off) : off);
        fillTagShape (g, juce::Rectangle<int> (0, h / 2, w, h - h / 2).toFloat(), 16, on);
    }
    else
    {
        const auto fill = state == 1 ? on : off;
        fillRoundedRectangle (g, area, 4.0f, highlighted ? darken (fill) : fill);
    }

    // At height 16 and width 60, text gets 60 - 12 - 4 = 44 pixels with icons and 60 - 4 - 4 = 52
    // without. The jmax calls keep a squeezed chip from asking for a negative width.
    const int left = showIcons ? (int) (iconArea.getX() + iconArea.getWidth()) : (int) (h * 0.25f);
    const int right = (int) (h * 0.25f);
    g.setColour (text);
    g.setFont (getLookAndFeel().getTextButtonFont (*this, h));
    g.drawText (getButtonText(), juce::Rectangle<int> (left, 0, juce::jmax (0, juce::jmax (0, w - left) - right), h),
                juce::Justification::centred, false);
}

bool FilterTagComp::isLive() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

bool FilterTagComp::leftClick()
{
    if (! isLive() || locked || state == -1)
        return false;

    // After off (2) the cycle returns to cycleStart. A tag that began mixed goes 0, 1, 2, 0; any
    // other alternates between 1 and 2, so a click cannot make it mixed.
    const int next = state + 1 == 3 ? cycleStart : state + 1;
    const auto tag = getButtonText();

    // Only turning a tag on needs permission. The question comes before any change, so a refusal
    // leaves the chip and the arrays as they were; mayChoose has already passed on the reason.
    if (next == 1 && ! panel->mayChoose ({ tag }))
        return false;

    state = next;

    repaint();
    updateIcons();

    auto& selectedTags = panel->selectedTags;
    auto& partialTags = panel->partialTags;

    // The arrays must agree with the chip's new state, because the next updateChips reads the
    // state back from them; being off means being in neither.
    if (state == 0)
    {
        selectedTags.removeString (tag, true);
        partialTags.addIfNotAlreadyThere (tag);
    }
    else if (state == 1)
    {
        selectedTags.addIfNotAlreadyThere (tag);
        partialTags.removeString (tag, true);
    }
    else
    {
        selectedTags.removeString (tag, true);
        partialTags.removeString (tag, true);
    }

    if (panel->onSelectionChanged)
        panel->onSelectionChanged();

    return true;
}

// The right button opens the tag menu and other releases step the state. The base class sees the
// release after a menu or an accepted step, not after a refused one.
void FilterTagComp::mouseUp (const juce::MouseEvent& e)
{
    if (! isLive())
        return;

    if (e.mods.isRightButtonDown())
    {
        panel->showTagMenu (*this);
    }
    else if (! leftClick())
    {
        return;
    }

    juce::TextButton::mouseUp (e);
}

//==============================================================================
FilterTagsOperatorComp::FilterTagsOperatorComp (FilterComp& owner, TagGroup& g)
    : juce::TextButton (juce::String()), panel (&owner), group (&g)
{
    setClickingTogglesState (true);
    updateText();
    // Measured while the toggle is still off, so the width is that of "Any". This class does not
    // measure again, so switching to "All" leaves the row's layout alone.
    setSize (getLookAndFeel().getTextButtonWidthToFitText (*this, 16), 16);
    setWantsKeyboardFocus (false);
    applyColours();
    // Without dontSendNotification this would run clicked() and report an operator change during
    // construction. The text must then be updated by hand.
    setToggleState (group->all == 1, juce::dontSendNotification);
    updateText();
}

FilterTagsOperatorComp::~FilterTagsOperatorComp() = default;

void FilterTagsOperatorComp::updateText()
{
    setButtonText (getToggleState() ? "All" : "Any");
}

void FilterTagsOperatorComp::clicked()
{
    // JUCE has already flipped the toggle when clicked() runs, so this reads the new value.
    group->all = getToggleState() ? 1 : 0;
    updateText();

    if (panel->onOperatorChanged)
        panel->onOperatorChanged();
}

void FilterTagsOperatorComp::applyColours()
{
    setColour (juce::TextButton::textColourOffId, theme->colours[5]);
    setColour (juce::TextButton::textColourOnId, theme->colours[5]);
    setColour (juce::TextButton::buttonColourId, theme->colours[7]);
    setColour (juce::TextButton::buttonOnColourId, theme->colours[7]);
}

void FilterTagsOperatorComp::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    applyColours();
}

//==============================================================================
FilterGroupComp::FilterGroupComp (FilterComp& owner, TagGroup& g, int limit)
    : panel (&owner), group (&g), title (g.name.isEmpty() ? juce::String ("Unassigned") : g.name),
      operatorToggle (owner, g), chipLimit (juce::jlimit (0, maxChips, limit))
{
    icon.setEdgeIndent (3);

    if (group->name.isEmpty())
    {
        title.setEnabled (false);
    }
    else
    {
        // The choice is made once, by looking the name up in fixedFilter; a later change there
        // shows only in a newly built row.
        iconImage = panel->fixedFilter.findGroup (group->name) != nullptr ? TagIcons::createFactoryGroupIcon()
                                                                          : TagIcons::createUserGroupIcon();
        icon.setImages (iconImage.get());
        icon.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
        icon.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
        icon.setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colour (0x00000000));
        icon.setColour (DefaultLookAndFeel::buttonOutlineOnColourId, juce::Colour (0x00000000));
        icon.setClickingTogglesState (false);
        icon.setWantsKeyboardFocus (false);
        icon.setEdgeIndent (4);
        addAndMakeVisible (icon);
    }

    title.onClick = [this] (ClickableLabel&) { panel->showGroupMenu (*this); };
    addAndMakeVisible (title);

    operatorToggle.setLookAndFeel (&look);
    addChildComponent (operatorToggle);

    moreLabel.setBorderSize ({});
    moreLabel.setFont (juce::Font (13.0f));
    moreLabel.setInterceptsMouseClicks (false, false);
    moreLabel.setColour (juce::Label::textColourId, GlobalGuiTheme::forComponent (this, *theme).colours[0]);
    addChildComponent (moreLabel);

    // The width is still 0 here, so these layouts are provisional: the owner has to set width and
    // call layoutRow again.
    updateEditable();
    rebuildChips();
    recolourIcon();
}

FilterGroupComp::~FilterGroupComp()
{
    // A rebuild still queued must not reach a row that is being destroyed. The chips and the
    // toggle also let go of look before it goes away.
    cancelPendingUpdate();
    operatorToggle.setLookAndFeel (nullptr);

    for (auto* chip : chips)
        chip->setLookAndFeel (nullptr);

    chips.clear();
}

// replaceColour finds the old colour by value, so iconColour must hold the one last applied; it
// starts as the drawing's black. The button keeps its own copy of the image, so the recoloured one
// has to be set again.
void FilterGroupComp::recolourIcon()
{
    const auto target = theme->colours[0];

    if (iconImage != nullptr && iconColour != target)
    {
        iconImage->replaceColour (iconColour, target);
        icon.setImages (iconImage.get());
    }

    iconColour = target;
}

void FilterGroupComp::lookAndFeelChanged()
{
    recolourIcon();
    moreLabel.setColour (juce::Label::textColourId, GlobalGuiTheme::forComponent (this, *theme).colours[0]);
}

void FilterGroupComp::updateEditable()
{
    title.clickable = editable;
    title.repaint();
    layoutRow();
}

void FilterGroupComp::updateChips (bool enabled, bool icons, const ChipStates& states)
{
    for (auto* chip : chips)
    {
        if (chip->showIcons != icons)
        {
            chip->showIcons = icons;
            chip->updateWidth();
            chip->updateIcons();
        }

        chip->setEnabled (enabled);

        const auto tag = chip->getButtonText();
        const int state = states.stateOf (tag);
        const int initial = states.initialStateOf (tag);

        // New chips hold -1 while stateOf returns 0 to 2, so the first update always enters here
        // and makes the chip clickable. After a click the arrays already match the chip, so its
        // initial state and cycle stay put.
        if (state != chip->state)
        {
            chip->state = state;
            chip->initialState = initial;
            chip->cycleStart = initial == 0 ? 0 : 1;
            chip->updateIcons();
            chip->repaint();
        }

        // A lock can change while the state does not, so the marks are updated again outside the
        // branch above.
        chip->locked = states.locked.contains (tag);
        chip->updateIcons();
        chip->repaint();
    }

    moreLabel.setEnabled (enabled);
    layoutRow();
}

// With 350 tags and 300 chips this gives 50. The tag list may shrink before the chips are rebuilt,
// hence the lower bound of 0.
int FilterGroupComp::getNumTagsWithoutChip() const noexcept
{
    return juce::jmax (0, group->tags.size() - chips.size());
}

void FilterGroupComp::rebuildChips()
{
    for (auto* chip : chips)
        chip->setLookAndFeel (nullptr);

    // OwnedArray deletes from its last element: each chip leaves the row's child list at its end.
    chips.clear();

    const int shown = juce::jmin (group->tags.size(), chipLimit);
    chips.ensureStorageAllocated (shown);

    for (int i = 0; i < shown; ++i)
    {
        auto* chip = new FilterTagComp (*panel, group->tags[i]);
        addAndMakeVisible (chip);
        // The look comes before updateWidth because the text is measured through it.
        chip->setLookAndFeel (&look);
        chip->updateWidth();
        chips.add (chip);
    }

    const int more = getNumTagsWithoutChip();
    moreLabel.setText (more > 0 ? "and " + juce::String (more) + " more" : juce::String(), juce::dontSendNotification);
    moreLabel.setVisible (more > 0);
    layoutRow();
}

void FilterGroupComp::layoutRow()
{
    const int e = icon.getEdgeIndent();
    const int w = width;

    icon.setBounds (7 - e, e, 17, 17);
    operatorToggle.setTopLeftPosition (w - operatorToggle.getWidth() - e, e);

    // Without an icon the title still keeps clear of the group's frame.
    const int titleX = icon.isVisible() ? 16 : 7;
    title.setBounds (titleX, e, w - operatorToggle.getWidth() - titleX - 7, 17);

    int x = 5;
    int y = title.getBottom() + 5;
    int lastLineY = -1;

    for (auto* chip : chips)
    {
        // Measured afresh each time, because an earlier layout may have cut the chip to a narrow
        // row and it should grow back when there is room.
        chip->updateWidth();
        int chipWidth = chip->getWidth();

        if (chipWidth >= w - 10)
            chipWidth = w - 10;

        // In a row 200 wide with chips of 80, the first sits at 5 and the second at 90; the third
        // would end at 255, past 195, so it moves to the next line, 21 lower. A chip cut to 190
        // ends exactly at 195 and still fits.
        if (x + chipWidth > w - 5)
        {
            x = 5;
            y += 21;
        }

        chip->setBounds (x, y, juce::jmax (0, chipWidth), 16);
        lastLineY = y;
        x += chipWidth + 5;
    }

    if (moreLabel.isVisible())
    {
        // On a line of its own below the chips.
        y = lastLineY >= 0 ? lastLineY + 21 : y;
        moreLabel.setBounds (5, y, juce::jmax (0, w - 10), 16);
        lastLineY = y;
    }

    // lastLineY of -1 means nothing was placed below the title. Otherwise 21 covers a 16 pixel
    // line and a 5 pixel margin: a last line at 47 gives a height of 68.
    setSize (w, lastLineY >= 0 ? lastLineY + 21 : title.getBottom() + 5);
}

void FilterGroupComp::paint (juce::Graphics& g)
{
    g.setColour (GlobalGuiTheme::forComponent (this, *theme).colours[3]);
    strokeRoundedRectangle (g, getLocalBounds(), 4.0f, 1.0f);
}
