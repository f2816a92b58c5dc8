/*
 * Edits the drum machine's output routing live: every change of a list or toggle is written to the
 * ParameterManager at once. The controls are addressed by position, 0 to 12 for the output lists
 * and 13 to 24 for the toggles, and parameterIndexAt translates a position to its parameter. The
 * constructor fills the choices and toggles tables that the later loops rely on.
 * refreshFromParameters loads the controls and takes the snapshot that revertChanges writes back,
 * so it has to run before a revert. OK therefore only hides the window.
 */
#include "drum_editor/AudioOutputsSetup.h"

#include "content/Preset.h"
#include "frame/DrumMachine.h"
#include "parameters/ParameterManager.h"
#include "parameters/PresetValues.h"
#include "widgets/EmbeddedIcons.h"

namespace
{
std::unique_ptr<Icon> makeSwitchIcon()
{
    return std::make_unique<Icon> (EmbeddedIcons::create (EmbeddedIcons::Id::imgSwitchPlaceholder), juce::Colours::black);
}

void setUpRow (AudioOutputsSetup::ChannelRow& row, const juce::String& name, juce::Component& page)
{
    // The row's list is not added here; makeOutputChoiceList fills it and adds it to the page
    // later, in the window's constructor.
    row.label.setText (name, juce::dontSendNotification);
    row.label.setBorderSize ({ 3, 10, 2, 0 });
    row.icon = makeSwitchIcon();
    page.addAndMakeVisible (row.label);
    page.addAndMakeVisible (*row.icon);
    page.addAndMakeVisible (row.toggle);
}

void layRow (juce::Grid& grid, AudioOutputsSetup::ChannelRow& row)
{
    // Five cells to match the five columns of makeGrid. The empty last one fills the stretching
    // column, without which the next row's label would land there.
    grid.items.add (juce::GridItem (row.label), juce::GridItem (row.box), juce::GridItem (*row.icon),
                    juce::GridItem (row.toggle), juce::GridItem());
}

juce::Grid makeGrid (int rows, const juce::Array<int>& heights)
{
    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.rowGap = juce::Grid::Px (10);
    grid.columnGap = juce::Grid::Px (10);
    grid.templateColumns = { Track (juce::Grid::Px (120)), Track (juce::Grid::Px (110)), Track (juce::Grid::Px (16)),
                             Track (juce::Grid::Px (20)), Track (juce::Grid::Fr (1)) };
    // One row for each height, so heights needs at least as many entries as rows.
    for (int r = 0; r < rows; ++r)
        grid.templateRows.add (Track (juce::Grid::Px (heights[r])));
    return grid;
}

void addHeader (juce::Grid& grid, juce::Label& label)
{
    // An empty cell below the label column, then the header across the other four, so that a
    // header uses up exactly one row.
    grid.items.add (juce::GridItem());
    grid.items.add (juce::GridItem (label).withArea (juce::GridItem::Property(), juce::GridItem::Span (4)));
}
} // namespace

//==============================================================================
int AudioOutputsSetup::parameterIndexAt (int position)
{
    // Positions are continuous but the parameters are not: position 6 gives 506, 15 gives 562, 21
    // gives 553 and 24 gives 551. Anything outside 0 to 24 gives -1.
    if (position >= 0 && position <= 12)
        return 500 + position;
    if (position >= 13 && position <= 19)
        return 560 + (position - 13);
    if (position >= 20 && position <= 22)
        return 552 + (position - 20);
    if (position >= 23 && position <= 24)
        return 550 + (position - 23);
    return -1;
}

juce::SparseSet<int> AudioOutputsSetup::routingRanges()
{
    // The end of each range is exclusive: 500 to 512, 550 to 554 and 560 to 566, together the same
    // 25 parameters that parameterIndexAt gives. A change to one has to be made in the other too.
    juce::SparseSet<int> ranges;
    ranges.addRange ({ 500, 513 });
    ranges.addRange ({ 550, 555 });
    ranges.addRange ({ 560, 567 });
    return ranges;
}

juce::String AudioOutputsSetup::fileExtension (const juce::String& productCode)
{
    return ("." + productCode + "outs").toLowerCase();
}

//==============================================================================
AudioOutputsSetup::MasterBusesOuts::MasterBusesOuts()
{
    masterLabel.setBorderSize ({ 3, 10, 2, 0 });
    toMaster.setBorderSize ({ 3, 130, 2, 0 });
    separator.insets = { 5, 0, 5, 0 };
    addAndMakeVisible (masterLabel);
    addAndMakeVisible (separator);
    addAndMakeVisible (toMaster);
    setUpRow (buses[0], "Bus 1", *this);
    setUpRow (buses[1], "Bus 2", *this);
}

AudioOutputsSetup::MasterBusesOuts::~MasterBusesOuts() = default;

void AudioOutputsSetup::MasterBusesOuts::resized()
{
    // With the insets set in the constructor this is 5 + 5 + 1 = 11 pixels, which is also the
    // height of the grid's second row.
    const int lineHeight = separator.insets.getTop() + separator.insets.getBottom() + 1;
    // Before the page has a width the line keeps the one it has.
    separator.setSize (getWidth() > 0 ? getWidth() : separator.getWidth(), lineHeight);

    auto grid = makeGrid (5, { 25, lineHeight, 25, 25, 25 });
    grid.items.add (juce::GridItem (masterLabel), juce::GridItem (masterBox), juce::GridItem(), juce::GridItem(), juce::GridItem());
    grid.items.add (juce::GridItem (separator).withArea (juce::GridItem::Property(), juce::GridItem::Span (5)));
    addHeader (grid, toMaster);
    layRow (grid, buses[0]);
    layRow (grid, buses[1]);
    grid.performLayout (getLocalBounds());
}

AudioOutputsSetup::InstrumentsOuts::InstrumentsOuts()
{
    for (auto& h : header)
    {
        h.setText ("to Bus / Master", juce::dontSendNotification);
        h.setBorderSize ({ 3, 90, 2, 0 });
        addAndMakeVisible (h);
    }

    for (int i = 0; i < 7; ++i)
        setUpRow (rows[i], DrumMachine::getInstrumentName (i), *this);
}

AudioOutputsSetup::InstrumentsOuts::~InstrumentsOuts() = default;

void AudioOutputsSetup::InstrumentsOuts::resized()
{
    const int w = getWidth(), h = getHeight();

    auto left = makeGrid (5, { 25, 25, 25, 25, 25 });
    addHeader (left, header[0]);
    for (int i = 0; i < 4; ++i)
        layRow (left, rows[i]);
    left.performLayout ({ 0, 0, w - w / 2, h });

    auto right = makeGrid (5, { 25, 25, 25, 25, 25 });
    addHeader (right, header[1]);
    for (int i = 4; i < 7; ++i)
        layRow (right, rows[i]);
    // Both halves get the same rounded-up width so that their columns match: at w = 701 each is
    // 351 wide, and the right one starts at 350 and ends exactly at 701.
    right.performLayout ({ w / 2, 0, w - w / 2, h });
}

AudioOutputsSetup::TriggerOuts::TriggerOuts()
{
    header.setBorderSize ({ 3, 90, 2, 0 });
    addAndMakeVisible (header);

    for (int i = 0; i < 3; ++i)
        setUpRow (rows[i], "Trigger " + juce::String (i + 1), *this);
}

AudioOutputsSetup::TriggerOuts::~TriggerOuts() = default;

void AudioOutputsSetup::TriggerOuts::resized()
{
    auto grid = makeGrid (4, { 25, 25, 25, 25 });
    addHeader (grid, header);
    for (auto& row : rows)
        layRow (grid, row);
    grid.performLayout (getLocalBounds());
}

//==============================================================================
AudioOutputsSetup::AudioOutputsSetup (DrumMachine& e)
    : engine (&e), manager (&e.getParameterManager())
{
    titleLabel.setText ("Audio Outputs Setup", juce::dontSendNotification);
    padding = juce::BorderSize<int> (0);
    // Takes the keys when shown: Escape closes it.
    setWantsKeyboardFocus (true);

    tabs.setTabBarDepth (25);
    tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xFF000000));
    tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0x00000000));
    tabs.setIndent (10);
    tabs.setOutline (0);
    const auto tabColour = theme->colours[9];
    // The pages are members of this window, so the tabs are told not to delete them. The tab
    // colour is provisional until applyThemeColours sets the page colour.
    tabs.addTab ("Instruments", tabColour, &instruments, false);
    tabs.addTab ("Triggers", tabColour, &triggers, false);
    tabs.addTab ("Master / Buses", tabColour, &masterBuses, false);
    addAndMakeVisible (tabs);

    // Positions 0 to 12: master, Bus 1, Bus 2, triggers, instruments.
    choices[0] = &masterBuses.masterBox;
    choices[1] = &masterBuses.buses[0].box;
    choices[2] = &masterBuses.buses[1].box;
    for (int t = 0; t < 3; ++t)
        choices[(size_t) (3 + t)] = &triggers.rows[t].box;
    for (int i = 0; i < 7; ++i)
        choices[(size_t) (6 + i)] = &instruments.rows[i].box;

    // Positions 13 to 24: instruments, triggers, buses.
    for (int i = 0; i < 7; ++i)
        toggles[(size_t) i] = &instruments.rows[i].toggle;
    for (int t = 0; t < 3; ++t)
        toggles[(size_t) (7 + t)] = &triggers.rows[t].toggle;
    toggles[10] = &masterBuses.buses[0].toggle;
    toggles[11] = &masterBuses.buses[1].toggle;

    makeOutputChoiceList (masterBuses.masterBox, masterBuses);
    makeOutputChoiceList (masterBuses.buses[0].box, masterBuses);
    makeOutputChoiceList (masterBuses.buses[1].box, masterBuses);
    for (auto& row : triggers.rows)
        makeOutputChoiceList (row.box, triggers);
    for (auto& row : instruments.rows)
        makeOutputChoiceList (row.box, instruments);

    for (auto* toggle : toggles)
    {
        // The button flips its own state before onClick runs, so routingToggleClicked already
        // reads the new one.
        toggle->setClickingTogglesState (true);
        toggle->onClick = [this, toggle] { routingToggleClicked (toggle); };
    }

    for (auto* b : { &okButton, &cancelButton })
    {
        b->setTooltip ({});
        // This look-and-feel is a member and not owned by the buttons; the destructor detaches it
        // again.
        b->setLookAndFeel (&buttonLookAndFeel);
        // Keeps the keyboard focus with the window, which needs it for Escape.
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (b);
    }

    okButton.onClick = [this] { setVisible (false); };
    cancelButton.onClick = [this] { revertChanges(); };
    // Comes last because it walks the tabs and the choices table, and because resized measures the
    // buttons, whose look-and-feel must be set by then.
    lookAndFeelChanged();
    resized();
}

AudioOutputsSetup::~AudioOutputsSetup()
{
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    // The pages are declared after the tabs and so are destroyed before them; clearing the tabs
    // first keeps them from referring to pages that are gone.
    tabs.clearTabs();
}

void AudioOutputsSetup::buttonClicked (juce::Button* button)
{
    // The title bar's close button cancels.
    if (button == &closeButton)
    {
        // Returning right after the revert keeps the base class from handling the same click.
        revertChanges();
        return;
    }

    WindowComponent::buttonClicked (button);
}

void AudioOutputsSetup::makeOutputChoiceList (juce::ComboBox& box, juce::Component& page)
{
    // A ComboBox uses id 0 for "nothing selected", so "Disabled" takes -1 although its parameter
    // value is 0. The code that moves values between lists and parameters converts between the
    // two.
    box.addItem ("Disabled", -1);
    for (int n = 1; n <= 16; ++n)
        box.addItem ("Output " + juce::String (n), n);

    box.onChange = [this, &box] { outputChoiceChanged (&box); };
    page.addAndMakeVisible (box);
}

int AudioOutputsSetup::findChoice (const juce::ComboBox* box) const
{
    for (int i = 0; i < numChoices; ++i)
        if (choices[(size_t) i] == box)
            return i;
    return -1;
}

int AudioOutputsSetup::findToggle (const CheckBox* box) const
{
    for (int i = 0; i < numToggles; ++i)
        if (toggles[(size_t) i] == box)
            return numChoices + i;
    // The result is a position from 13 to 24, ready for parameterIndexAt, and -1 for a toggle that
    // is not in the table.
    return -1;
}

void AudioOutputsSetup::refreshFromParameters()
{
    applyThemeColours();

    for (int i = 0; i < numChoices; ++i)
    {
        const int v = manager->getIntValue (parameterIndexAt (i));
        // The notification is asynchronous, so outputChoiceChanged runs after this method has
        // returned, by which time the whole snapshot has been taken.
        choices[(size_t) i]->setSelectedId (v == 0 ? -1 : v, juce::sendNotificationAsync);
        // Taken from the parameter rather than from the box, and stored as a list id: value 0
        // becomes -1, value 5 stays 5.
        snapshotIds[(size_t) i] = v == 0 ? -1 : v;
    }

    for (int i = 0; i < numToggles; ++i)
    {
        const bool on = manager->getBoolValue (parameterIndexAt (numChoices + i));
        snapshotToggles[(size_t) i] = on;
        toggles[(size_t) i]->setToggleState (on, juce::dontSendNotification);
    }

    // Has to follow the snapshot, since it may switch toggle parameters on and the snapshot is
    // meant to hold the values from before that.
    updateRoutingToggles();
}

void AudioOutputsSetup::outputChoiceChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;

    const int position = findChoice (box);
    const int id = box->getSelectedId();

    // Id 0 means that no item is selected; the parameter is then left alone and only the colours
    // are updated.
    if (position >= 0 && id != 0)
    {
        manager->setIntValue (parameterIndexAt (position), id == -1 ? 0 : id);
        updateRoutingToggles();
    }

    colourChoice (*box);
}

void AudioOutputsSetup::colourChoice (juce::ComboBox& box)
{
    // Text and box in the window's own theme, as its pages are: the process-wide one may be the
    // other theme, whose text would not read on this box. "Disabled" is drawn dimmer than an
    // output.
    const auto& colours = GlobalGuiTheme::forComponent (this, *theme).colours;
    box.setColour (juce::ComboBox::backgroundColourId, colours[12]);
    box.setColour (juce::ComboBox::outlineColourId, colours[13]);
    box.setColour (juce::ComboBox::textColourId, colours[box.getSelectedId() == -1 ? 14 : 0]);
}

void AudioOutputsSetup::routingToggleClicked (CheckBox* box)
{
    const int position = findToggle (box);

    if (position >= 0)
        manager->setBoolValue (parameterIndexAt (position), box->getToggleState());
}

void AudioOutputsSetup::setRoutingEnabled (int position, bool on)
{
    manager->setBoolValue (parameterIndexAt (position), on);
}

void AudioOutputsSetup::updateRoutingToggles()
{
    // Pairs (output position, toggle position): instruments, triggers, buses.
    auto update = [this] (int output, int toggle)
    {
        // For the first instrument, output position 6 is parameter 506 and toggle position 13 is
        // parameter 560, shown by toggles[0]. If 506 is 0, the toggle is disabled and 560 is
        // switched on.
        const bool routed = manager->getIntValue (parameterIndexAt (output)) != 0;
        auto* box = toggles[(size_t) (toggle - numChoices)];
        box->setEnabled (routed);

        // A channel without an output of its own always feeds the mix.
        if (! routed && ! manager->getBoolValue (parameterIndexAt (toggle)))
            setRoutingEnabled (toggle, true);

        // Shows what the parameter now holds, including a value just forced on, without a
        // notification that would write it again.
        box->setToggleState (manager->getBoolValue (parameterIndexAt (toggle)), juce::dontSendNotification);
    };

    // The two orders differ, so each group has its own pair of offsets. The master, at position 0,
    // has no toggle and is left out.
    for (int i = 0; i < 7; ++i)
        update (6 + i, 13 + i);
    for (int t = 0; t < 3; ++t)
        update (3 + t, 20 + t);
    for (int b = 0; b < 2; ++b)
        update (1 + b, 23 + b);
}

void AudioOutputsSetup::revertChanges()
{
    // Outputs go back first. updateRoutingToggles may force toggles on along the way, and the loop
    // after this one overwrites those with the snapshot.
    for (int i = 0; i < numChoices; ++i)
    {
        const int id = snapshotIds[(size_t) i];
        manager->setIntValue (parameterIndexAt (i), id == -1 ? 0 : id);
        updateRoutingToggles();
    }

    for (int i = 0; i < numToggles; ++i)
        manager->setBoolValue (parameterIndexAt (numChoices + i), snapshotToggles[(size_t) i]);

    // Brings the toggles in line with the restored parameters. A channel without an output gets
    // its toggle switched on again here, even if the snapshot had it off.
    updateRoutingToggles();
    setVisible (false);
}

bool AudioOutputsSetup::loadSetupFile (const juce::File& file)
{
    Preset preset;

    // The false asks for the whole document and not just its header, as the values are needed
    // below.
    if (! file.existsAsFile() || ! preset.loadFromFile (file, &engine->getPresetParameterNames(), false))
        return false;

    const auto ranges = routingRanges();
    PresetValues values;

    // Values outside the routing ranges are dropped, so a file that also holds other parameters
    // changes only the routing.
    for (const auto& v : preset.values)
        if (ranges.contains (v.index))
            values.addParameterValue (v.index, v.text);

    // A document without a single routing value is no outputs setup.
    if (values.getParameterValues().isEmpty())
        return false;

    manager->applyPresetValues (values, ranges, true);
    return true;
}

bool AudioOutputsSetup::saveSetupFile (const juce::File& file) const
{
    PresetValues values;
    manager->getParameters (values, routingRanges());

    // Going through Preset gives the file the format that loadSetupFile reads.
    Preset preset;
    for (const auto& entry : values.getParameterValues())
        preset.addParameterValue (entry.index, entry.text);

    return preset.saveToFile (file, &engine->getPresetParameterNames());
}

void AudioOutputsSetup::lookAndFeelChanged()
{
    WindowComponent::lookAndFeelChanged();
    // applyThemeColours below replaces this colour with the one from the window's own theme; the
    // white text colours stay.
    okButton.setColour (juce::TextButton::buttonColourId, theme->colours[6]);
    okButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    okButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFFFFFF));
    applyThemeColours();
}

void AudioOutputsSetup::parentHierarchyChanged()
{
    WindowComponent::parentHierarchyChanged();
    // The theme is looked up starting from this component, so a new parent can mean a different
    // one.
    applyThemeColours();
}

void AudioOutputsSetup::applyThemeColours()
{
    // The editor keeps a theme of its own; the process-wide one may be the other one, and the
    // editor's look-and-feel gives labels the text colour of its skin. Set both here so that
    // text always reads on its page: the theme's text colour on the colour its lists are drawn
    // on, the tab in front marked by the theme's accent.
    auto& instanceTheme = GlobalGuiTheme::forComponent (this, *theme);
    const auto& colours = instanceTheme.colours;
    const auto page = colours[23], text = colours[0];
    // The dialog buttons draw through this object, so it needs the same theme as the colours set
    // below.
    buttonLookAndFeel.setTheme (&instanceTheme);
    okButton.setColour (juce::TextButton::buttonColourId, colours[6]);

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.setTabBackgroundColour (i, page);

    auto& bar = tabs.getTabbedButtonBar();
    bar.setColour (juce::TabbedButtonBar::tabTextColourId, text.withMultipliedAlpha (0.75f));
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, text);
    bar.setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::TabbedButtonBar::frontOutlineColourId, colours[4]);

    // Only labels placed directly on a page are reached. The text inside the output lists is
    // coloured by colourChoice instead.
    for (auto* pageComponent : { static_cast<juce::Component*> (&instruments), static_cast<juce::Component*> (&triggers),
                                 static_cast<juce::Component*> (&masterBuses) })
        for (auto* child : pageComponent->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                label->setColour (juce::Label::textColourId, text);

    // Entries are null until the constructor has filled the table.
    for (auto* box : choices)
        if (box != nullptr)
            colourChoice (*box);

    repaint();
}

void AudioOutputsSetup::getContentSize (int& width, int& height)
{
    width = 722;
    // Made up of 210 for the tabs, a gap of 10, buttons of 25 and 15 left below them. Taking off
    // the 25-pixel tab bar leaves 185 for a page, and the tallest grid, five rows of 25 with four
    // gaps of 10, needs 165.
    height = 260;
}

void AudioOutputsSetup::resized()
{
    WindowComponent::resized();
    const auto area = getContentArea();
    tabs.setBounds (area.getX(), area.getY(), area.getWidth(), 210);

    auto widthFor = [] (juce::TextButton& b)
    {
        return b.getBestWidthForHeight (25);
    };

    const int cancelWidth = widthFor (cancelButton), okWidth = widthFor (okButton);
    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.columnGap = juce::Grid::Px (10);
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    // The stretching second column pushes Cancel and OK to the right edge, each as wide as its
    // text needs at a height of 25.
    grid.templateColumns = { Track (juce::Grid::Px (20)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (cancelWidth)),
                             Track (juce::Grid::Px (okWidth)) };
    grid.items = { juce::GridItem(), juce::GridItem(), juce::GridItem (cancelButton), juce::GridItem (okButton) };
    // Starts from the bottom of the tabs, so they must have their bounds first. The width is kept
    // from going negative when the content area is narrower than the two 15-pixel margins.
    grid.performLayout ({ area.getX() + 15, tabs.getBottom() + 10, juce::jmax (0, area.getWidth() - 30), 25 });
}
