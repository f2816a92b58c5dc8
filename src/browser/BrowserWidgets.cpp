/*
 * Builds the small controls of the browser's panes: collapsible block headers, a slide switch,
 * one-icon buttons and the search field. Each control fetches its colours again in
 * lookAndFeelChanged, so a theme change reaches icons that already exist. User actions leave
 * through std::function members that the owner may leave empty, so they are tested before the
 * call. ActivityHeader hands its switch to PaneBlockHeader as an extra grid item, and the base
 * class lays out the whole row.
 */
#include "browser/BrowserWidgets.h"
#include "browser/BrowserIcons.h"

#include <cmath>

juce::Colour browserThemeColour (const juce::Component* component, GlobalGuiTheme& shared, int index)
{
    // The index is clamped to the table: a negative index reads entry 0 and one past the end reads
    // the last entry.
    return GlobalGuiTheme::forComponent (component, shared).colours[juce::jlimit (0, GlobalGuiTheme::numColours - 1, index)];
}

void makeButtonBackgroundTransparent (juce::Button& button)
{
    button.setColour (0x0f00a000, juce::Colours::transparentBlack);
    button.setColour (0x0f00a001, juce::Colours::transparentBlack);
    // A drawable button fills its background from one id when off and another when on, so both are
    // cleared; otherwise a toggled button would show a filled box.
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

//==============================================================================
PaneBlockHeader::PaneBlockHeader (const juce::String& titleText) : title (titleText)
{
    arrow.setEdgeIndent (3);
    makeButtonBackgroundTransparent (arrow);
    arrow.setClickingTogglesState (true);
    arrow.setWantsKeyboardFocus (false);
    arrow.setToggleState (true, juce::dontSendNotification);
    // The button flips its toggle state before onClick runs, so the value passed on is the new
    // one: true when the block has just been expanded.
    arrow.onClick = [this]
    {
        if (onToggle)
            onToggle (arrow.getToggleState());
    };

    title.setSize (getWidth(), 20);
    title.setBorderSize ({ 0, 0, 0, 0 });
    title.onClick = [this] (ClickableLabel& label)
    {
        if (onTitleClicked)
            onTitleClicked (label);
    };

    addAndMakeVisible (arrow);
    addAndMakeVisible (title);
    lookAndFeelChanged();
}

PaneBlockHeader::~PaneBlockHeader() = default;

void PaneBlockHeader::lookAndFeelChanged()
{
    const auto colour = browserThemeColour (this, *theme, 5);
    expandedIcon = BrowserIcons::createRecoloured (BrowserIcons::Id::caretDown, colour);
    collapsedIcon = BrowserIcons::createRecoloured (BrowserIcons::Id::caretRight, colour);
    auto contrasting = BrowserIcons::createRecoloured (BrowserIcons::Id::caretDown, colour.contrasting (0.95f));

    // The button keeps its own copies, so the local contrasting icon may go when this method
    // returns. Only the expanded arrow changes under the mouse; the collapsed one uses the same
    // image throughout.
    arrow.setImages (collapsedIcon.get(), collapsedIcon.get(), collapsedIcon.get(), nullptr,
                     expandedIcon.get(), contrasting.get(), contrasting.get());
}

void PaneBlockHeader::resized()
{
    const int h = getHeight();
    const int w = getWidth();
    // At a height of 22 the indent is 5 (4.95 rounded). The arrow is moved left by the same 5, so
    // its icon starts at the header's edge, and the title begins at 17.
    const int e = juce::roundToInt (h * 0.225);

    arrow.setEdgeIndent (e);
    arrow.repaint();
    arrow.setBounds (-e, 0, h, h);
    arrow.resized();

    const auto font = getLookAndFeel().getLabelFont (title);
    const int tw = (int) std::ceil (font.getStringWidthFloat (title.getText()));

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    // The empty flexible column takes the spare width and so pushes the extra columns to the right
    // end. Extra items and extra columns must match in number and order.
    grid.templateColumns = { Track (juce::Grid::Px (tw)), Track (juce::Grid::Fr (1)) };
    grid.templateColumns.addArray (extraColumns);
    grid.items = { juce::GridItem (title), juce::GridItem() };
    grid.items.addArray (extraItems);

    const int left = arrow.getRight();
    grid.performLayout ({ left, 0, juce::jmax (0, w - left), h });
}

//==============================================================================
ActivityButton::ActivityButton() : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted)
{
    onIcon = BrowserIcons::create (BrowserIcons::Id::switchOn);
    offIcon = BrowserIcons::create (BrowserIcons::Id::switchOff);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setToggleState (true, juce::dontSendNotification);
    makeButtonBackgroundTransparent (*this);
    setEdgeIndent (0);
    lookAndFeelChanged();
}

ActivityButton::~ActivityButton() = default;

void ActivityButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    const auto colour = findColour (0xe0000000);
    // The copies are recoloured and the black originals kept: once black has been replaced there
    // is none left to find at the next theme change.
    auto on = onIcon->createCopy();
    auto off = offIcon->createCopy();
    on->replaceColour (juce::Colours::black, colour);
    off->replaceColour (juce::Colours::black, colour);
    setImages (off.get(), off.get(), off.get(), nullptr, on.get(), on.get(), on.get());
}

//==============================================================================
ActivityHeader::ActivityHeader (const juce::String& titleText) : PaneBlockHeader (titleText)
{
    extraItems.add (juce::GridItem (activitySwitch));
    addAndMakeVisible (activitySwitch);
    activitySwitch.onClick = [this] { switchChanged(); };
    // Brings the title in step with the switch, which starts on. No owner can have set
    // onActivityChanged yet, so nothing is reported.
    switchChanged();
}

ActivityHeader::~ActivityHeader() = default;

void ActivityHeader::switchChanged()
{
    title.clickable = activitySwitch.getToggleState();
    title.repaint();

    if (onActivityChanged)
        onActivityChanged (*this);
}

void ActivityHeader::resized()
{
    const int h = getHeight();
    activitySwitch.setEdgeIndent (juce::roundToInt (h * 0.15));
    activitySwitch.repaint();
    activitySwitch.setSize (h, h);
    activitySwitch.resized();
    // Assigned, not appended, so repeated resizes do not pile up columns. It must come before the
    // base layout, which reads the column.
    extraColumns = { juce::Grid::TrackInfo (juce::Grid::Px (activitySwitch.getWidth())) };
    PaneBlockHeader::resized();
}

//==============================================================================
IconButton::IconButton (std::unique_ptr<juce::Drawable> icon) : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted)
{
    setEdgeIndent (3);

    // An empty drawable stands in for a null icon, because the lines below copy and recolour it
    // without a check.
    if (icon == nullptr)
        icon = std::make_unique<juce::DrawableComposite>();

    auto onImage = icon->createCopy();
    onImage->replaceColour (juce::Colours::black, juce::Colours::white);
    setImages (icon.get(), nullptr, nullptr, nullptr, onImage.get());
    setWantsKeyboardFocus (false);
    setClickingTogglesState (false);
    applyColours();
}

IconButton::~IconButton() = default;

juce::Drawable* IconButton::getImageInUse() const
{
    if (auto* shown = getCurrentImage())
        return shown;

    return getNormalImage();
}

void IconButton::applyColours()
{
    const auto colour = browserThemeColour (this, *theme, 5);

    // The search is for the colour put in last time, so iconColour may change only after the
    // replacement: black becomes A, and at the next theme change A becomes B.
    if (auto* image = getImageInUse())
        image->replaceColour (iconColour, colour);

    iconColour = colour;
    setColour (juce::TextButton::textColourOffId, colour);
    setColour (juce::DrawableButton::backgroundColourId, browserThemeColour (this, *theme, 7));
    setColour (juce::DrawableButton::backgroundOnColourId, browserThemeColour (this, *theme, 4));
}

void IconButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    applyColours();
}

void IconButton::resized()
{
    const int d = (int) (getHeight() * 0.2);

    if (getEdgeIndent() != d)
    {
        setEdgeIndent (d);
        repaint();
    }

    juce::DrawableButton::resized();
}

//==============================================================================
SearchInput::SearchInput (const juce::String& emptyText) : emptyFieldText (emptyText)
{
    setTextToShowWhenEmpty (emptyFieldText, browserThemeColour (this, *theme, 14));
    setSelectAllWhenFocused (true);

    onTextChange = [this] { searchTextChanged(); };
    onReturnKey = [this]
    {
        if (onSearchConfirmed)
            onSearchConfirmed();
    };
    onEscapeKey = [this] { clearSearch(); };
    onFocusLost = [this]
    {
        // Drops the highlight, which selecting all on focus may have left, without moving the
        // caret.
        const int caret = getCaretPosition();
        setHighlightedRegion ({ caret, caret });

        if (onSearchFocusLost)
            onSearchFocusLost();
    };

    clearButton.setImages (BrowserIcons::create (BrowserIcons::Id::cross).get());
    clearButton.setWantsKeyboardFocus (false);
    clearButton.setClickingTogglesState (false);
    makeButtonBackgroundTransparent (clearButton);
    clearButton.onClick = [this]
    {
        // As the editor's own Escape: delivered through the message queue.
        juce::Component::SafePointer<SearchInput> self (this);
        // The field may be deleted before the message arrives; the SafePointer is then null and
        // nothing happens.
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->clearSearch();
        });
    };
    addChildComponent (clearButton);
    applyColours();
}

SearchInput::~SearchInput() = default;

void SearchInput::searchTextChanged()
{
    clearButton.setVisible (getText().isNotEmpty());

    if (onSearchTextChanged)
        onSearchTextChanged();
}

void SearchInput::clearSearch()
{
    clear();
    repaint();
    // Called directly, so the clear button hides and the owner hears of the empty text before the
    // confirmation below.
    searchTextChanged();

    if (onSearchConfirmed)
        onSearchConfirmed();
}

void SearchInput::applyColours()
{
    setTextToShowWhenEmpty (emptyFieldText, browserThemeColour (this, *theme, 14));
    const auto text = browserThemeColour (this, *theme, 0);
    // The colour id set below serves text entered later; text already in the field has to be
    // recoloured separately.
    applyColourToAllText (text, true);
    setColour (juce::TextEditor::textColourId, text);

    const auto icon = browserThemeColour (this, *theme, 5);

    if (auto* image = clearButton.getNormalImage())
        image->replaceColour (iconColour, icon);

    iconColour = icon;
    clearButton.repaint();
}

void SearchInput::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();
    applyColours();
}

void SearchInput::resized()
{
    juce::TextEditor::resized();

    const int h = getHeight();
    const int w = getWidth();
    const int d = (int) (h * 0.7);
    const int c = (h - d) / 2;
    // At a height of 25 the button is 17 px wide with a margin of 4, so the text border becomes 4
    // on the left and 21 on the right, which keeps text from running under the button.
    clearButton.setBounds (w - c - d, c, d, d);

    const auto border = getBorder();

    if (! laying && (border.getLeft() != c || border.getRight() != c + d))
    {
        // The nested call lays the text out with the new border; the flag keeps it from entering
        // this branch again.
        const juce::ScopedValueSetter<bool> guard (laying, true);
        setBorder ({ border.getTop(), c, border.getBottom(), c + d });
        resized();
    }
}
