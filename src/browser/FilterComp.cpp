/*
 * Shows a filter as rows of tag chips, one row for a group, and lets the user edit groups and tags
 * through menus and name dialogs. viewFilter is the model: an edit changes it, rebuildGroups then
 * makes the rows anew because they point into it, and a callback reports the change last.
 * refreshGroups keeps the rows and updates what their chips show. What fixedFilter holds is
 * protected, which the menus and the handlers of their results both check. Rows and chips are
 * limited in number, so collectTagsInState also covers the tags that have no chip.
 */
#include "browser/FilterComp.h"
#include "browser/FilterGroupComp.h"
#include "browser/InputFilters.h"
#include "browser/ResultsRefresh.h"
#include "content/PresetChangeDetector.h"
#include "widgets/GuiUtilities.h"

FilterComp::FilterComp()
{
    moreGroupsLabel.setBorderSize ({});
    moreGroupsLabel.setFont (juce::Font (13.0f));
    moreGroupsLabel.setInterceptsMouseClicks (false, false);
    // Added hidden; rebuildGroups shows it when the filter has more groups than rows.
    addChildComponent (moreGroupsLabel);
    // Gives the label its first colour, by the same path as a later change of the look.
    lookAndFeelChanged();
}

void FilterComp::lookAndFeelChanged()
{
    moreGroupsLabel.setColour (juce::Label::textColourId, GlobalGuiTheme::forComponent (this, *theme).colours[0]);
}

FilterComp::~FilterComp()
{
    // Rows point into viewFilter and at this panel: they go first.
    removeRows();
}

// One entry for each group that gets a row, at most maxRows, so the size of the result is also the
// number of rows. The rows draw on one common budget: with 100 chips for the panel and 60 for a
// row, groups of 80 and 70 tags get the limits 60 and 40, and a third group gets 0. A group
// smaller than its limit uses up only its own tag count.
std::vector<int> FilterComp::getChipLimits() const
{
    std::vector<int> limits;
    int left = maxChipsInPanel;

    for (size_t r = 0; r < juce::jmin (viewFilter.groups.size(), (size_t) maxRows); ++r)
    {
        const int limit = juce::jmin (left, FilterGroupComp::maxChips);
        limits.push_back (limit);
        left -= juce::jmin (limit, viewFilter.groups[r].tags.size());
    }

    return limits;
}

ChipStates FilterComp::makeChipStates() const
{
    // The tags that have chips: the first ones of each group with a row.
    DistinctStrings shown;
    const auto limits = getChipLimits();

    for (size_t r = 0; r < limits.size(); ++r)
        for (int i = 0; i < juce::jmin (viewFilter.groups[r].tags.size(), limits[r]); ++i)
            shown.add (viewFilter.groups[r].tags[i]);

    return ChipStates (selectedTags, partialTags, lockedTags, initialSelectedTags, initialPartialTags, &shown);
}

void FilterComp::removeRows()
{
    // The remembered row is about to be deleted, so the pointer must not outlive it.
    currentGroupRow = nullptr;

    // OwnedArray deletes from its last element: each row leaves the panel's child list at its end.
    rows.clear();
}

// Needed after every change to the groups or their tags: adding or erasing a group can move the
// others in memory, and the old rows would then point at the wrong place. The states and limits
// are worked out once and shared by all rows.
void FilterComp::rebuildGroups()
{
    removeRows();
    const auto states = makeChipStates();
    const auto limits = getChipLimits();
    const int shown = (int) limits.size();

    for (int i = 0; i < shown; ++i)
    {
        auto* row = new FilterGroupComp (*this, viewFilter.groups[(size_t) i], limits[(size_t) i]);
        // Brought up to date before it becomes a child, so its size changes do not yet reach
        // childBoundsChanged; the one layout at the end places all rows.
        updateGroupRow (*row, states);
        rows.add (row);
        addAndMakeVisible (row);
    }

    // With 12 groups and 10 rows the label reads "and 2 more groups"; with 11 groups it is "and 1
    // more group".
    const int more = (int) viewFilter.groups.size() - shown;
    moreGroupsLabel.setText (more > 0 ? "and " + juce::String (more) + (more == 1 ? " more group" : " more groups") : juce::String(),
                             juce::dontSendNotification);
    moreGroupsLabel.setVisible (more > 0);
    moreGroupsLabel.toFront (false);
    layoutGroups();
}

// Enough when only the selection or a display option changed. The rows must still match
// viewFilter, since their group pointers are used here.
void FilterComp::refreshGroups()
{
    const auto states = makeChipStates();

    for (auto* row : rows)
        updateGroupRow (*row, states);

    layoutGroups();
}

void FilterComp::updateGroupRow (FilterGroupComp& row, const ChipStates& states)
{
    const auto& name = row.group->name;
    // The unnamed group and the groups that also exist in fixedFilter cannot be edited, whatever
    // groupsEditable says.
    const bool editable = groupsEditable && name.isNotEmpty() && fixedFilter.findGroup (name) == nullptr;

    if (editable != row.editable)
    {
        row.editable = editable;
        row.updateEditable();
    }

    row.updateChips (chipsEnabled, chipIcons, states);
    // An operator between tags has a meaning only from two tags on.
    row.operatorToggle.setVisible (showOperators && row.group->tags.size() > 1);
}

void FilterComp::setSelection (bool enabled, bool icons, const juce::StringArray& selected,
                               const juce::StringArray& partial, const juce::StringArray& locked)
{
    chipsEnabled = enabled;
    chipIcons = icons;
    // The initial lists start equal to the current ones and record where the selection began. All
    // lists must be set before refreshGroups, which makes the chip states from them.
    initialSelectedTags = selected;
    selectedTags = selected;
    initialPartialTags = partial;
    partialTags = partial;
    lockedTags = locked;
    refreshGroups();
}

// Asks the optional checkTagsEntry, whose empty answer means yes; without such a check the tags
// are accepted. A refusal's text goes to onEntryRefused, so the caller only has to stop.
bool FilterComp::mayChoose (const juce::StringArray& tags, bool adding)
{
    const auto whyNot = checkTagsEntry ? checkTagsEntry (tags, adding) : juce::String();

    if (whyNot.isEmpty())
        return true;

    if (onEntryRefused)
        onEntryRefused (whyNot);

    return false;
}

// For typed tags: the length is tested first, and a tag refused there never reaches mayChoose, so
// the user gets one reason and not two.
bool FilterComp::mayEnter (const juce::StringArray& tags, bool adding)
{
    if (const auto whyNot = refuseLongTags (tags, adding); whyNot.isNotEmpty())
    {
        if (onEntryRefused)
            onEntryRefused (whyNot);

        return false;
    }

    return mayChoose (tags, adding);
}

void FilterComp::layoutGroups()
{
    // Moving or resizing a row calls childBoundsChanged, which comes back here; the flag ends that
    // inner call at once.
    if (laying)
        return;

    const juce::ScopedValueSetter<bool> guard (laying, true);
    int y = 0;

    for (auto* row : rows)
    {
        // The row is laid out for the new width first, because its height, read below, can depend
        // on it. Rows 30 and 50 high land at 0 and 40 and leave y at 100; a visible label then
        // makes the panel 126 high.
        if (row->width != width)
        {
            row->width = width;
            row->layoutRow();
        }

        row->setTopLeftPosition (0, y);
        y += row->getHeight() + 10;
    }

    if (moreGroupsLabel.isVisible())
    {
        moreGroupsLabel.setBounds (5, y, juce::jmax (0, width - 10), 16);
        y += 16 + 10;
    }

    setSize (width, y);
}

juce::StringArray FilterComp::collectTagsInState (int state) const
{
    // A tag found in several groups is returned once.
    DistinctStrings tags;

    // The arrays' states, made once and only when a tag without a chip asks for them.
    std::unique_ptr<ChipStates> states;
    const auto stateOf = [&] (const juce::String& tag)
    {
        if (states == nullptr)
            states = std::make_unique<ChipStates> (selectedTags, partialTags, lockedTags,
                                                   initialSelectedTags, initialPartialTags);
        return states->stateOf (tag);
    };

    for (auto* row : rows)
    {
        for (auto* chip : row->chips)
            if (chip->state == state)
                tags.add (chip->getButtonText());

        // A tag without a chip is in the state the arrays give it, as its chip would be.
        const auto& groupTags = row->group->tags;

        // The chips stand for the first tags of the group, so the tags without one begin at the
        // chip count.
        for (int i = row->chips.size(); i < groupTags.size(); ++i)
            if (stateOf (groupTags[i]) == state)
                tags.add (groupTags[i]);
    }

    // So is every tag of a group without a row.
    for (size_t g = (size_t) rows.size(); g < viewFilter.groups.size(); ++g)
        for (const auto& t : viewFilter.groups[g].tags)
            if (stateOf (t) == state)
                tags.add (t);

    return tags.getArray();
}

// The result numbers are a contract with tagMenuResult: 1 renames, 2 removes, and 100 plus an
// index into viewFilter.groups moves the tag there, so 102 means the third group. Groups that are
// unnamed, fixed or already hold the tag are not offered as targets.
juce::PopupMenu FilterComp::createTagMenu (const juce::String& tag)
{
    const bool userTag = fixedFilter.findGroupOfTag (tag) == nullptr;
    const auto* ownGroup = viewFilter.findGroupOfTag (tag);
    const auto fixedNames = fixedFilter.getGroupNames();

    juce::PopupMenu moveTo;

    if (userTag)
    {
        for (size_t i = 0; i < viewFilter.groups.size(); ++i)
        {
            const auto& g = viewFilter.groups[i];

            if (g.name.isNotEmpty() && &g != ownGroup && ! fixedNames.contains (g.name))
                moveTo.addItem (100 + (int) i, g.name);
        }
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Rename", userTag);
    menu.addSubMenu ("Move to", moveTo, moveTo.getNumItems() > 0);
    menu.addItem (2, "Remove", userTag && ownGroup != nullptr && ownGroup->name.isNotEmpty());
    return menu;
}

void FilterComp::showTagMenu (FilterTagComp& chip)
{
    if (! tagMenusEnabled)
        return;

    // The name is kept, not the chip: the menu is asynchronous, and a rebuild while it is open
    // deletes the rows. The SafePointer covers the panel itself being deleted.
    currentTagName = chip.getButtonText();
    juce::Component::SafePointer<FilterComp> safe (this);

    auto menu = createTagMenu (currentTagName);
    menu.setLookAndFeel (&getLookAndFeel());
    // The name prompts open as their item is chosen, so nothing typed at once is lost.
    actWhenChosen (menu, 1, [safe] { if (safe != nullptr) safe->tagMenuResult (1); });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chip),
                        [safe] (int result) { if (safe != nullptr) safe->tagMenuResult (result); });
}

void FilterComp::tagMenuResult (int result)
{
    // Factory tags are offered nothing; refuse the same here.
    if (fixedFilter.findGroupOfTag (currentTagName) != nullptr)
        return;

    if (result == 1)
    {
        openDialog (renameTagWindow, "Rename Tag", "Enter new name:", currentTagName,
                    viewFilter.getAllTags(), "Tag already exists.");
    }
    else if (result == 2)
    {
        auto* group = viewFilter.findGroupOfTag (currentTagName);

        if (group == nullptr)
            return;

        // Removed ignoring case. The empty group name in the callback below says that the tag went
        // to no other group.
        group->tags.removeString (currentTagName, true);
        rebuildGroups();

        if (onTagMoved)
            onTagMoved (*this, currentTagName, {});
    }
    else if (result >= 100)
    {
        const auto index = (size_t) (result - 100);

        if (index >= viewFilter.groups.size())
            return;

        auto& target = viewFilter.groups[index];

        if (target.name.isEmpty() || fixedFilter.getGroupNames().contains (target.name))
            return;

        // Copied before the move, so the callback does not depend on a reference into the groups.
        const auto groupName = target.name;

        if (viewFilter.moveTag (currentTagName, &target))
        {
            rebuildGroups();

            if (onTagMoved)
                onTagMoved (*this, currentTagName, groupName);
        }
    }
}

// Assumes the order fixed groups, user groups, then perhaps one unnamed group at the end. With 3
// fixed groups, user groups at 3 to 5 and the unnamed one at 6, group 3 cannot move up and group 5
// cannot move down. An unknown name has index -1, which rules out both moves. Only an empty group
// can be removed.
FilterComp::GroupMenuState FilterComp::getGroupMenuState (const juce::String& groupName) const
{
    const bool isProtected = groupName.isEmpty() || fixedFilter.findGroup (groupName) != nullptr;
    const int index = viewFilter.getGroupNames().indexOf (groupName);
    const int count = (int) viewFilter.groups.size();
    const int fixedCount = (int) fixedFilter.groups.size();
    const int trailing = (! viewFilter.groups.empty() && viewFilter.groups.back().name.isEmpty()) ? 1 : 0;
    const auto* group = viewFilter.findGroup (groupName);

    GroupMenuState state;
    state.addTag = ! isProtected;
    state.rename = ! isProtected;
    state.remove = ! isProtected && group != nullptr && group->tags.isEmpty();
    state.moveUp = ! isProtected && index > fixedCount;
    state.moveDown = ! isProtected && index >= 0 && index < count - trailing - 1;
    return state;
}

juce::PopupMenu FilterComp::createGroupMenu (const juce::String& groupName)
{
    const auto state = getGroupMenuState (groupName);

    juce::PopupMenu menu;
    menu.addItem (5, "Add tag", state.addTag);
    menu.addSeparator();
    menu.addItem (1, "Rename", state.rename);
    menu.addItem (2, "Remove", state.remove);
    menu.addSeparator();
    menu.addItem (3, "Move up", state.moveUp);
    menu.addItem (4, "Move down", state.moveDown);
    return menu;
}

void FilterComp::showGroupMenu (FilterGroupComp& row)
{
    currentGroupName = row.group->name;
    currentGroupRow = &row;
    juce::Component::SafePointer<FilterComp> safe (this);

    auto menu = createGroupMenu (currentGroupName);
    menu.setLookAndFeel (&getLookAndFeel());
    actWhenChosen (menu, 1, [safe] { if (safe != nullptr) safe->groupMenuResult (1); });
    actWhenChosen (menu, 5, [safe] { if (safe != nullptr) safe->groupMenuResult (5); });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&row.title),
                        [safe] (int result) { if (safe != nullptr) safe->groupMenuResult (result); });
}

void FilterComp::groupMenuResult (int result)
{
    const auto name = currentGroupName;
    // Only what the menu offered: a protected group, or a move past the factory groups or the
    // unnamed group, is refused here too.
    const auto state = getGroupMenuState (name);

    if ((result == 1 && ! state.rename) || (result == 2 && ! state.remove) || (result == 3 && ! state.moveUp)
        || (result == 4 && ! state.moveDown) || (result == 5 && ! state.addTag))
        result = 0;

    // A refused or dismissed result is 0 and matches no branch, but still reaches the end, where
    // the remembered row is cleared.
    if (result == 1)
    {
        openDialog (renameGroupWindow, "Rename group", "Enter new name:", name,
                    viewFilter.getGroupNames(), "Group already exists.");
    }
    else if (result == 2)
    {
        auto it = std::find_if (viewFilter.groups.begin(), viewFilter.groups.end(),
                                [&] (const TagGroup& g) { return g.name.equalsIgnoreCase (name); });

        if (it != viewFilter.groups.end() && it->tags.isEmpty())
        {
            viewFilter.groups.erase (it);
            rebuildGroups();

            if (onGroupRemoved)
                onGroupRemoved (*this, name);
        }
    }
    else if (result == 3 || result == 4)
    {
        // The rows are rebuilt and the move reported only if moveGroup says that something moved.
        if (viewFilter.moveGroup (name, result == 3 ? -1 : 1))
        {
            rebuildGroups();

            if (onGroupMoved)
                onGroupMoved (*this, name);
        }
    }
    else if (result == 5)
    {
        const auto taken = viewFilter.getAllTags();
        openDialog (newTagWindow, "New Tag", "Enter name:", makeUniqueName ("My Tag", taken), taken,
                    "Tag already exists.");
    }

    currentGroupRow = nullptr;
}

void FilterComp::showAddGroupDialog()
{
    const auto taken = viewFilter.getGroupNames();
    openDialog (newGroupWindow, "New Group", "Enter name:", makeUniqueName ("My Group", taken), taken,
                "Group already exists.");
}

// Each kind of dialog has its own slot, and alertWindowResult tells by the slot which one has
// answered. An earlier window of the same kind is destroyed before the new one is made.
void FilterComp::openDialog (std::unique_ptr<K48::InputTextWindow>& slot, const juce::String& title,
                             const juce::String& prompt, const juce::String& initialText,
                             const juce::StringArray& taken, const juce::String& takenText)
{
    slot.reset();
    slot = std::make_unique<K48::InputTextWindow> (this, title, prompt, initialText, taken, takenText,
                                                   new TagAndGroupNamesInputFilter());
    K48::AlertWindow::showOver (slot.get(), this);
}

void FilterComp::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    const bool ok = resultId == 3;

    if (alert == newGroupWindow.get())
    {
        if (ok)
        {
            viewFilter.addGroup (newGroupWindow->getText(), {}, 0);
            rebuildGroups();

            if (onGroupAdded)
                onGroupAdded (*this);
        }

        newGroupWindow.reset();
    }
    else if (alert == newTagWindow.get())
    {
        // The text is read before the reset destroys the window. It may hold several tags: they
        // are checked together, so one refusal stops them all, and the callback gets the text as
        // typed.
        const auto text = newTagWindow->getText();
        newTagWindow.reset();

        if (ok && mayEnter (ResultsRefresh::tagsOfTypedText (text), true)
            && viewFilter.addTagsToGroup (parseTagList (text), currentGroupName))
        {
            rebuildGroups();

            if (onTagAdded)
                onTagAdded (*this, text);
        }
    }
    else if (alert == renameTagWindow.get())
    {
        const auto oldTag = currentTagName;
        const auto newTag = renameTagWindow->getText();
        renameTagWindow.reset();

        if (ok && mayEnter ({ newTag }, false))
        {
            // A rename that finds no group or replaces nothing ends silently, without a rebuild or
            // callback.
            if (auto* group = viewFilter.findGroupOfTag (oldTag);
                group != nullptr && replaceStringInArray (group->tags, oldTag, newTag))
            {
                rebuildGroups();

                if (onTagNameChanged)
                    onTagNameChanged (*this, oldTag, newTag);
            }
        }
    }
    else if (alert == renameGroupWindow.get())
    {
        const auto oldName = currentGroupName;
        const auto newName = renameGroupWindow->getText();
        renameGroupWindow.reset();

        if (ok)
        {
            if (auto* group = viewFilter.findGroup (oldName))
            {
                // Renamed in place, so the group keeps its position and tags; the rebuild then
                // gives its row the new name.
                group->name = newName;
                rebuildGroups();

                if (onGroupNameChanged)
                    onGroupNameChanged (*this, oldName, newName);
            }
        }
    }

    // JUCE expects a component to be on screen when it asks for the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();
}

// A row that changes its own height moves the rows below it and the panel's size along.
void FilterComp::childBoundsChanged (juce::Component*)
{
    layoutGroups();
}
