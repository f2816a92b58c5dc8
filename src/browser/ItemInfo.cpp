/*
 * Shows the name, tags, author and description of the selected items and lets the user edit one
 * block at a time. A selection change runs update, which sorts the tags, fills the editors and
 * lays everything out. The shared mode is 0 for viewing, 1 for tags, 2 for author and 3 for
 * description; enterMode and leaveMode set it, and applyMode turns it into enabled, read-only and
 * focus states. OK in a block's header leads to a commit method that writes to each item's source,
 * leaves the mode and then reports failed writes, while cancel reloads from the selection.
 */
#include "browser/ItemInfo.h"
#include "browser/BrowserIcons.h"
#include "browser/ContentBrowser.h"
#include "widgets/GuiUtilities.h"

//==============================================================================
ItemInfo::Header::ButtonOK::ButtonOK() : IconButton (BrowserIcons::create (BrowserIcons::Id::checkMark))
{
    applyOkColours();
}

void ItemInfo::Header::ButtonOK::applyOkColours()
{
    const auto colour = browserThemeColour (this, *theme, 7);

    // replaceColour looks for the colour the icon has now, so iconColour must be updated after
    // each swap or the next theme change would find nothing to replace.
    if (auto* image = getImageInUse())
        image->replaceColour (iconColour, colour);

    iconColour = colour;
    setColour (juce::TextButton::textColourOffId, colour);
    setColour (juce::DrawableButton::backgroundColourId, browserThemeColour (this, *theme, 6));
    setColour (juce::DrawableButton::backgroundOnColourId, browserThemeColour (this, *theme, 4));
}

void ItemInfo::Header::ButtonOK::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    applyOkColours();
}

ItemInfo::Header::Header (const juce::String& titleText, bool isEditable)
    : PaneBlockHeader (titleText),
      cancelButton (BrowserIcons::create (BrowserIcons::Id::cross)),
      editButton (BrowserIcons::create (BrowserIcons::Id::pen)),
      editable (isEditable)
{
    // Losing the focus cancels a text edit, so a click on OK that took the focus from the editor
    // would throw the text away before OK was handled.
    for (auto* b : { static_cast<juce::Button*> (&okButton), static_cast<juce::Button*> (&cancelButton),
                     static_cast<juce::Button*> (&editButton) })
        b->setMouseClickGrabsKeyboardFocus (false);

    extraItems.add (juce::GridItem (cancelButton));
    extraItems.add (juce::GridItem());
    extraItems.add (juce::GridItem (okButton));
    // OK and cancel stay hidden until clickEdit shows them.
    addChildComponent (okButton);
    addChildComponent (cancelButton);

    if (editable)
        addAndMakeVisible (editButton);

    editButton.onClick = [this] { clickEdit(); };
    okButton.onClick = [this] { clickOK(); };
    cancelButton.onClick = [this] { clickCancel(); };
}

ItemInfo::Header::~Header() = default;

void ItemInfo::Header::clickEdit()
{
    editButton.setVisible (false);
    okButton.setVisible (true);
    cancelButton.setVisible (true);
    setEditMode (true);

    if (onEdit)
        onEdit();
}

void ItemInfo::Header::clickOK()
{
    editButton.setVisible (editable);
    okButton.setVisible (false);
    cancelButton.setVisible (false);
    // Editing ends before the callback runs: update shows the pen only when the header is not
    // editing, and a focus loss during the commit then no longer counts as a cancel.
    setEditMode (false);

    if (onOK)
        onOK();
}

void ItemInfo::Header::clickCancel()
{
    editButton.setVisible (editable);
    okButton.setVisible (false);
    cancelButton.setVisible (false);
    setEditMode (false);

    if (onCancel)
        onCancel();
}

void ItemInfo::Header::setEditMode (bool editing)
{
    // A block cannot be collapsed while it is edited.
    arrow.setEnabled (! editing);
    // The title reacts to clicks only during an edit; for the tags block this opens the menu with
    // "Add group".
    title.clickable = editing;
    repaint();
}

void ItemInfo::Header::resized()
{
    const int h = getHeight();
    okButton.setSize (h, h);
    cancelButton.setSize (h, h);
    // Cancel, a gap and OK: a header 20 high reserves 20 + 5 + 20 = 45 pixels. The columns must be
    // set before the base class lays out the header.
    extraColumns = { juce::Grid::TrackInfo (juce::Grid::Px (h)), juce::Grid::TrackInfo (juce::Grid::Px (5)),
                     juce::Grid::TrackInfo (juce::Grid::Px (h)) };
    PaneBlockHeader::resized();
    // The pen is not in the grid. It takes the place of OK, as the two are swapped and not shown
    // together.
    editButton.setBounds (okButton.getBounds());
}

//==============================================================================
ItemInfo::ItemInfo (ContentBrowser* owner)
    : browser (owner), deleteButton (BrowserIcons::create (BrowserIcons::Id::trashCan))
{
    nameLabel.setBorderSize ({ 0, 0, 0, 5 });
    nameLabel.setFont (nameLabel.getFont().withHeight (17.6f));
    nameLabel.setJustificationType (juce::Justification::topLeft);
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    moreLabel.setBorderSize ({ 0, 0, 0, 0 });
    line.insets = { 5, 0, 5, 5 };

    selection.onChange = [this]
    {
        update();
        // A new selection starts at the top, wherever the previous one was scrolled to.
        content.setTopLeftPosition (0, 0);
    };

    addAndMakeVisible (nameLabel);
    moreLabel.setEnabled (false);
    addChildComponent (moreLabel);
    addAndMakeVisible (line);

    // Header actions.
    tagsHeader.onEdit = [this]
    {
        // Opens a collapsed block synchronously, so that the editor is visible and laid out when
        // enterMode scrolls to it.
        tagsHeader.arrow.setToggleState (true, juce::sendNotificationSync);
        enterMode (1);
    };
    tagsHeader.onOK = [this] { commitTags(); };
    tagsHeader.onCancel = [this]
    {
        // Puts the panel's tag states back to what the items hold, which drops the choices made
        // during the edit.
        loadTagState();
        leaveMode();
    };
    tagsHeader.onToggle = [this] (bool expanded)
    {
        tagsEditor.setVisible (expanded);
        resized();
    };
    tagsHeader.onTitleClicked = [this] (ClickableLabel&) { showTagsMenu(); };

    authorHeader.onEdit = [this]
    {
        authorHeader.arrow.setToggleState (true, juce::sendNotificationSync);
        enterMode (2);
        // commitAuthor compares with this text to tell whether anything was changed.
        savedAuthor = authorEditor.getText();
    };
    authorHeader.onOK = [this] { commitAuthor(); };
    authorHeader.onCancel = [this]
    {
        // Refills the editor from the current record. The mode is still set here, so the delete
        // button stays hidden until leaveMode.
        update();
        leaveMode();
    };
    authorHeader.onToggle = [this] (bool expanded)
    {
        authorEditor.setVisible (expanded);
        resized();
    };

    descriptionHeader.onEdit = [this]
    {
        descriptionHeader.arrow.setToggleState (true, juce::sendNotificationSync);
        enterMode (3);
        savedDescription = descriptionEditor.getText();
    };
    descriptionHeader.onOK = [this] { commitDescription(); };
    descriptionHeader.onCancel = [this]
    {
        update();
        leaveMode();
    };
    descriptionHeader.onToggle = [this] (bool expanded)
    {
        descriptionEditor.setVisible (expanded);
        resized();
    };

    // Editors.
    authorEditor.setName ("AuthorTextEditor");
    authorEditor.setMultiLine (false);
    authorEditor.onTextChange = [this]
    {
        if (authorEditor.getText().length() > maxAuthorLength)
            authorEditor.setText (authorEditor.getText().substring (0, maxAuthorLength), true);
    };
    authorEditor.onReturnKey = [this]
    {
        if (authorHeader.isEditing())
            authorHeader.clickOK();
    };
    authorEditor.onEscapeKey = [this]
    {
        if (authorHeader.isEditing())
            authorHeader.clickCancel();
    };
    // Leaving the field works like Escape: text not confirmed by OK or Return is dropped.
    authorEditor.onFocusLost = authorEditor.onEscapeKey;

    descriptionEditor.setName ("DescTextEditor");
    descriptionEditor.setMultiLine (true, true);
    // Return belongs to the text here, so a description is confirmed with the OK button only.
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setScrollbarsShown (true);
    descriptionEditor.onTextChange = [this]
    {
        if (descriptionEditor.getText().length() > maxDescriptionLength)
            descriptionEditor.setText (descriptionEditor.getText().substring (0, maxDescriptionLength), true);
    };
    descriptionEditor.onEscapeKey = [this]
    {
        if (descriptionHeader.isEditing())
            descriptionHeader.clickCancel();
    };
    descriptionEditor.onFocusLost = descriptionEditor.onEscapeKey;

    addChildComponent (deleteButton);
    tagsEditor.fixedFilter = factoryFilter;
    // Asked before tags are entered; the text it returns is the reason for a refusal, and an empty
    // one lets them in.
    tagsEditor.checkTagsEntry = [this] (const juce::StringArray& chosen, bool adding) { return refuseChosenTags (chosen, adding); };
    tagsEditor.onEntryRefused = [this] (const juce::String& message)
    {
        if (onTagsRefused)
            onTagsRefused (message);
    };

    content.addChildComponent (extraHeader);
    for (auto* c : std::initializer_list<juce::Component*> { &tagsHeader, &tagsEditor, &authorHeader, &authorEditor,
                                                             &descriptionHeader, &descriptionEditor })
        content.addAndMakeVisible (c);

    // The viewport does not own the content, which is a member of this class; the destructor
    // detaches it.
    viewport.setViewedComponent (&content, false);
    viewport.setWantsKeyboardFocus (false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // update comes first, since applyMode uses the tag lists and the read-only flag that it
    // gathers.
    update();
    applyMode();
}

ItemInfo::~ItemInfo()
{
    viewport.setViewedComponent (nullptr, false);
}

void ItemInfo::setTagFilter (const TagFilter& filter)
{
    if (tagFilter.equals (filter))
        return;

    tagFilter = filter;
    updateTagView();
}

void ItemInfo::update()
{
    // Sets the flags that decide below which pens and whether the delete button are shown.
    loadTagState();

    // The item counts as the same while source, name and location match, so a change of its tags
    // or texts keeps the extra component and its state instead of building a new one.
    const bool sameItem = extraMade && hasCurrent() && selection.current.source == extraSource
                          && selection.current.name == extraName && selection.current.metadata.location == extraLocation;

    if (! sameItem)
    {
        if (extraComponent != nullptr)
            content.removeChildComponent (extraComponent.get());

        // Without a browser or a current item there is no extra component, and its header is
        // hidden below.
        extraComponent.reset (browser != nullptr && hasCurrent() ? browser->createExtraInfoComponent (selection.current) : nullptr);
        extraMade = hasCurrent();
        extraSource = selection.current.source;
        extraName = selection.current.name;
        extraLocation = selection.current.metadata.location;
    }

    if (extraComponent != nullptr && ! sameItem)
    {
        content.addChildComponent (extraComponent.get());
        extraHeader.onToggle = [this] (bool expanded)
        {
            if (extraComponent != nullptr)
                extraComponent->setVisible (expanded);

            resized();
        };
        extraComponent->setVisible (extraHeader.isExpanded());
        extraHeader.title.setText (extraComponent->getName(), juce::dontSendNotification);
        extraHeader.resized();
    }

    const bool current = hasCurrent();
    extraHeader.setVisible (extraComponent != nullptr);
    nameLabel.setVisible (current);
    line.setVisible (current);
    viewport.setVisible (current);
    moreLabel.setVisible (selection.selected.size() > 1);
    // Tags need tagging enabled in every selected item's source, while author and description need
    // that no source is read-only. A block being edited shows OK in place of the pen.
    tagsHeader.editButton.setVisible (allTaggable && ! tagsHeader.isEditing());
    authorHeader.editButton.setVisible (! anyReadOnly && ! authorHeader.isEditing());
    descriptionHeader.editButton.setVisible (! anyReadOnly && ! descriptionHeader.isEditing());
    deleteButton.setVisible (current && ! anyReadOnly && mode == 0);

    if (current)
    {
        nameLabel.setText (selection.current.name, juce::dontSendNotification);

        if (moreLabel.isVisible())
            moreLabel.setText ("+ " + juce::String (selection.selected.size() - 1) + " more", juce::dontSendNotification);

        // Filled without a change message, so the length limit in onTextChange does not act on
        // stored text.
        authorEditor.setText (selection.current.metadata.author, false);
        authorEditor.setCaretPosition (0);

        auto description = selection.current.metadata.desc;

        // An item without a description shows its source's default. This is also what
        // savedDescription then holds, so OK without a change does not write the default into the
        // item.
        if (description.isEmpty() && selection.current.source != nullptr)
            description = selection.current.source->getDefaultDescription();

        descriptionEditor.setText (description, false);
        descriptionEditor.setCaretPosition (0);
    }

    resized();
}

// Sorts the tags of the selected items into common (on all of them) and partial (on some), and
// keeps each item's tags in itemTags at its index in the selection. The tag edit later works from
// that copy.
void ItemInfo::loadTagState()
{
    anyReadOnly = false;
    allTaggable = true;
    commonTags = hasCurrent() ? selection.current.metadata.tags : juce::StringArray();
    itemTags.clearQuick();
    partialTags.clearQuick();

    for (const auto& record : selection.selected)
    {
        // A record without a source does not count as read-only, but it does rule out tagging.
        anyReadOnly = anyReadOnly || (record.source != nullptr && record.source->readOnly);
        allTaggable = allTaggable && (record.source != nullptr && record.source->taggingEnabled);
        itemTags.add (record.metadata.tags);
    }

    // One item, the current one: its tags without repeats are the common tags and none is
    // partial (the general steps below give the same, through four sets of the item's tags).
    if (selection.selected.size() == 1 && hasCurrent() && selection.selected.getReference (0).metadata.tags == commonTags)
    {
        commonTags = DistinctStrings (commonTags).getArray();
    }
    else
    {
        DistinctStrings all;

        for (const auto& record : selection.selected)
        {
            // The common tags start as the current item's and shrink with each record. With A, B
            // on the current item and B, C on another, common becomes B, all holds A, B, C, and
            // partial ends as A, C.
            intersectStrings (commonTags, record.metadata.tags);
            all.addAll (record.metadata.tags);
        }

        const DistinctStrings common (commonTags);

        for (const auto& t : all.getArray())
            if (! common.contains (t))
                partialTags.add (t);
    }

    lockedTags.clearQuick();

    // One read-only source in the selection locks the factory tags for all selected items.
    if (anyReadOnly)
        lockedTags = factoryFilter.getAllTags();

    updateTagView();
    tagsEditor.setSelection (mode == 1, mode == 1, commonTags, partialTags, lockedTags);
}

void ItemInfo::updateTagView()
{
    auto shown = tagFilter;

    // Outside the tag edit only tags that some selected item carries are shown; during it the
    // whole filter is, so that new ones can be chosen.
    if (mode != 1)
    {
        auto keep = commonTags;
        keep.addArray (partialTags);
        shown.keepOnlyTags (keep, true);
    }

    // Groups are rebuilt only when the view really differs, as this runs on each update and mode
    // change.
    if (! shown.equals (tagsEditor.viewFilter))
    {
        tagsEditor.viewFilter = shown;
        tagsEditor.rebuildGroups();
    }

    resized();
}

void ItemInfo::enterMode (int newMode)
{
    if (mode != newMode)
        mode = newMode;

    // The controls are switched before the callback, so a listener finds them matching the new
    // mode.
    applyMode();

    if (onModeChanged)
        onModeChanged();
}

void ItemInfo::leaveMode()
{
    // Leaving twice is harmless and reported once.
    if (mode == 0)
        return;

    mode = 0;
    applyMode();

    if (onModeChanged)
        onModeChanged();
}

void ItemInfo::applyMode()
{
    // While one block is edited the others are disabled, so two edits cannot overlap.
    tagsHeader.setEnabled (mode == 0 || mode == 1);
    authorHeader.setEnabled (mode == 0 || mode == 2);
    authorEditor.setEnabled (mode == 0 || mode == 2);
    descriptionHeader.setEnabled (mode == 0 || mode == 3);
    descriptionEditor.setEnabled (mode == 0 || mode == 3);
    extraHeader.setEnabled (mode == 0);

    // The tag menus switch together with groupsEditable, so this one test covers both.
    if (tagsEditor.groupsEditable != (mode == 1))
    {
        tagsEditor.groupsEditable = (mode == 1);
        tagsEditor.tagMenusEnabled = (mode == 1);
        tagsEditor.refreshGroups();
    }

    authorEditor.setReadOnly (mode != 2);
    authorEditor.setCaretVisible (mode == 2);
    authorEditor.setWantsKeyboardFocus (mode == 2);
    authorEditor.updateStateColour();
    descriptionEditor.setReadOnly (mode != 3);
    descriptionEditor.setCaretVisible (mode == 3);
    descriptionEditor.setWantsKeyboardFocus (mode == 3);
    descriptionEditor.updateStateColour();

    updateTagView();
    // Set after updateTagView, which may have rebuilt the groups.
    tagsEditor.setSelection (mode == 1, mode == 1, commonTags, partialTags, lockedTags);

    deleteButton.setVisible (hasCurrent() && ! anyReadOnly && mode == 0);
    resized();

    // Scrolling comes after resized because it needs the final bounds of the blocks.
    if (mode == 1)
        scrollBlockIntoView (tagsHeader, tagsEditor);
    else if (mode == 2)
        scrollBlockIntoView (authorHeader, authorEditor);
    else if (mode == 3)
        scrollBlockIntoView (descriptionHeader, descriptionEditor);
}

// Scrolls no further than needed. With a view from 0 to 300, a block from 280 to 400 moves the
// view to 400 - 300 = 100. A block that is taller than the view, or starts above it, is aligned by
// its top so that its header shows.
void ItemInfo::scrollBlockIntoView (juce::Component& header, juce::Component& editor)
{
    auto block = header.getBounds();

    if (! editor.getBounds().isEmpty() && editor.isVisible())
        block = block.getUnion (editor.getBounds());

    const auto view = viewport.getViewArea();

    if (block.getHeight() > view.getHeight() || block.getY() < view.getY())
        viewport.setViewPosition (0, block.getY());
    else if (block.getBottom() > view.getBottom())
        viewport.setViewPosition (0, block.getBottom() - view.getHeight());
}

// Turns the panel's tag states into two lists: added goes to every item, keep stays only on items
// that already have it. A tag in neither list is taken off. alsoChosen lets refuseChosenTags try
// out tags before they are entered.
ItemInfo::TagEdit ItemInfo::currentTagEdit (const juce::StringArray& alsoChosen) const
{
    TagEdit edit;
    const DistinctStrings locked (lockedTags);
    DistinctStrings added;

    const auto chosen = tagsEditor.collectTagsInState (1);

    for (const auto* list : { &chosen, &alsoChosen })
    {
        for (const auto& t : *list)
        {
            // A locked tag is never given to an item that lacks it.
            if (locked.contains (t))
                edit.keep.add (t);
            else
                added.add (t);
        }
    }

    edit.added = added.getArray();
    // Tags in state 0 are left as they are on each item, neither spread to the others nor removed.
    edit.keep.addAll (tagsEditor.collectTagsInState (0));
    return edit;
}

const juce::StringArray& ItemInfo::tagsBeforeEdit (int index) const
{
    // Static, so that the reference returned for an index out of range stays valid.
    static const juce::StringArray none;
    return juce::isPositiveAndBelow (index, itemTags.size()) ? itemTags.getReference (index) : none;
}

// Kept tags come first in the item's own order, then the added ones without repeats. An item with
// Bass, Dark, where keep holds Dark and added holds Warm, Bass, ends with Dark, Warm, Bass.
juce::StringArray ItemInfo::tagsAfterEdit (int index, const TagEdit& edit) const
{
    juce::StringArray tags;

    for (const auto& t : tagsBeforeEdit (index))
        if (edit.keep.contains (t))
            tags.add (t);

    DistinctStrings carried (tags);

    for (const auto& t : edit.added)
        if (carried.add (t))
            tags.add (t);

    return tags;
}

juce::String ItemInfo::refuseChosenTags (const juce::StringArray& chosen, bool adding) const
{
    // Taking tags away cannot pass the limit per item, so only the length check applies then.
    if (auto tooLong = refuseLongTags (chosen, adding); tooLong.isNotEmpty() || ! adding)
        return tooLong;

    const auto edit = currentTagEdit (chosen);

    for (int i = 0; i < selection.selected.size(); ++i)
    {
        const int count = tagsAfterEdit (i, edit).size();

        // An item already over the limit is refused only if it would grow. Were the limit 10, an
        // item with 12 tags could stay at 12 or drop to 11, but not reach 13.
        if (count > TagLimits::maxTagsPerItem && count > tagsBeforeEdit (i).size())
            return "An item can have at most " + juce::String (TagLimits::maxTagsPerItem) + " tags. \""
                   + selection.selected.getReference (i).name + "\" would have " + juce::String (count)
                   + ", so the tag was not added.";
    }

    return {};
}

void ItemInfo::commitTags()
{
    // Read before leaveMode, which sets the panel's selection anew.
    const auto edit = currentTagEdit ({});
    int failed = 0;

    for (int i = 0; i < selection.selected.size(); ++i)
    {
        auto& record = selection.selected.getReference (i);

        if (record.name.isEmpty() || record.source == nullptr)
            continue;

        // Index i must mean the same item as when loadTagState filled itemTags, so the selection
        // may not be reordered in between.
        const auto tags = tagsAfterEdit (i, edit);

        // An item its source no longer finds is skipped and not counted as a failure.
        if (auto item = record.source->findItemExactly (record.name))
        {
            if (record.source->setItemTags (record.name, tags))
            {
                // Memory follows only after a successful write, so a failed one leaves the old
                // tags in place.
                item->metadata.tags = tags;
                record.metadata.tags = tags;

                // The current record is a copy apart from the selected ones and needs its own
                // update.
                if (isSameItem (record, selection.current))
                    selection.current.metadata.tags = tags;
            }
            else
            {
                ++failed;
            }
        }
    }

    leaveMode();
    reportFailedWrites (failed, "tags");
}

void ItemInfo::reportFailedWrites (int failed, const juce::String& what)
{
    if (failed > 0 && onSaveFailed)
        onSaveFailed ("The " + what + " could not be saved for " + (failed == 1 ? juce::String ("one item") : juce::String (failed) + " items")
                      + ". The files keep what they held.");
}

namespace
{
// Writes one metadata text to every selected item whose source takes it; the item, the
// selection's record and the current record follow what was written. Returns how many
// writes failed (the current record then keeps its text).
int commitToSelected (BrowserSelection& selection, bool hasCurrent, const juce::String& text,
                      bool (ContentSource::*write) (const juce::String&, const juce::String&),
                      juce::String ItemMetadata::*field)
{
    int failed = 0;

    for (auto& record : selection.selected)
    {
        // Read-only items are passed over silently and do not count as failures.
        if (record.source == nullptr || record.source->readOnly)
            continue;

        auto item = record.source->findItem (record.name);

        if (item == nullptr)
            continue;

        if ((record.source->*write) (record.name, text))
        {
            // Asked for once per written item.
            record.source->scheduleRefresh();
            item->metadata.*field = text;
            record.metadata.*field = text;
        }
        else
        {
            ++failed;
        }
    }

    if (hasCurrent && failed == 0)
        selection.current.metadata.*field = text;

    return failed;
}
} // namespace

void ItemInfo::commitAuthor()
{
    const auto text = authorEditor.getText().trim();

    // The editor shows the current item's author, so with several items selected an unchanged text
    // must not be written, or it would replace the authors of the others.
    const int failed = text != savedAuthor
                           ? commitToSelected (selection, hasCurrent(), text, &ContentSource::writeItemAuthor, &ItemMetadata::author)
                           : 0;

    leaveMode();
    reportFailedWrites (failed, "author");
}

void ItemInfo::commitDescription()
{
    // Not trimmed, unlike the author: spaces and line breaks at the ends are kept.
    const auto text = descriptionEditor.getText();

    const int failed = text != savedDescription
                           ? commitToSelected (selection, hasCurrent(), text, &ContentSource::writeItemDescription, &ItemMetadata::desc)
                           : 0;

    leaveMode();
    reportFailedWrites (failed, "description");
}

void ItemInfo::showTagsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add group");
    // The menu returns at once and answers later, when this component may be gone; the safe
    // pointer is null then.
    juce::Component::SafePointer<ItemInfo> self (this);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tagsHeader), [self] (int result)
    {
        // A menu closed without a choice gives 0.
        if (self != nullptr && result == 1)
            self->tagsEditor.showAddGroupDialog();
    });
}

void ItemInfo::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // Keeps 22 pixels at the right free for the delete button: a width of 300 leaves 278 for the
    // name.
    getLabelTextHeight (nameLabel, juce::jmax (0, w - 22));
    nameLabel.setTopLeftPosition (0, 0);
    deleteButton.setBounds (w - 22, 0, 22, 22);
    moreLabel.setBounds (0, nameLabel.getBottom(), w, 15);

    // Before the first real size the line keeps its old width. Its height is both insets plus one
    // pixel, 5 + 5 + 1 = 11.
    line.setSize (w > 0 ? w : line.getWidth(), line.insets.getTop() + line.insets.getBottom() + 1);
    line.setTopLeftPosition (0, (moreLabel.isVisible() ? moreLabel.getBottom() : nameLabel.getBottom()) + 5);

    const int top = line.getBottom() + 5;
    viewport.setBounds (0, top, w, juce::jmax (0, h - top));

    // Room for the scroll bar is taken off even while it is hidden, so the blocks keep their width
    // when it appears.
    const int innerWidth = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());

    // The groups are laid out for the new width first, because the height of the tag panel is used
    // as a row height below.
    if (tagsEditor.width != innerWidth)
    {
        tagsEditor.width = innerWidth;
        tagsEditor.layoutGroups();
    }

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::start;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.templateColumns = { Track (juce::Grid::Fr (1)) };
    grid.columnGap = juce::Grid::Px (0);
    grid.rowGap = juce::Grid::Px (5);

    auto add = [&grid] (juce::Component& c, int height)
    {
        grid.templateRows.add (Track (juce::Grid::Px (height)));
        grid.items.add (juce::GridItem (c));
    };

    if (extraHeader.isVisible())
    {
        add (extraHeader, 20);

        if (extraComponent != nullptr && extraComponent->isVisible())
            add (*extraComponent, extraComponent->getHeight());
    }

    add (tagsHeader, 20);
    if (tagsEditor.isVisible())
        add (tagsEditor, tagsEditor.getHeight());
    add (authorHeader, 20);
    if (authorEditor.isVisible())
        add (authorEditor, 20);
    add (descriptionHeader, 20);
    if (descriptionEditor.isVisible())
        add (descriptionEditor, 100);

    // Rows have fixed heights and may run past the given area. Without an extra block and with
    // tags 60 high, the rows add up to 20 + 60 + 20 + 20 + 20 + 100 = 240, and five gaps of 5 make
    // 265.
    grid.performLayout ({ 0, 0, innerWidth, juce::jmax (h, 1) });

    juce::Rectangle<int> area;

    // The content takes the size of its visible children, which gives the viewport its scroll
    // range. Hidden ones are left out because they keep bounds from an earlier layout.
    for (auto* child : content.getChildren())
        if (child->isVisible())
            area = area.isEmpty() ? child->getBounds() : area.getUnion (child->getBounds());

    content.setSize (area.getRight(), area.getBottom());
}

void ItemInfo::lookAndFeelChanged()
{
    // Colours set on a component override those of the look and feel, so they have to be set again
    // when it changes.
    nameLabel.setColour (juce::Label::textColourId, browserThemeColour (this, *theme, 0));
    authorEditor.setColour (juce::TextEditor::outlineColourId, browserThemeColour (this, *theme, 3));
    descriptionEditor.setColour (juce::TextEditor::outlineColourId, browserThemeColour (this, *theme, 3));
}
