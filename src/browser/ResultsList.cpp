/*
 * Shows sorted items as rows that fill one column after another, and turns clicks, keys, menus and
 * drags into selection changes. The rows are made from shown, a copy of results or, in
 * selectedOnly, of the selection record, and exist only for the columns in view and one more on
 * either side. Selection methods change selected, current, anchor and rangeEnd, write the outcome
 * to the shared BrowserSelection, refresh the highlight and as a rule call onSelectionChanged.
 * Such a step can scroll and destroy rows, so code that runs on afterwards keeps the item and the
 * list and looks the row up again.
 */
#include "browser/ResultsList.h"
#include "browser/FileNameCheck.h"
#include "browser/InputFilters.h"
#include "browser/ResultsRefresh.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GuiUtilities.h"
#include "widgets/ScaledGUI.h"

#include <unordered_set>

namespace
{
// Marks are pins and favourites. A null item, or one without a source, counts as keeping none, so
// callers may use the source once this has returned true.
bool sourceKeepsMarks (const ContentItem* item)
{
    return item != nullptr && item->source != nullptr && item->source->favouritesEnabled;
}

bool sourceIsReadOnly (const ContentItem* item)
{
    return item != nullptr && item->source != nullptr && item->source->readOnly;
}

const juce::Colour orange { 0xffffa500 };
} // namespace

//==============================================================================
ResultsList::Containter::Containter (ResultsList& owner) : list (&owner) {}

void ResultsList::Containter::paintOverChildren (juce::Graphics& g)
{
    // The editor's own theme, not the process-wide one.
    g.setColour (GlobalGuiTheme::forComponent (this, *theme).colours[28]);
    // A step of 0 would never end the loop below, so a column width not yet set counts as 1.
    const int step = juce::jmax (1, list->columnWidth);

    for (int x = 0; x < getWidth(); x += step)
        g.fillRect (x, 0, 1, getHeight());
}

//==============================================================================
ResultsList::Item::Item (ItemPtr shownItem, ResultsList* owner) : item (std::move (shownItem)), list (owner)
{
    // Keys are handled by ResultsList::keyPressed, so the focus is for the list and not for a row.
    setWantsKeyboardFocus (false);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonOnColourId, orange);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));

    if (keepsMarks())
    {
        setButtonImages();

        for (auto* b : { &pinButton, &favouriteButton })
        {
            // A click does not flip the button by itself: update() sets its state from the item's
            // flags after the source's set has been changed.
            b->setClickingTogglesState (false);
            b->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
            b->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
            b->setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colour (0x00000000));
            b->setColour (DefaultLookAndFeel::buttonOutlineOnColourId, juce::Colour (0x00000000));
            b->setWantsKeyboardFocus (false);
            // The row also hears its buttons' mouse events, which is why mouseDown and mouseUp
            // first convert the position to the row's own coordinates.
            b->addMouseListener (this, false);
            addChildComponent (b);
        }

        pinButton.onClick = [this] { clickPin(); };
        favouriteButton.onClick = [this] { clickFavourite(); };
    }

    update();
}

ResultsList::Item::~Item()
{
    // The buttons are still alive here, as members go after the destructor's body. In a row
    // without marks no listener was added and these calls do nothing.
    pinButton.removeMouseListener (this);
    favouriteButton.removeMouseListener (this);
}

bool ResultsList::Item::keepsMarks() const { return sourceKeepsMarks (item.get()); }

void ResultsList::Item::setButtonImages()
{
    auto& theme = *list->theme;
    pinButton.setImages (theme.pinOffIcon.get(), nullptr, nullptr, nullptr, theme.pinOnIcon.get());
    favouriteButton.setImages (theme.favouriteOffIcon.get(), nullptr, nullptr, nullptr, theme.favouriteOnIcon.get());
}

void ResultsList::Item::lookAndFeelChanged()
{
    if (keepsMarks())
        setButtonImages();
}

bool ResultsList::Item::isRowDisabled() const
{
    return ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled())
           || ! list->isEnabled();
}

void ResultsList::Item::clickPin()
{
    if (item == nullptr || item->source == nullptr)
        return;

    // The next scrollToSelection uses this flag up, so the refresh that follows leaves the view
    // where the user clicked instead of jumping to the current item.
    list->suppressScroll = true;
    item->pinned = item->source->pinned.toggle (item->name);
    item->source->scheduleRefresh();
    update();
}

void ResultsList::Item::clickFavourite()
{
    if (item == nullptr || item->source == nullptr)
        return;

    list->suppressScroll = true;
    item->favourite = item->source->favourites.toggle (item->name);
    item->source->scheduleRefresh();
    update();
}

void ResultsList::Item::update()
{
    // While importBusy is 1 the row keeps the name and buttons it last had.
    if (list->importBusy.load() == 1 || item == nullptr)
        return;

    name = item->name;

    if (keepsMarks())
    {
        pinButton.setToggleState (item->pinned, juce::dontSendNotification);
        favouriteButton.setToggleState (item->favourite, juce::dontSendNotification);
        const bool hover = ! isRowDisabled() && mouseOver;
        // A set mark is always visible; an unset one appears only under the mouse, as something to
        // click.
        pinButton.setVisible (item->pinned || hover);
        favouriteButton.setVisible (item->favourite || hover);
    }

    repaint();
}

// Gives the x at which the name ends and the buttons begin; paint cuts the text there and presses
// beyond it do not select. In a row 200 wide and 20 high the pin starts at 164 and the favourite
// at 182, so the name ends at 164 when hovered or pinned, at 182 when only a favourite, and
// otherwise at 200.
int ResultsList::Item::getNameAreaRight() const
{
    if (pinButton.isVisible() || mouseOver)
        return pinButton.getX();

    if (favouriteButton.isVisible())
        return favouriteButton.getX();

    return getWidth();
}

void ResultsList::Item::resized()
{
    const int h = getHeight(), w = getWidth();
    favouriteButton.setBounds (w - h + 2, 0, h - 2, h - 2);
    pinButton.setBounds (w - 2 * h + 4, 1, h - 2, h - 2);
}

// Does the selecting part of a mouse press. A plain press on a row that is already selected
// changes nothing, so that a drag can carry the whole selection; release then narrows the
// selection if no drag came.
void ResultsList::Item::press (const juce::ModifierKeys& mods, int x)
{
    if (isRowDisabled())
        return;

    // A right press on a selected row keeps the selection for the menu that release opens. A press
    // past the name belongs to the buttons.
    if ((mods.isRightButtonDown() && selected) || x >= getNameAreaRight())
        return;

    // Selecting may scroll and rebuild the rows, this one included: keep what is needed.
    const auto shownItem = item;
    auto* const owner = list;
    bool handled = handledOnMouseDown;

    if (mods.isShiftDown())
        handled = owner->selectRange (shownItem);
    else if (mods.isCtrlDown() || mods.isCommandDown())
        handled = owner->selectItem (shownItem, false);
    else if (! owner->selected.contains (shownItem))
        handled = owner->selectItem (shownItem, true);

    // The flag goes to whichever row shows the item now, and tells release that the press has
    // already done the selecting.
    if (auto* row = owner->findRow (shownItem.get()))
        row->handledOnMouseDown = handled;
}

void ResultsList::Item::release (const juce::ModifierKeys& mods, int x)
{
    if (isRowDisabled())
        return;

    // The release that ends a drag must not also select, or dropping several items would reduce
    // the selection to one.
    if (dragging)
    {
        dragging = false;
        return;
    }

    if (mods.isRightButtonDown() && selected)
    {
        handledOnMouseDown = false;
        list->showContextMenu (this);
        return;
    }

    const auto shownItem = item;
    auto* const owner = list;
    const bool ctrl = mods.isCtrlDown() || mods.isCommandDown();

    // This is the click that press left alone: one of several selected rows becomes the only one.
    // Clicking the sole selected item also comes here and publishes it again.
    if (x < getNameAreaRight() && ! mods.isShiftDown() && ! ctrl && ! handledOnMouseDown)
        owner->selectItem (shownItem, true);

    // From here on this row may be gone: only rows found again are touched.
    if (mods.isRightButtonDown())
        if (auto* row = owner->findRow (shownItem.get()))
            owner->showContextMenu (row);

    if (auto* row = owner->findRow (shownItem.get()))
        row->handledOnMouseDown = false;
}

// When a mouse event was made, on the clock of juce::Time::getMillisecondCounterHiRes. JUCE
// stamps a window system's event with the system's own time moved onto the wall clock (by the
// least difference it has seen between the two, patches/juce-x11-event-time.patch, so late by
// as long as the promptest event waited); a stamp that says the event is not made yet (one made
// up elsewhere) counts as now.
static double madeAtMs (const juce::MouseEvent& e)
{
    // A click stamped 30 ms before the present wall time gives the counter's present value less
    // 30.
    const auto age = juce::jmax ((juce::int64) 0, juce::Time::currentTimeMillis() - e.eventTime.toMilliseconds());
    return juce::Time::getMillisecondCounterHiRes() - (double) age;
}

void ResultsList::Item::mouseDown (const juce::MouseEvent& e)
{
    const auto ev = e.getEventRelativeTo (this);
    auto* const owner = list;

    if (! owner->onBeforeUserAction)
    {
        press (ev.mods, ev.x);
        return;
    }

    // What was made before the click acts first (a learnt "Preset Next" the message thread has
    // not acted on yet; the presses' deliveries let a click that waits go first, so none has
    // acted since the click was made). It may move the selection and the rows, this one
    // included: the click goes to the item it was made on, while the list is still there to
    // take it.
    const auto shownItem = item;
    owner->onBeforeUserAction (madeAtMs (e));

    if (! owner->isShowing() || owner->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // A right click or one with a modifier is dropped if its item no longer has a row, while a
    // plain left click still selects the item as long as results holds it.
    if (auto* row = owner->findRow (shownItem.get()))
        row->press (ev.mods, ev.x);
    else if (ev.mods.isLeftButtonDown() && ! ev.mods.isShiftDown() && ! ev.mods.isCtrlDown() && ! ev.mods.isCommandDown()
             && owner->indexOfResult (shownItem.get()) >= 0)
        owner->selectItem (shownItem, true); // scrolled out of view by what acted first
}

void ResultsList::Item::mouseDrag (const juce::MouseEvent& e)
{
    if (isRowDisabled())
        return;

    // Movement is ignored only while the press is both short and near its start. Moving 10 pixels
    // after 100 ms does nothing, but 10 pixels after 200 ms, or 25 pixels after 50 ms, starts the
    // drag.
    if (e.getLengthOfMousePress() <= 125 && (int) e.getDistanceFromDragStart() <= 20)
        return;

    if (! dragging && e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown() && ! e.mods.isShiftDown())
        dragging = list->startDragOfSelection();
}

void ResultsList::Item::mouseUp (const juce::MouseEvent& e)
{
    const auto ev = e.getEventRelativeTo (this);
    release (ev.mods, ev.x);
}

void ResultsList::Item::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isRowDisabled() && e.mods.isLeftButtonDown() && list->onDoubleClick)
        list->onDoubleClick();
}

void ResultsList::Item::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    update();
}

void ResultsList::Item::mouseExit (const juce::MouseEvent&)
{
    // Passing true counts the child buttons as part of the row, so moving from the name onto the
    // pin does not end the hover and hide the pin.
    mouseOver = isMouseOver (true);
    update();

    if (auto* parent = getParentComponent())
        parent->repaint (getBounds().expanded (1));
}

void ResultsList::Item::paint (juce::Graphics& g)
{
    const auto& colours = GlobalGuiTheme::forComponent (this, *list->theme).colours;
    const bool disabled = isRowDisabled();
    const bool hover = mouseOver && ! disabled;

    // In selectedOnly the list paints its orange background behind all rows, so a row adds no fill
    // of its own.
    if (! list->selectedOnly)
    {
        if (selected)
            g.fillAll (colours[27]);
        else if (hover)
            g.fillAll (colours[26]);
    }

    auto textColour = (selected && hover) ? colours[25] : colours[24];
    g.setColour (textColour.withAlpha ((juce::uint8) (disabled ? 128 : 255)));
    g.setFont (SharedFonts::regular ((float) getHeight() * 0.665f));

    const int right = getNameAreaRight();
    g.drawText (name, juce::jmin (5, right), 0, juce::jmax (0, right - 5), getHeight(),
                juce::Justification::centredLeft, false);
}

//==============================================================================
ResultsList::ResultsList (ContentBrowser* b, ItemInfo* info, BrowserSelection& record)
    : browser (b), itemInfo (info), selection (&record)
{
    // The container is a member of the list, so false keeps the viewport from deleting it.
    viewport.setViewedComponent (&container, false);
    // Columns run off to the right and never downwards, so only the horizontal bar may appear.
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);
}

ResultsList::~ResultsList()
{
    // The viewport reports its last changes while it lets go of the container.
    closing = true;
    viewport.setViewedComponent (nullptr, false);

    // The button lives outside the list, and its handler captures this list.
    if (deleteButtonHolder != nullptr)
        deleteButtonHolder->onClick = nullptr;

    deleteAlert.reset();
    renameWindow.reset();
    contextRow = nullptr;
    rows.clear();
}

// Finds a record by source and name rather than by pointer, because a refresh may bring new
// records for the same items. The first match wins, and null means the results do not hold the
// item.
ResultsList::ItemPtr ResultsList::findInResults (const ContentSource* source, const juce::String& itemName) const
{
    for (const auto& r : results)
        if (r->source == source && r->name == itemName)
            return r;

    return nullptr;
}

ResultsList::ItemPtr ResultsList::reresolve (const ItemPtr& held) const
{
    return held == nullptr ? nullptr : findInResults (held->source, held->name);
}

// Compares pointers, so a copy of a listed item is not found. A null item gives -1, since
// setResults keeps nulls out of results.
int ResultsList::indexOfResult (const ContentItem* item) const
{
    for (int i = 0; i < results.size(); ++i)
        if (results.getReference (i).get() == item)
            return i;

    return -1;
}

void ResultsList::sortItems (juce::Array<ItemPtr>& items) const
{
    ResultsRefresh::sortResults (items);
}

// Takes a new list and carries the selection over to it. selected is worked out afresh from the
// shared record, then current, anchor and rangeEnd are moved to the new records, and only then are
// the rows rebuilt, as they read selected while being made.
void ResultsList::setResults (const juce::Array<ItemPtr>& newResults)
{
    // Passing results itself is allowed: clearing it first would empty the very list being read.
    if (&newResults != &results)
    {
        results.clearQuick();
        for (const auto& r : newResults)
            if (r != nullptr)
                results.add (r);
    }

    sortItems (results);
    selected = selection->findSelected (results);

    if (current != nullptr)
    {
        // Found again by source and name: the old record may be gone from its source's list.
        if (selection->holds (current->source, current->name))
        {
            // If the record still holds the item but the new results do not, the old pointer stays
            // as current.
            if (auto again = reresolve (current))
                current = again;
        }
        else
        {
            current = nullptr;
        }

        if (current != nullptr)
        {
            anchor = current;
            rangeEnd = nullptr;
        }
    }

    if (current == nullptr)
    {
        // Without a current item the ends of a Shift range are still looked up again, so a later
        // Shift selection can start from the same place.
        anchor = reresolve (anchor);
        rangeEnd = reresolve (rangeEnd);
    }

    // After a deletion the item that moved up into the first freed place becomes current. If
    // indexes 3 and 5 were deleted, pendingIndex is 3 and the item formerly at 4 is taken. An
    // index past the end reads as null from a JUCE array, leaving nothing current.
    if (pendingIndex != -1)
    {
        if (current == nullptr)
        {
            current = results[pendingIndex];
            anchor = current;
        }

        pendingIndex = -1;
    }

    // The rows of selectedOnly are copies of the selected items, so new results do not replace
    // them.
    if (selectedOnly)
        rebuildRows (shown);
    else
        rebuildRows (results);

    refreshHighlight();
}

// The record is written before the callback runs, so a listener that reads it sees the new
// selection.
void ResultsList::publish()
{
    setBrowserSelection (*selection, current.get(), selected);
    refreshHighlight();

    if (onSelectionChanged)
        onSelectionChanged();
}

// Selects one item. With exclusive it replaces the selection; without, it toggles the item, and
// the last of the selected ones becomes current: from A, B, C, toggling B leaves A and C with C
// current. Returns true only if results holds the item; a null item publishes nothing.
bool ResultsList::selectItem (const ItemPtr& item, bool exclusive)
{
    if (exclusive)
        clearSelection();

    if (item != nullptr && results.contains (item))
    {
        if (selected.contains (item))
        {
            // The only selected item cannot be toggled off.
            if (selected.size() > 1)
                selected.removeFirstMatchingValue (item);
        }
        else
        {
            selected.add (item);
        }

        current = selected.isEmpty() ? nullptr : selected.getLast();
        anchor = current;
        rangeEnd = nullptr;
        publish();
        return true;
    }

    if (item != nullptr)
    {
        // An item outside results, such as a copy shown in selectedOnly, is still selected and
        // published, though the result is false.
        current = item;
        anchor = item;
        selected.add (item);
        publish();
    }

    return false;
}

void ResultsList::showWithoutLoading (const ItemPtr& item)
{
    // The selection alone is shown while its items are edited: it stays.
    if (selectedOnly)
        return;

    clearSelection();
    rangeEnd = nullptr;

    if (item != nullptr)
    {
        selected.add (item);
        current = item;
        anchor = item;
    }

    // publish is not used here, because it would call onSelectionChanged.
    setBrowserSelection (*selection, current.get(), selected);
    refreshHighlight();
}

// Selects everything between anchor and the item. The anchor stays put, so each further call
// measures from the same start: with anchor 2, item 5 selects 2 to 5, and then item 1 selects 1 to
// 2.
bool ResultsList::selectRange (const ItemPtr& item)
{
    const int i = indexOfResult (item.get());

    if (item == nullptr || i < 0)
        return false;

    rangeEnd = item;
    const int a = indexOfResult (anchor.get());
    selected.clearQuick();

    // A missing anchor has index -1, which jmax raises to 0, so the range then starts at the first
    // result.
    for (int k = juce::jmax (0, juce::jmin (i, a)); k <= juce::jmax (i, a); ++k)
        selected.add (results[k]);

    setBrowserSelection (*selection, rangeEnd.get(), selected);
    current = rangeEnd;
    refreshHighlight();

    if (onSelectionChanged)
        onSelectionChanged();

    return true;
}

void ResultsList::selectItems (const juce::Array<ItemPtr>& items)
{
    clearSelection();

    // listed turns away items that results does not hold, and taken turns away repeats, both
    // without a search through the list for each item.
    std::unordered_set<const ContentItem*> listed, taken;

    for (const auto& r : results)
        listed.insert (r.get());

    for (const auto& item : items)
        if (item != nullptr && listed.count (item.get()) != 0 && taken.insert (item.get()).second)
            selected.add (item);

    current = selected.isEmpty() ? nullptr : selected.getLast();
    anchor = current;
    publish();
}

void ResultsList::selectAll()
{
    selected = results;

    // An existing current item stays current; only without one does the first result take its
    // place.
    if (current == nullptr)
    {
        current = selected.isEmpty() ? nullptr : selected.getFirst();
        anchor = current;
    }

    publish();
}

// Clears the list's own state but not the shared record, which the caller writes afterwards. The
// rows are reset directly because refreshHighlight would scroll to the start while current is
// null.
void ResultsList::clearSelection()
{
    selected.clearQuick();
    current = nullptr;
    anchor = nullptr;

    for (auto* row : rows)
    {
        if (row->selected)
        {
            row->selected = false;
            row->repaint();
        }
    }
}

// Moves by delta places in results. With noClamp a step past either end is refused, otherwise it
// stops at the end. A plain step goes to onStep when that is set, and the rest of the method
// serves Shift and lists without it.
bool ResultsList::moveSelection (bool extend, int delta, bool noClamp)
{
    if (delta == 0 || results.isEmpty())
        return false;

    // The same step as the preset bar's, with the same check against a restore meanwhile.
    if (! extend && onStep)
        return onStep (delta, ! noClamp);

    // A range grows or shrinks at its moving end, not at the anchor. With neither set the index is
    // -1, so one step down lands on 0.
    const auto& base = rangeEnd != nullptr ? rangeEnd : current;
    const int p = indexOfResult (base.get());
    int target = p + delta;

    if (! noClamp)
        target = juce::jlimit (0, results.size() - 1, target);

    if (target < 0 || target >= results.size())
        return false;

    const auto item = results[target];

    if (extend)
        return selectRange (item);

    // A step stopped by the end of the list may land on the current item again, which then is not
    // published a second time.
    if (item != current)
        return selectItem (item, true);

    return false;
}

void ResultsList::setSelectedOnly (bool on)
{
    if (on == selectedOnly)
        return;

    if (on)
    {
        // With exactly one item selected both here and in the record, the request is ignored and
        // selectedOnly stays off.
        if (selection->selected.size() > 1 || selected.isEmpty())
        {
            selectedOnly = true;
            juce::Array<ItemPtr> copies;

            // The rows are made from the record and not from results, since the record may hold
            // items that the present results leave out.
            for (const auto& record : selection->selected)
                copies.add (std::make_shared<ContentItem> (record));

            sortItems (copies);
            rebuildRows (copies);
            refreshHighlight();
        }
    }
    else
    {
        leaveSelectedOnly();
    }

    repaint();
}

void ResultsList::leaveSelectedOnly()
{
    selectedOnly = false;
    rebuildRows (results);
    refreshHighlight();
    repaint();
}

void ResultsList::rebuildRows (const juce::Array<ItemPtr>& items)
{
    // contextRow points into rows, so it must be dropped before they are deleted.
    contextRow = nullptr;
    rows.clear();
    firstRowIndex = 0;

    if (&items != &shown)
        shown = items;

    layoutRows();
}

// Index k runs down a column before moving to the next: with 10 rows per column, 23 is the fourth
// row of the third column.
juce::Rectangle<int> ResultsList::getRowBounds (int k) const
{
    const int perColumn = juce::jmax (1, rowsPerColumn);
    return { (k / perColumn) * columnWidth, (k % perColumn) * rowHeight, columnWidth, rowHeight };
}

void ResultsList::layoutRows()
{
    // Before the first layout there is no height to divide into rows; resized calls this again
    // once there is.
    if (container.getHeight() < 1)
        return;

    // A container lower than one row still shows one row per column.
    rowsPerColumn = juce::jmax (1, container.getHeight() / rowHeight);
    // Rounds up, so 25 items at 10 per column need 3 columns.
    const int columns = (shown.size() + rowsPerColumn - 1) / rowsPerColumn;

    // The columns share the visible width, so that a row and its highlight reach across the
    // list: as many columns as are needed, but none narrower than the least column width.
    const int fitting = juce::jmax (1, viewport.getWidth() / minimumColumnWidth);
    // If the least width were 150 and the view 500 wide, two columns would get 250 each, and seven
    // would get 166 each and scroll. jlimit also keeps the divisor at 1 or more when there are no
    // items.
    columnWidth = juce::jmax (minimumColumnWidth, viewport.getWidth() / juce::jlimit (1, fitting, columns));

    container.setSize (columns * columnWidth, container.getHeight());

    // Rows that exist must be moved here, because updateVisibleRows returns early when the range
    // of indexes has not changed.
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (getRowBounds (firstRowIndex + i));

    updateVisibleRows();
}

// Keeps rows only for the range of shown that can be seen, so the number of components depends on
// the view and not on the number of items. It deletes the rows that leave this range.
void ResultsList::updateVisibleRows()
{
    if (closing || rowsPerColumn < 1 || container.getHeight() < 1)
        return;

    const auto view = viewport.getViewArea();
    // One spare column is kept on each side. For a view from 500 to 1000 with columns 250 wide and
    // 10 rows each, firstColumn is 1 and lastColumn, which is exclusive, is 5, so indexes 10 to 49
    // get rows.
    const int firstColumn = juce::jmax (0, view.getX() / juce::jmax (1, columnWidth) - 1);
    const int lastColumn = (view.getRight() + columnWidth - 1) / juce::jmax (1, columnWidth) + 1;
    const int from = juce::jmin (shown.size(), firstColumn * rowsPerColumn);
    const int to = juce::jmin (shown.size(), juce::jmax (from, lastColumn * rowsPerColumn));

    // An equal range is taken to mean that the rows are right, so whoever changes shown must empty
    // rows first, as rebuildRows does.
    if (from == firstRowIndex && to - from == rows.size())
        return;

    // Keep the rows that stay in view; make the others.
    juce::OwnedArray<Item> old;
    old.swapWith (rows);
    const int oldFirst = firstRowIndex;

    for (int k = from; k < to; ++k)
    {
        const int oldIndex = k - oldFirst;
        Item* row = nullptr;

        // A null put in the taken row's place keeps the remaining old rows at their indexes for
        // the next turns of the loop.
        if (oldIndex >= 0 && oldIndex < old.size() && old[oldIndex] != nullptr && old[oldIndex]->item == shown[k])
            row = old.removeAndReturn (oldIndex), old.insert (oldIndex, nullptr);
        else
            row = new Item (shown[k], this);

        row->setBounds (getRowBounds (k));
        // In selectedOnly the items are copies whose pointers selected need not contain, so the
        // mode itself marks them.
        row->selected = selectedOnly || selected.contains (row->item);

        if (row->getParentComponent() != &container)
            container.addAndMakeVisible (row);

        rows.add (row);
    }

    // This must come before old is cleared, or contextRow would point to a deleted row.
    if (contextRow != nullptr && ! rows.contains (contextRow))
        contextRow = nullptr;

    firstRowIndex = from;
    old.clear();
}

// Only the rows made for the present view are searched, so null does not mean that the item has
// left the results.
ResultsList::Item* ResultsList::findRow (const ContentItem* item) const
{
    for (auto* row : rows)
        if (row->item.get() == item)
            return row;

    return nullptr;
}

void ResultsList::refreshHighlight()
{
    for (auto* row : rows)
    {
        const bool on = selectedOnly || selected.contains (row->item);

        if (on != row->selected)
        {
            row->selected = on;
            row->repaint();
        }
    }

    scrollToSelection();
    repaint();
}

// Brings the current item's column into view. With no current item, or one whose pointer shown
// does not hold, the view goes back to the first column.
void ResultsList::scrollToSelection()
{
    if (suppressScroll)
    {
        // The flag holds for one call only.
        suppressScroll = false;
        return;
    }

    const int k = shown.indexOf (current);

    if (current == nullptr || k < 0)
    {
        viewport.setViewPosition (0, 0);
        return;
    }

    const auto bounds = getRowBounds (k);
    const auto view = viewport.getViewArea();

    // Scrolls no further than needed: for a column from 500 to 750 and a view from 0 to 600, the
    // view moves to 150.
    if (bounds.getX() < view.getX())
        viewport.setViewPosition (bounds.getX(), 0);
    else if (bounds.getRight() > view.getRight())
        viewport.setViewPosition (bounds.getRight() - view.getWidth(), 0);
}

void ResultsList::resized()
{
    viewport.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 4));
    // Room for the scroll bar is left whether or not it shows, so its coming and going does not
    // change the number of rows per column.
    container.setSize (container.getWidth(),
                       juce::jmax (0, viewport.getHeight() - viewport.getScrollBarThickness()));
    layoutRows();
}

void ResultsList::paint (juce::Graphics& g)
{
    const auto alpha = (juce::uint8) (isEnabled() ? 255 : 128);
    fillRoundedRectangle (g, getLocalBounds(), 4.0f, GlobalGuiTheme::forComponent (this, *theme).colours[23].withAlpha (alpha));

    if (selectedOnly)
    {
        g.setColour (orange.withAlpha (alpha));
        // The fill ends at a whole number of rows: at a row height of 20, a list 105 high is
        // filled down to 100.
        g.fillRect (0, 0, getWidth(), (getHeight() / rowHeight) * rowHeight);
    }
}

bool ResultsList::keyPressed (const juce::KeyPress& key)
{
    // What came before the key acts first, as before a click. A key carries no time of its
    // own: it counts as made as it is handled.
    if (onBeforeUserAction)
        onBeforeUserAction (juce::Time::getMillisecondCounterHiRes());

    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown();
    const bool ctrl = mods.isCtrlDown() || mods.isCommandDown();
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::downKey)  { moveSelection (shift, 1, false); return true; }
    if (code == juce::KeyPress::upKey)    { moveSelection (shift, -1, false); return true; }
    // Right and left move by a whole column. A plain right step past the end asks for the last
    // item, while Shift with right, and left in either case, refuse a step that leaves the list.
    // At 10 rows per column, left from index 7 does nothing.
    if (code == juce::KeyPress::rightKey) { moveSelection (shift, juce::jmax (1, rowsPerColumn), shift); return true; }
    if (code == juce::KeyPress::leftKey)  { moveSelection (shift, -juce::jmax (1, rowsPerColumn), true); return true; }

    if (code == juce::KeyPress::returnKey)
    {
        // A plain Return is left to the parent. Ctrl or Command with Return is used up here even
        // when the current item may not be renamed.
        if (! ctrl)
            return false;

        if (current != nullptr && ! sourceIsReadOnly (current.get()))
            renameItem (current);

        return true;
    }

    if (ctrl && (code == 'A' || code == 'a'))
    {
        selectAll();
        return true;
    }

    if (code == juce::KeyPress::deleteKey)
    {
        // One read-only item among the selected ones blocks the whole deletion.
        if (! selected.isEmpty() && ! selectionHasReadOnly())
            confirmDelete();

        return true;
    }

    return false;
}

//==============================================================================
bool ResultsList::selectionHasReadOnly() const
{
    for (const auto& item : selected)
        if (sourceIsReadOnly (item.get()))
            return true;

    return false;
}

// True only if every selected item keeps marks; an empty selection has nothing to mark.
bool ResultsList::selectionKeepsMarks() const
{
    if (selected.isEmpty())
        return false;

    for (const auto& item : selected)
        if (! sourceKeepsMarks (item.get()))
            return false;

    return true;
}

// The ids given here are the ones contextMenuResult acts on, so the two must change together.
juce::PopupMenu ResultsList::createContextMenu (Item* row) const
{
    const bool marks = selectionKeepsMarks();
    juce::PopupMenu menu;
    menu.addItem (10, "Select All");
    menu.addItem (11, "Rename", row != nullptr && ! sourceIsReadOnly (row->item.get()) && selected.size() <= 1);
    menu.addItem (12, selected.size() > 1 ? "Delete items" : "Delete", ! selectionHasReadOnly());
    menu.addSeparator();
    menu.addItem (1, "Pin", marks);
    menu.addItem (2, "Unpin", marks);
    menu.addSeparator();
    menu.addItem (5, "Set favorite", marks);
    menu.addItem (6, "Clear favorite", marks);
    return menu;
}

void ResultsList::showContextMenu (Item* row)
{
    contextRow = row;
    // The menu answers later, when the list may be gone. contextRow is likewise set to null when
    // its row is deleted, so Rename then does nothing.
    juce::Component::SafePointer<ResultsList> safe (this);

    // In the browser's look (its theme), not the process-wide default.
    auto menu = createContextMenu (row);
    menu.setLookAndFeel (&getLookAndFeel());

    // The prompt opens as Rename is chosen, so a name typed straight after the click goes
    // into it whole.
    actWhenChosen (menu, 11, [safe]
    {
        if (safe != nullptr && safe->contextRow != nullptr)
            safe->renameItem (safe->contextRow->item);
    });

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (row),
                        [safe] (int result) { if (safe != nullptr) safe->contextMenuResult (result); });
}

// Applies the chosen menu id to the selection as it is now. An id without a branch only brings the
// rows up to date.
void ResultsList::contextMenuResult (int result)
{
    if (result == 1 || result == 2 || result == 5 || result == 6)
    {
        const bool pins = result == 1 || result == 2;
        const bool on = result == 1 || result == 5;

        for (const auto& item : selected)
        {
            // The selection may have changed while the menu was open, so each item is checked
            // again before its source is used.
            if (! sourceKeepsMarks (item.get()))
                continue;

            auto& set = pins ? item->source->pinned : item->source->favourites;
            (pins ? item->pinned : item->favourite) = set.set (item->name, on);
            item->source->scheduleRefresh();
        }
    }
    else if (result == 10)
    {
        selectAll();
    }
    else if (result == 11)
    {
        if (contextRow != nullptr)
            renameItem (contextRow->item);
    }
    else if (result == 12)
    {
        confirmDelete();
    }

    for (auto* row : rows)
        row->update();
}

void ResultsList::confirmDelete()
{
    deleteAlert.reset();
    deleteAlert = std::make_unique<K48::AlertWindow> (this, "Delete confirmation", "Do you want to delete selected files?");
    deleteAlert->addButton (0, true, false, "Cancel");
    // The ids matter to alertWindowResult, which goes ahead only on 3.
    deleteAlert->addButton (3, false, true, "OK");
    K48::AlertWindow::showOver (deleteAlert.get(), this);
}

void ResultsList::renameItem (const ItemPtr& item)
{
    if (item == nullptr || item->source == nullptr)
        return;

    renameWindow.reset();
    renameWindow = std::make_unique<K48::InputTextWindow> (this, "Rename item", "Enter new name:", item->name,
                                                           item->source->getItemNames(), "Item already exists.",
                                                           new FileNameInputFilter());
    // Holding the item keeps it alive while the prompt is open, even if new results replace it in
    // the list.
    renameTarget = item;
    K48::AlertWindow::showOver (renameWindow.get(), this);
}

// Receives the answer of either window and tells them apart by pointer. Any result other than 3
// counts as a cancel.
void ResultsList::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    if (alert != nullptr && alert == deleteAlert.get())
    {
        if (resultId == 3)
        {
            if (onDeleteConfirmed)
                onDeleteConfirmed();
        }
        else if (selectedOnly)
        {
            // Cancelling a deletion also ends the view of the selected items alone that
            // deleteButtonClicked may have turned on.
            leaveSelectedOnly();
        }

        deleteAlert.reset();
    }
    else if (alert != nullptr && alert == renameWindow.get())
    {
        // The text is read before the window that holds it is destroyed.
        const auto newName = renameWindow->getText();
        renameWindow.reset();
        const auto target = renameTarget;
        renameTarget = nullptr;

        // The source's own rename comes last in the condition, so it is tried only after the other
        // checks pass, and nothing below changes unless it succeeds.
        if (resultId == 3 && target != nullptr && target->source != nullptr
            && ! target->source->readOnly && newName != target->name && FileNameCheck::isValidName (newName)
            && target->source->renameItem (target->name, newName))
        {
            auto* source = target->source;
            const auto oldName = target->name;

            if (source->favouritesEnabled)
            {
                // Marks are kept under the item's name, so they have to move to the new one.
                if (source->favourites.contains (oldName))
                    source->favourites.rename (oldName, newName);

                if (source->pinned.contains (oldName))
                    source->pinned.rename (oldName, newName);
            }

            target->name = newName;
            sortItems (results);
            // A row paints its own copy of the name, and the new name may sort elsewhere, so the
            // rows are made again.
            rebuildRows (results);
            refreshHighlight();

            if (selection->hasCurrent())
            {
                bool changed = false;

                if (selection->current.source == source && selection->current.name == oldName)
                {
                    selection->current.name = newName;
                    changed = true;
                }

                // The record holds its own copies of the items, so the name is changed there too,
                // and onChange is called once however many entries matched.
                for (auto& record : selection->selected)
                {
                    if (record.source == source && record.name == oldName)
                    {
                        record.name = newName;
                        changed = true;
                    }
                }

                if (changed && selection->onChange)
                    selection->onChange();
            }

            if (onNameChanged)
                onNameChanged (target.get(), oldName);
        }
    }

    // The focus goes back to the list so that its keys work after the window closes; JUCE expects
    // a component to be showing when it takes the focus.
    if (isShowing())
        grabKeyboardFocus();
}

void ResultsList::attachDeleteButton (juce::Button& deleteButton)
{
    deleteButtonHolder = &deleteButton;
    deleteButton.onClick = [this] { deleteButtonClicked(); };
}

void ResultsList::deleteButtonClicked()
{
    // The counts differ when the record holds items that the list does not show as selected, for
    // example 5 against 3. The record's items are then shown alone before the question is asked.
    if (selection->selected.size() != selected.size())
        setSelectedOnly (true);

    confirmDelete();
}

// Works in three steps: under the message lock it copies the selected items and empties the rows,
// without the lock it deletes through the sources, and under the lock again it clears the
// selection. Waiting for the lock ends early if the calling thread is told to stop, and the method
// then returns at that step.
void ResultsList::deleteSelectedItems()
{
    juce::Array<ContentItem> copies;

    {
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

        if (! lock.lockWasGained())
            return;

        contextRow = nullptr;
        rows.clear();
        firstRowIndex = 0;
        // The rows stay empty until the browser passes the results after the deletion.
        shown.clearQuick();

        int smallest = std::numeric_limits<int>::max();
        bool allShown = ! selected.isEmpty();

        for (const auto& item : selected)
        {
            copies.add (*item);
            const int index = results.indexOf (item);

            if (index < 0)
                allShown = false;
            else
                smallest = juce::jmin (smallest, index);
        }

        // The place to continue from is known only if results held every deleted item; setResults
        // uses it when the new list arrives.
        if (allShown)
            pendingIndex = smallest;
    }

    // Only the copies are used here, as the message thread may change the list's own arrays
    // meanwhile.
    for (const auto& copy : copies)
        if (copy.source != nullptr)
            copy.source->deleteItem (copy.name);

    {
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

        if (! lock.lockWasGained())
            return;

        selected.clearQuick();
        current = nullptr;
        setBrowserSelection (*selection, nullptr, {});

        if (selectedOnly)
        {
            selectedOnly = false;
            repaint();
        }
    }
}

//==============================================================================
juce::Image ResultsList::createDragImage (float scale) const
{
    const int n = selected.size();

    if (n == 0)
        return {};

    // At most five names are drawn, and a sixth line counts the rest: for 8 items it reads "+ 3
    // more".
    const int shownCount = juce::jmin (n, 5);
    // selected is in the order of selecting, so a sorted copy gives the names in the order of the
    // list.
    auto sorted = selected;
    ResultsRefresh::sortResults (sorted);

    const auto font = SharedFonts::regular (14.0f * scale);
    const int lineHeight = juce::roundToInt ((float) rowHeight * scale);
    int widest = 0;

    for (int i = 0; i < shownCount; ++i)
        widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (sorted[i]->name)));

    // The extra 10 is the margin of 5 on each side of the text.
    const int w = juce::jmax (juce::roundToInt ((float) minimumColumnWidth * scale), widest + 10);
    const int h = (n > 5 ? shownCount + 1 : shownCount) * lineHeight;

    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (orange.withAlpha ((juce::uint8) 191));
    g.setColour (juce::Colour (0xff000000));
    g.setFont (font);

    for (int i = 0; i < shownCount; ++i)
        g.drawText (sorted[i]->name, 5, i * lineHeight, w - 10, lineHeight, juce::Justification::centredLeft, false);

    if (n > 5)
        g.drawText ("+ " + juce::String (n - 5) + " more", 5, shownCount * lineHeight, w - 10, lineHeight,
                    juce::Justification::centredLeft, false);

    return image;
}

bool ResultsList::startDragOfSelection()
{
    if (selected.isEmpty() || (isDragAllowed && ! isDragAllowed()))
        return false;

    const auto image = createDragImage (ScaledGUI::forComponent (this).getScale());
    // Places the image above the pointer and centred on it: an image 200 by 60 gets the offset
    // -100, -60.
    dragImageOffset = { -image.getWidth() / 2, -image.getHeight() };
    startDragging (juce::var (123), this, juce::ScaledImage (image, 1.0), true, &dragImageOffset);
    return true;
}

// Turns a drag that leaves the program into files, by exporting the selected items to a folder and
// handing over the paths. Returning false means that no files are offered.
bool ResultsList::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                        juce::StringArray& files, bool& canMoveFiles)
{
    if ((isDragAllowed && ! isDragAllowed()) || (isDropOutsideAllowed && ! isDropOutsideAllowed())
        || selected.isEmpty())
        return false;

    const auto folder = getExportFolder ? getExportFolder()
                                        : juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (const auto& item : selected)
    {
        // The copy's name becomes a file name outside: the same check as every other file.
        if (item->source == nullptr || ! FileNameCheck::isValidName (item->name))
            continue;

        const auto path = item->source->exportItem (item->name, folder);

        // An item whose export gave no existing file is left out, and the others are still
        // offered.
        if (path.isNotEmpty() && juce::File (path).existsAsFile())
            files.add (path);
    }

    // The receiver is told to copy the files and not to move them.
    canMoveFiles = false;
    return ! files.isEmpty();
}

bool ResultsList::isInterestedInFileDrag (const juce::StringArray& files)
{
    return isInterestedInFiles != nullptr && isInterestedInFiles (files);
}

void ResultsList::filesDropped (const juce::StringArray& files, int, int)
{
    if (onFilesDropped)
        onFilesDropped (files);
}
