/*
 * Merges a factory tag design with the groups read from a user file, and keeps a selection made
 * from that merged design. A click in the panel runs selectionFromPanel, then setState, which cuts
 * the selection to the design and tells the owner only when it differs. Going the other way,
 * restoreState and rebuildDesign change the selection first and then push it into the panel,
 * because setState never touches the panel. saveUserFilter takes the factory part out of the
 * design again and writes the rest.
 */
#include "browser/FiltersEditor.h"
#include "parameters/SharedIdentifiers.h"
#include "content/ContentFiles.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"

#include <unordered_map>

FiltersEditor::FiltersEditor (const juce::File& file) : userFilterFile (file)
{
    stateFilter.name = "State";
    rebuildDesign();

    panel.onSelectionChanged = [this] { selectionFromPanel(); };
    panel.onOperatorChanged = panel.onSelectionChanged;

    panel.groupsEditable = true;
    panel.refreshGroups();
    panel.setSelection (true, false, {}, {}, {});
    panel.showOperators = true;
    panel.refreshGroups();
    panel.tagMenusEnabled = true;
    addAndMakeVisible (panel);
}

FiltersEditor::~FiltersEditor() = default;

void FiltersEditor::rebuildDesign()
{
    // A missing or unreadable file reads as an empty design.
    juce::String text;
    userFilter = ContentFiles::readText (userFilterFile, text, BoundedXml::maxSettingsBytes) ? TagFilter::fromXmlText (text) : TagFilter();
    // Factory groups and tags win: whatever the file repeats is dropped before the merge.
    userFilter.removeGroupsNamed (factoryFilter.getGroupNames());
    userFilter.removeTags (factoryFilter.getAllTags());

    auto merged = factoryFilter;
    merged.addGroups (userFilter);

    if (! designFilter.equals (merged))
    {
        // Must come before setState, which restricts the selection to designFilter.
        designFilter = merged;
        setState (stateFilter.restrictedCopy (designFilter));
        applySelectionToPanel();
        applyGroupFlagsToPanel();
    }

    if (onDesignChanged)
        onDesignChanged();

    applyGroupFlagsToPanel();
}

bool FiltersEditor::saveUserFilter (juce::String* whyNot)
{
    // Starts from the merged design, so groups changed there are the ones saved.
    userFilter = designFilter;
    userFilter.removeTags (factoryFilter.getAllTags());
    userFilter.removeGroupsNamed (factoryFilter.getGroupNames());
    userFilter.removeGroupsNamed ({ juce::String() });

    // Without a file the user's part is only brought up to date in memory, and that counts as
    // success.
    if (userFilterFile == juce::File())
        return true;

    // A design that holds what the file holds writes nothing: an editor that opens, and the
    // browsers it builds, publish their design again, and a write (synced to the disk) of an
    // unchanged file would only keep the message thread waiting. No file and no user groups
    // make no file either.
    const auto text = userFilter.toXmlText();
    juce::String stored;

    if (ContentFiles::readText (userFilterFile, stored, BoundedXml::maxSettingsBytes)
            ? stored == text
            : ! userFilterFile.exists() && userFilter.groups.empty() && userFilter.name.isEmpty())
        return true;

    juce::String reason;

    if (! userFilterFile.getParentDirectory().createDirectory().wasOk())
        reason = "The folder could not be created.";
    else if (ContentFiles::replaceWithTextAtomically (userFilterFile, text, &reason))
        return true;

    if (whyNot != nullptr)
        *whyNot = CheckedWriter::describeFailure (userFilterFile, reason);

    return false;
}

void FiltersEditor::setState (TagFilter filter)
{
    // Cutting before comparing means a filter that differs only in tags outside the design is no
    // change.
    filter.restrictTo (designFilter);

    if (stateFilter.equals (filter))
        return;

    stateFilter = filter;

    if (onStateChanged)
        onStateChanged();
}

void FiltersEditor::applyGroupFlagsToPanel()
{
    // The panel shows the whole design, with operators taken from the selection. If the design's
    // "Mood" has all = 0 and the selection's "mood" has 1, the panel shows 1.
    auto view = designFilter;
    // The chosen groups' operators by name (ignoring case, the first of a name counts), looked
    // up once per group of the design.
    std::unordered_map<juce::String, int> chosenAll;

    for (const auto& g : stateFilter.groups)
        chosenAll.emplace (g.name.toUpperCase(), g.all);

    for (auto& g : view.groups)
        if (const auto it = chosenAll.find (g.name.toUpperCase()); it != chosenAll.end())
            g.all = it->second;

    if (! panel.viewFilter.equals (view))
    {
        panel.viewFilter = view;
        panel.rebuildGroups();
    }
}

void FiltersEditor::applySelectionToPanel()
{
    panel.setSelection (true, false, stateFilter.getAllTags(), {}, {});
}

void FiltersEditor::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    panel.setEnabled (active);

    // The active flag is part of what createState writes, so a switch counts as a change of state.
    if (onStateChanged)
        onStateChanged();
}

namespace
{
juce::ValueTree writeFiltersState (bool active, const TagFilter& state)
{
    juce::ValueTree tree (SharedIdentifiers::filtersEditorType());
    tree.setProperty ("active", active, nullptr);
    tree.appendChild (state.toValueTree(), nullptr);
    return tree;
}
} // namespace

juce::ValueTree FiltersEditor::createState() const
{
    return writeFiltersState (active, stateFilter);
}

juce::ValueTree FiltersEditor::createStartingState()
{
    TagFilter state;
    state.name = "State";
    return writeFiltersState (true, state);
}

void FiltersEditor::restoreState (const juce::ValueTree& tree)
{
    if (! tree.hasType (SharedIdentifiers::filtersEditorType()))
        return;

    const auto child = tree.getChildWithName (SharedIdentifiers::filterType());

    // A filter child of another name is passed over, yet the active flag below is still applied.
    if (child.isValid() && child.getProperty ("name").toString() == "State")
    {
        auto restored = TagFilter::fromValueTree (child);
        restored.name = "State";
        setState (restored);
        applyGroupFlagsToPanel();
        applySelectionToPanel();
    }

    // A tree without the property restores as active.
    setActive ((bool) tree.getProperty ("active", true));
}

void FiltersEditor::selectionFromPanel()
{
    auto f = panel.viewFilter;
    // The view carries the operators set in the panel, so they enter the selection along with the
    // chosen tags.
    f.keepOnlyTags (panel.selectedTags, false);
    // restoreState accepts only a filter of this name.
    f.name = "State";
    setState (f);
}

void FiltersEditor::childBoundsChanged (juce::Component* child)
{
    // Only the height follows the panel: one at y 10 that is 180 high gives 190.
    if (child == &panel)
        setSize (getWidth(), panel.getY() + panel.getHeight());
}
