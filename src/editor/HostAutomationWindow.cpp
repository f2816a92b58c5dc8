/*
 * Merges the engine's host slot map and MIDI controller map into one sorted array of rows and
 * paints it in columns that fill from top to bottom, then to the right. The constructor builds the
 * rows; a later change of either map shows after the next buildList. Container and List hold
 * references to the window's entries array, so buildList replaces its contents and then asks the
 * container for a new layout and a repaint. The list's width follows from the number of rows, and
 * its painting repeats the same row arithmetic to place each entry.
 */
#include "editor/HostAutomationWindow.h"

#include "widgets/DefaultLookAndFeel.h"

#include <algorithm>
#include <cmath>

//==============================================================================
HostAutomationWindow::HostAutomationWindow (BasePlugin& e) : engine (e)
{
    // Takes the keys when shown: Escape closes it.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (container);
    container.emptyText = emptyTextFor (engine);
    buildList();
}

HostAutomationWindow::~HostAutomationWindow() = default;

juce::String HostAutomationWindow::titleFor (const BasePlugin& engine)
{
    return engine.hasHostAutomationMap() ? "MIDI / Automation Summary" : "MIDI Summary";
}

juce::String HostAutomationWindow::emptyTextFor (const BasePlugin& engine)
{
    return engine.hasHostAutomationMap() ? "No parameter has a MIDI controller or a host automation slot yet."
                                         : "No parameter has a MIDI controller yet.";
}

// Strict ordering for the sort: two slots compare by slot, a row with a slot goes before one
// without, and two rows without slots compare by controller. So (slot 2, CC 90), (slot 5) and (CC
// 1) stay in that order, the controller of the first playing no part.
bool HostAutomationWindow::compareEntries (const Entry& a, const Entry& b)
{
    const bool aSlot = a.hostSlot != -1, bSlot = b.hostSlot != -1;

    if (aSlot && bSlot)
        return a.hostSlot < b.hostSlot;
    if (aSlot != bSlot)
        return aSlot;
    return a.cc < b.cc;
}

void HostAutomationWindow::buildList()
{
    // Keyed by name, in first-seen order; a parameter on both maps gives one row.
    juce::StringArray names;
    juce::Array<Entry> found;

    // Finds or appends the row for a name. The reference points into found, and a later add may
    // move the array's storage, so it must be used before the next call, as both loops below do.
    const auto entryFor = [&] (const juce::String& name) -> Entry&
    {
        const int i = names.indexOf (name);
        if (i >= 0)
            return found.getReference (i);
        names.add (name);
        found.add ({ name, -1, -1 });
        return found.getReference (found.size() - 1);
    };

    if (engine.hasHostAutomationMap())
    {
        const auto tree = engine.createHostAutomationMapTree();
        for (const auto& slot : tree)
        {
            const auto name = slot.getProperty ("param").toString();
            entryFor (name).hostSlot = (int) slot.getProperty ("index", -1);
        }
    }

    // The rows from the host map are already there, so a name found again here gets its controller
    // added to the same row. If no XML comes back, the host rows stand alone.
    if (auto xml = engine.getMidiControlMap().createXml())
    {
        for (auto* assign : xml->getChildWithTagNameIterator ("assign"))
        {
            const auto name = assign->getStringAttribute ("param");
            entryFor (name).cc = assign->getIntAttribute ("CC", -1);
        }
    }

    // Stable, so rows that compare equal keep their first-seen order.
    std::stable_sort (found.begin(), found.end(), compareEntries);
    entries = found;
    // Called by hand because the container's own bounds have not changed, while the list's width
    // depends on the number of rows.
    container.resized();
    container.repaint();
}

void HostAutomationWindow::resized()
{
    WindowComponent::resized();
    container.setBounds (contentArea);
}

// The three texts have fixed positions, with an empty string for a missing assignment, because
// List::paint picks them by index: slot 3 without a controller gives { name, "ID:3", "" }.
juce::StringArray HostAutomationWindow::getRowTexts (const Entry& entry)
{
    return { entry.name,
             entry.hostSlot != -1 ? "ID:" + juce::String (entry.hostSlot) : juce::String(),
             entry.cc != -1 ? "CC:" + juce::String (entry.cc) : juce::String() };
}

//==============================================================================
HostAutomationWindow::Container::Container (const juce::Array<Entry>& e) : entries (e), list (e)
{
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setWantsKeyboardFocus (false);
    // The false keeps the list owned by this container: it is a member, which the viewport must
    // not delete.
    viewport.setViewedComponent (&list, false);
    addAndMakeVisible (viewport);
}

HostAutomationWindow::Container::~Container()
{
    // The list is declared after the viewport and is destroyed before it, so it is taken out
    // first.
    viewport.setViewedComponent (nullptr, false);
}

void HostAutomationWindow::Container::resized()
{
    const int w = getWidth(), h = getHeight();
    viewport.setBounds (5, 5, juce::jmax (0, juce::jmax (0, w - 5) - 5), juce::jmax (0, h - 5));

    // A viewport 200 high holds 10 rows of 20, so 45 entries need 5 columns and a list 1500 wide.
    // When less than one row fits, each entry gets a column of its own, which also avoids a
    // division by zero.
    const int rowsPerColumn = viewport.getHeight() / rowHeight;
    const int columns = rowsPerColumn > 0 ? (int) std::ceil ((float) entries.size() / (float) rowsPerColumn)
                                          : entries.size();
    list.setBounds (5, 5, juce::jmax (0, columns * columnWidth), viewport.getHeight());
}

void HostAutomationWindow::Container::paint (juce::Graphics& g)
{
    const auto& colours = GlobalGuiTheme::forComponent (this, *theme).colours;
    auto colour = colours[23];
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    colour = colour.withAlpha ((juce::uint8) (enabled ? 255 : 128));
    fillRoundedRectangle (g, getLocalBounds(), 4.0f, colour);

    if (entries.isEmpty() && emptyText.isNotEmpty())
    {
        g.setFont (SharedFonts::regular (14.0f));
        g.setColour (colours[14]);
        g.drawFittedText (emptyText, getLocalBounds().reduced (20), juce::Justification::centred, 3);
    }
}

void HostAutomationWindow::Container::List::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    const auto& colours = GlobalGuiTheme::forComponent (this, *theme).colours;
    g.setColour (colours[28]);
    for (int x = columnWidth; x < w; x += columnWidth)
        g.fillRect (x, 0, 1, h);

    g.setFont (SharedFonts::regular (13.3f));
    g.setColour (colours[0]);

    // Must match the arithmetic in Container::resized, or rows would land outside the list's
    // width. With 10 rows per column, entry 23 goes to column 2, row 3, at x 600 and y 60.
    const int rowsPerColumn = h / rowHeight;
    for (int i = 0; i < entries.size(); ++i)
    {
        const int column = rowsPerColumn > 0 ? i / rowsPerColumn : i;
        const int row = rowsPerColumn > 0 ? i % rowsPerColumn : 0;
        const int x = column * columnWidth, y = row * rowHeight;
        const auto texts = getRowTexts (entries.getReference (i));
        const auto just = juce::Justification::centredLeft;

        // The cells fill the 300 of a column: the name from 5 to 200, the slot to 250 and the
        // controller to 300.
        g.drawText (texts[0], x + 5, y, 195, rowHeight, just, false);
        if (texts[1].isNotEmpty())
            g.drawText (texts[1], x + 200, y, 50, rowHeight, just, false);
        if (texts[2].isNotEmpty())
            g.drawText (texts[2], x + 250, y, 50, rowHeight, just, false);
    }
}
