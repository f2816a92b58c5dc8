/*
 * Lets the user choose, for each instrument track, which source track of another product's
 * patterns feeds it. The constructor fills the choices and shows a copy of the engine's map; edits
 * live only in the combo boxes until OK gathers them and rewrites the map, while Cancel just hides
 * the window. A choice's item id ties the steps together: it is the code's position in the source
 * list plus one, with -1 for "None". The source list must therefore be in place before the choices
 * are filled, and the choices before a map is shown.
 */
#include "drum_editor/PatternImportSetup.h"
#include "parameters/SharedIdentifiers.h"

#include "frame/DrumMachine.h"
#include "sequencer/PatternImportMap.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/GlobalGuiTheme.h"

namespace
{
// Has no row in the window; applyMapping carries its pair over separately.
const char* const globalAccentCode = "GA";

// Theme colours of a choice showing "None" and of one showing a track.
constexpr int dimTextColour = 14;
constexpr int textColour = 0;
constexpr int okButtonColour = 6;
} // namespace

// A code's position decides its item id in the choices, so the order must not change while a
// window is open. An unknown kind gives an empty list, which leaves "None" as the only choice.
juce::StringArray PatternImportSetup::getSourceCodes (int kind)
{
    switch (kind)
    {
        case 0: return juce::StringArray::fromTokens ("BD SD RS CP LT MT HT CH OH CR RD", false);
        case 1: return juce::StringArray::fromTokens ("BD SD LT HT CH OH CY", false);
        case 2: return juce::StringArray::fromTokens ("BD LG SD RS CP LC MC HC LT MT HT CH OH CY CL MA CB", false);
        default: return {};
    }
}

// Searches the table from the top. A code added to getSourceCodes needs an entry here as well,
// since fillSourceChoices leaves out codes without a name.
juce::String PatternImportSetup::instrumentCodeToName (const juce::String& code)
{
    static const char* const names[][2] = {
        { "BD", "Bass Drum" },  { "LG", "Laser Gun" },     { "SD", "Snare Drum" },   { "RS", "Rim Shot" },
        { "CP", "Hand Clap" },  { "LC", "Low Conga" },     { "MC", "Mid Conga" },    { "HC", "Hi Conga" },
        { "LT", "Low Tom" },    { "MT", "Mid Tom" },       { "HT", "Hi Tom" },       { "CH", "Closed Hi Hat" },
        { "OH", "Open Hi Hat" },{ "CY", "Cymbal" },        { "CL", "Claves" },       { "MA", "Maracas" },
        { "CB", "Cow Bell" },   { "RD", "Ride" },          { "CR", "Crash" }
    };

    for (const auto& entry : names)
        if (code == entry[0])
            return entry[1];

    return {};
}

std::unique_ptr<juce::Drawable> PatternImportSetup::createArrowIcon()
{
    // A shaft with a triangular head, on a 16 x 16 grid.
    juce::Path arrow;
    // Seven points clockwise from the tail's upper corner. Shaft (6.5 to 9.5) and head (3 to 13)
    // are both centred on y = 8, the middle of the grid.
    arrow.startNewSubPath (1.0f, 6.5f);
    arrow.lineTo (9.0f, 6.5f);
    arrow.lineTo (9.0f, 3.0f);
    arrow.lineTo (15.0f, 8.0f);
    arrow.lineTo (9.0f, 13.0f);
    arrow.lineTo (9.0f, 9.5f);
    arrow.lineTo (1.0f, 9.5f);
    arrow.closeSubPath();

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (arrow);
    drawable->setFill (juce::Colour (0xFF000000));
    return drawable;
}

//==============================================================================
PatternImportSetup::PatternImportSetup (DrumMachine& e, int k)
    : engine (&e),
      mapped (juce::isPositiveAndBelow (k, PatternProducts::numProducts)),
      kind (k)
{
    // Needed by fillSourceChoices and showMapping below, which both turn positions in this list
    // into item ids.
    sourceCodes = getSourceCodes (kind);

    titleLabel.setText ("Pattern Import Setup From " + PatternProducts::getProductDisplayName (kind), juce::dontSendNotification);

    for (auto& header : headers)
    {
        header.icon = std::make_unique<Icon> (EmbeddedIcons::create (EmbeddedIcons::Id::document), juce::Colour (0xFF000000));

        for (auto* label : { &header.source, &header.destination })
        {
            label->setBorderSize ({ 3, 0, 2, 0 });
            addAndMakeVisible (label);
        }

        addAndMakeVisible (header.icon.get());
    }

    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[(size_t) i];
        fillSourceChoices (row);
        // Row i stands for the engine's track i; the code from getTrackCode is also the key under
        // which the row's choice is stored.
        row.label.setText (instrumentCodeToName (DrumMachine::getTrackCode (i)), juce::dontSendNotification);
        row.label.setBorderSize ({ 3, 0, 2, 0 });
        row.icon = std::make_unique<Icon> (createArrowIcon(), juce::Colour (0xFF000000));
        addAndMakeVisible (row.label);
        addAndMakeVisible (row.icon.get());
    }

    for (auto* button : { &okButton, &cancelButton, &restoreButton })
    {
        button->setTooltip ({});
        // One look-and-feel member serves all three buttons, which is why the destructor has to
        // take it off each of them.
        button->setLookAndFeel (&buttonLookAndFeel);
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // A kind without a map shows every row as "None".
    PatternImportMap shown ({}, {});

    if (mapped)
    {
        // Held only for the copy: the scope ends with this block, before any combo box is touched.
        const PresetWork::Scope work (engine->getPresetWork());
        shown = engine->getPatternImportMaps().get (kind);
    }

    showMapping (shown);

    padding = SharedIdentifiers::patternImportSetupBorder();
    lookAndFeelChanged();
    updateSizeFromContent();
    // Lays the children out once explicitly, now that the buttons have the look-and-feel from
    // which JUCE works out the width of their text.
    resized();
}

// Undoes the constructor's links in the body, while all members still exist. The change handlers
// capture this window, so they are cleared before the rows are destroyed.
PatternImportSetup::~PatternImportSetup()
{
    for (auto* button : { &okButton, &cancelButton, &restoreButton })
    {
        button->removeListener (this);
        button->setLookAndFeel (nullptr);
    }

    for (auto& row : rows)
        row.box.onChange = nullptr;
}

void PatternImportSetup::fillSourceChoices (Row& row)
{
    row.box.clear (juce::dontSendNotification);
    // JUCE reserves id 0 for "nothing selected", so "None" needs an id of its own, and -1 cannot
    // clash with the positions counted from 1.
    row.box.addItem ("None", -1);

    for (int p = 0; p < sourceCodes.size(); ++p)
    {
        const auto name = instrumentCodeToName (sourceCodes[p]);
        // The id comes from the position in the source list, not from the number of items added,
        // so leaving out a nameless code does not shift the ones after it. For kind 1, "LT" at
        // position 2 gets id 3.
        if (name.isNotEmpty())
            row.box.addItem (name, p + 1);
    }

    // The pointer stays valid because the rows are an array inside the window, which cannot be
    // copied.
    auto* box = &row.box;
    row.box.onChange = [this, box] { sourceChoiceChanged (box); };
    addAndMakeVisible (row.box);
}

// Looks up each row's track code among the map's targets and selects the matching source. A track
// without a pair shows "None". Target and source lists are read in parallel, so the same index
// belongs to one pair. Codes are compared with exact case.
void PatternImportSetup::showMapping (const PatternImportMap& mapping)
{
    const auto& keys = mapping.getTargetCodes();
    const auto& values = mapping.getSourceCodes();

    for (int i = 0; i < numRows; ++i)
    {
        const auto code = DrumMachine::getTrackCode (i);
        const int keyIndex = keys.indexOf (code, false);
        auto& box = rows[(size_t) i].box;

        if (keyIndex < 0)
        {
            // The asynchronous notice runs sourceChoiceChanged later from the message loop, so
            // text colour and label follow the new selection without a direct call, and not in the
            // middle of the constructor.
            box.setSelectedId (-1, juce::sendNotificationAsync);
            continue;
        }

        // A source code this kind does not offer selects nothing.
        const int p = sourceCodes.indexOf (values[keyIndex], false);
        // For a code that is not offered, indexOf gives -1 and the id becomes 0, which empties the
        // box. applyMapping then stores no pair for that row.
        box.setSelectedId (p + 1, juce::sendNotificationAsync);
    }
}

// Finds the row by the address of its box, then dims the text and disables the track label for
// "None", or restores both for a real source.
void PatternImportSetup::sourceChoiceChanged (juce::ComboBox* box)
{
    for (auto& row : rows)
    {
        if (&row.box != box)
            continue;

        const bool none = box->getSelectedId() == -1;
        const auto& palette = GlobalGuiTheme::forComponent (this, *theme);
        box->setColour (juce::ComboBox::textColourId, palette.colours[none ? dimTextColour : textColour]);
        row.label.setEnabled (! none);
        return;
    }
}

// Works in two steps: the choices are gathered first, then the engine's map is rewritten under the
// preset work scope. For a kind without a map only the window is hidden.
void PatternImportSetup::applyMapping()
{
    if (mapped)
    {
        juce::StringPairArray pairs (true);

        for (int i = 0; i < numRows; ++i)
        {
            const int id = rows[(size_t) i].box.getSelectedId();
            // Drops both -1 ("None") and 0 (nothing selected), so such a track ends up with no
            // pair at all. Id 3 reads position 2.
            if (id > 0 && id <= sourceCodes.size())
                pairs.set (DrumMachine::getTrackCode (i), sourceCodes[id - 1]);
        }

        // Written back whole. The rows cover the instrument tracks only; the accent track keeps
        // the pair the map holds now (or gets the default one), so imported patterns keep their
        // accents after "OK".
        const PresetWork::Scope work (engine->getPresetWork());
        // A reference into the engine's own maps, so the changes take effect directly; it is used
        // only while the scope above is held.
        auto& map = engine->getPatternImportMaps().get (kind);
        // Must be read before the map is cleared below; auto makes a copy of its own, which the
        // clearing does not touch.
        auto accentSource = map.getSourceFor (globalAccentCode);
        if (accentSource.isEmpty())
            accentSource = globalAccentCode;

        map.clear();
        map.set (globalAccentCode, accentSource);
        for (int i = 0; i < pairs.size(); ++i)
            map.set (pairs.getAllKeys()[i], pairs.getAllValues()[i]);
    }

    setVisible (false);
}

// Changes only the choices. The engine's map stays as it is until OK, so Cancel still drops the
// defaults. The accent pair is not part of this, as no row shows it.
void PatternImportSetup::restoreDefault()
{
    const PatternImportMap defaults (engine->getProductShortCode(), PatternProducts::getProductCode (kind));
    showMapping (defaults);
}

void PatternImportSetup::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        applyMapping();
    else if (button == &cancelButton)
        setVisible (false);
    else if (button == &restoreButton)
        restoreDefault();
    else
        WindowComponent::buttonClicked (button);
}

// Also called by the constructor for the first colours. White text is set for both toggle states
// because JUCE keeps a separate colour for each.
void PatternImportSetup::lookAndFeelChanged()
{
    const auto& palette = GlobalGuiTheme::forComponent (this, *theme);
    okButton.setColour (juce::TextButton::buttonColourId, palette.colours[okButtonColour]);
    okButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    okButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
}

// The height holds 32 for the header, four rows of 25 with gaps of 10 (130 in all), 20 of space
// and the 25 pixel button line.
void PatternImportSetup::getContentSize (int& width, int& height)
{
    width = 622;
    height = 207;
}

void PatternImportSetup::resized()
{
    WindowComponent::resized();

    const auto area = getContentArea();
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // 622 splits into two halves of 311. With an odd width both halves are rounded up, and the
    // right one still ends exactly at the content's edge.
    const int half = w / 2;
    const juce::Rectangle<int> halves[2] = { { x, y, w - half, h }, { x + half, y, w - half, h } };

    using Track = juce::Grid::TrackInfo;
    using Px = juce::Grid::Px;
    using Fr = juce::Grid::Fr;

    auto makeGrid = [] {
        juce::Grid grid;
        grid.rowGap = Px (10);
        grid.columnGap = Px (10);
        return grid;
    };

    for (int side = 0; side < 2; ++side)
    {
        auto& header = headers[(size_t) side];
        auto grid = makeGrid();
        grid.templateRows = { Track (Px (25)) };
        grid.templateColumns = { Track (Px (30)), Track (Px (16)), Track (Px (85)), Track (Px (90)), Track (Fr (1)) };
        // The grid places items in order, so the empty ones are spacers that hold the first and
        // last column. The icon starts at 40, "Source" at 66 and "Destination" at 161.
        grid.items = { juce::GridItem(),
                       juce::GridItem (header.icon.get()).withHeight (16.0f).withAlignSelf (juce::GridItem::AlignSelf::center),
                       juce::GridItem (header.source),
                       juce::GridItem (header.destination),
                       juce::GridItem() };
        grid.performLayout (halves[side].withHeight (25));
    }

    // The 25 pixel header plus 7 of space; the height is kept from going negative in a very small
    // window.
    const int rowsTop = y + 32;
    const int rowsHeight = juce::jmax (0, h - 32);

    for (int side = 0; side < 2; ++side)
    {
        auto grid = makeGrid();
        grid.templateRows = { Track (Px (25)), Track (Px (25)), Track (Px (25)), Track (Px (25)), Track (Px (25)) };
        // Box, arrow and label end 306 pixels into the half, which just fits its 311.
        grid.templateColumns = { Track (Px (135)), Track (Px (16)), Track (Px (135)), Track (Fr (1)) };

        // Tracks 0 to 3 go left and 4 to 6 right.
        const int first = side == 0 ? 0 : 4;
        const int last = side == 0 ? 4 : numRows;

        for (int i = first; i < last; ++i)
        {
            auto& row = rows[(size_t) i];
            grid.items.add (juce::GridItem (row.box));
            grid.items.add (juce::GridItem (row.icon.get()));
            grid.items.add (juce::GridItem (row.label));
            grid.items.add (juce::GridItem());
        }

        // Four empty items bring the right side to sixteen cells, as many as the left.
        if (side == 1)
            for (int i = 0; i < 4; ++i)
                grid.items.add (juce::GridItem());

        grid.performLayout ({ halves[side].getX(), rowsTop, halves[side].getWidth(), rowsHeight });
    }

    // Has to come before the grid below, whose columns are taken from the widths set here.
    for (auto* button : { &okButton, &cancelButton, &restoreButton })
        button->changeWidthToFitText (25);

    auto grid = makeGrid();
    grid.templateRows = { Track (Px (25)) };
    // The flexible column takes up the free width, keeping Restore Default at the left and Cancel
    // and OK at the right.
    grid.templateColumns = { Track (Px (restoreButton.getWidth())), Track (Fr (1)),
                             Track (Px (cancelButton.getWidth())), Track (Px (okButton.getWidth())) };
    grid.items = { juce::GridItem (restoreButton), juce::GridItem(), juce::GridItem (cancelButton), juce::GridItem (okButton) };
    grid.performLayout ({ x, y + h - 25, w, 25 });
}
