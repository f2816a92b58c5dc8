#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/TagFilter.h"
#include "editor/AlertWindow.h"
#include "editor/InputTextWindow.h"
#include "widgets/GlobalGuiTheme.h"

#include <functional>
#include <memory>

class FilterGroupComp;
class FilterTagComp;
struct ChipStates;

// Shows a TagFilter as a stack of tag-group rows with tag chips. The owner sets the design
// (viewFilter), the protected factory design (fixedFilter), the width and the flags, then
// rebuilds or refreshes; the panel reports every change through its callbacks and never
// writes files.
class FilterComp : public juce::Component,
                   public K48::AlertWindow::Caller
{
public:
    FilterComp();
    ~FilterComp() override;

    std::function<void()> onSelectionChanged;
    std::function<void (FilterComp&, const juce::String& text)> onTagAdded;
    std::function<void (FilterComp&, const juce::String& oldTag, const juce::String& newTag)> onTagNameChanged;
    std::function<void (FilterComp&, const juce::String& tag, const juce::String& group)> onTagMoved;
    std::function<void (FilterComp&)> onGroupAdded;
    std::function<void (FilterComp&, const juce::String& oldName, const juce::String& newName)> onGroupNameChanged;
    std::function<void (FilterComp&, const juce::String& group)> onGroupMoved;
    std::function<void (FilterComp&, const juce::String& group)> onGroupRemoved;
    std::function<void()> onOperatorChanged;
    // When set, asked before tags are chosen, by a click on a chip or by typing new tags (adding),
    // and before a tag is given a new name (not adding): a text refuses them, goes to
    // onEntryRefused, and nothing changes. Typed names longer than a tag may be are refused by
    // every panel, whether this is set or not (mayEnter).
    std::function<juce::String (const juce::StringArray& tags, bool adding)> checkTagsEntry;
    std::function<void (const juce::String& message)> onEntryRefused;

    juce::SharedResourcePointer<GlobalGuiTheme> theme;
    TagFilter viewFilter;
    // One row per group, for the first maxRows groups; "and N more groups" below them when the
    // design holds more (their tags count in the state the arrays give them).
    juce::OwnedArray<FilterGroupComp> rows;
    static constexpr int maxRows = 200;
    // Chips of all rows together: each row takes up to FilterGroupComp::maxChips of what is left,
    // in order; a row left with none shows its title and "and N more".
    static constexpr int maxChipsInPanel = 1500;
    // The number of chips each row gets, for the rows of viewFilter.
    std::vector<int> getChipLimits() const;
    juce::Label moreGroupsLabel;
    TagFilter fixedFilter;
    bool groupsEditable = false;
    int width = 0;
    bool chipsEnabled = false;
    bool chipIcons = false;
    bool tagMenusEnabled = false;
    juce::StringArray selectedTags;
    juce::StringArray partialTags;
    juce::StringArray initialSelectedTags;
    juce::StringArray initialPartialTags;
    juce::StringArray lockedTags;
    bool showOperators = false;
    std::unique_ptr<K48::InputTextWindow> newGroupWindow, newTagWindow, renameGroupWindow, renameTagWindow;
    FilterGroupComp* currentGroupRow = nullptr;
    juce::String currentGroupName;
    juce::String currentTagName;

    void rebuildGroups();
    void refreshGroups();
    // A row's editability, chips and operator toggle, with the chip arrays' sets made once for
    // all the rows (makeChipStates).
    void updateGroupRow (FilterGroupComp& row, const ChipStates& states);
    ChipStates makeChipStates() const;
    void setSelection (bool enabled, bool icons, const juce::StringArray& selected,
                       const juce::StringArray& partial, const juce::StringArray& locked);
    void layoutGroups();
    // Tags of all chips in the given state (0 mixed, 1 on, 2 off), in row and tag order; a tag
    // shown without a chip (see getChipLimits) counts in the state its chip would have.
    juce::StringArray collectTagsInState (int state) const;
    // False, after passing the reason to onEntryRefused, when checkTagsEntry refuses the tags.
    bool mayChoose (const juce::StringArray& tags, bool adding = true);
    // For tags a person typed (a new tag, a new name): the length bound every panel applies
    // (refuseLongTags), then mayChoose; a refusal goes to onEntryRefused and nothing changes.
    bool mayEnter (const juce::StringArray& tags, bool adding);

    void showTagMenu (FilterTagComp& chip);
    void tagMenuResult (int result);
    void showGroupMenu (FilterGroupComp& row);
    void groupMenuResult (int result);
    void showAddGroupDialog();

    // Which group-menu entries are enabled for a group.
    struct GroupMenuState { bool addTag = false, rename = false, remove = false, moveUp = false, moveDown = false; };
    GroupMenuState getGroupMenuState (const juce::String& groupName) const;

    // The menus as they would be shown (for the menu code and for tests).
    juce::PopupMenu createTagMenu (const juce::String& tag);
    juce::PopupMenu createGroupMenu (const juce::String& groupName);

    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;
    void childBoundsChanged (juce::Component* child) override;
    void lookAndFeelChanged() override;

private:
    void openDialog (std::unique_ptr<K48::InputTextWindow>& slot, const juce::String& title,
                     const juce::String& prompt, const juce::String& initialText,
                     const juce::StringArray& taken, const juce::String& takenText);

    void removeRows();

    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComp)
};
