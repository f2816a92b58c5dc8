/*
 * Joins the panes of a content browser: sources and tag filter on the left, results in the middle,
 * item details on the right. Changes to sources, filter, switches or search text lead to search,
 * which refills the results; selecting a result reads it and applies it as the browser's own load.
 * Load generations noted at the cancel point tell such loads from those made elsewhere, and close
 * uses them to decide what a Cancel takes back. Changes to the filter design wait in designUpdate
 * until applyPendingDesign saves them and passes them to the panes.
 */
#include "browser/ContentBrowser.h"
#include "parameters/SharedIdentifiers.h"
#include "content/ContentLists.h"
#include "browser/BrowserIcons.h"
#include "browser/FilterGroupComp.h"
#include "browser/ResultsRefresh.h"
#include "content/PackageContent.h"
#include "frame/BasePlugin.h"

#include <array>
#include <utility>

//==============================================================================
ContentBrowser::ContentPanel::ContentPanel (SourcesManager& sources, FiltersEditor& filters)
    : sourcesManager (&sources), filtersEditor (&filters)
{
    separator.insets = { 5, 0, 5, 0 };
    // 11 is the 5 above, the 5 below and 1 for the line itself, the same sum that resized gives
    // the separator's row.
    separator.setSize (separator.getWidth(), 11);

    for (auto* c : std::initializer_list<juce::Component*> { &sourcesHeader, sourcesManager, &separator, &filterHeader, filtersEditor })
        container.addAndMakeVisible (c);

    // The viewport does not own the container, which is a member here, so the destructor detaches
    // it before the members go.
    viewport.setViewedComponent (&container, false);
    viewport.setWantsKeyboardFocus (false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

ContentBrowser::ContentPanel::~ContentPanel()
{
    viewport.setViewedComponent (nullptr, false);
}

void ContentBrowser::ContentPanel::resized()
{
    if (laying)
        return;

    // A call that arrives while the children are being resized returns at once, so the layout
    // cannot recurse.
    const juce::ScopedValueSetter<bool> guard (laying, true);

    viewport.setBounds (getLocalBounds());
    // Room for the scroll bar is set aside whether or not it shows, so the content keeps its width
    // when the bar appears.
    const int contentWidth = juce::jmax (0, getWidth() - viewport.getScrollBarThickness());

    // Rows are laid out again only for a new width, and before the grid is built, because the grid
    // takes its row heights from the finished blocks.
    if (sourcesManager->width != contentWidth)
    {
        sourcesManager->width = contentWidth;
        sourcesManager->layoutRows();
    }

    if (filtersEditor->width != contentWidth)
    {
        filtersEditor->width = contentWidth;
        filtersEditor->setSize (contentWidth, filtersEditor->getHeight());
        filtersEditor->panel.width = contentWidth;
        filtersEditor->panel.layoutGroups();
    }

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.templateColumns = { Track (juce::Grid::Fr (1)) };
    grid.rowGap = juce::Grid::Px (5);
    grid.alignContent = juce::Grid::AlignContent::start;

    auto add = [&grid] (juce::Component& c, int height)
    {
        grid.templateRows.add (Track (juce::Grid::Px (height)));
        grid.items.add (juce::GridItem (c));
    };

    add (sourcesHeader, 22);
    // A collapsed block is left out of the grid altogether, so it leaves neither an empty row nor
    // a second gap.
    if (sourcesManager->isVisible())
        add (*sourcesManager, sourcesManager->getHeight());
    add (separator, separator.insets.getTop() + separator.insets.getBottom() + 1);
    add (filterHeader, 22);
    if (filtersEditor->isVisible())
        add (*filtersEditor, filtersEditor->getHeight());

    // The rows have fixed heights and start at the top, so the content may run past the height
    // given here; the container gets its real height below.
    grid.performLayout ({ 0, 0, contentWidth, juce::jmax (1, getHeight()) });

    // With 100 px of sources and the filter collapsed, the rows are 22, 100, 11 and 22 with three
    // gaps of 5, so the container is 170 high and the viewport scrolls when it is shorter.
    const int bottom = filtersEditor->isVisible() ? filtersEditor->getBottom() : filterHeader.getBottom();
    container.setSize (contentWidth, bottom);
}

//==============================================================================
ContentBrowser::Resizer::Resizer (ContentBrowser& owner, int& paneWidth) : browser (&owner), width (&paneWidth)
{
    makeButtonBackgroundTransparent (grip);
    grip.setWantsKeyboardFocus (false);
    // A drag on the grip drags the handle; the grip keeps its hover image.
    grip.addMouseListener (this, false);
    addAndMakeVisible (grip);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    lookAndFeelChanged();
}

ContentBrowser::Resizer::~Resizer()
{
    grip.removeMouseListener (this);
}

void ContentBrowser::Resizer::lookAndFeelChanged()
{
    const auto colour = browserThemeColour (this, *theme, 1);
    auto normal = BrowserIcons::createRecoloured (BrowserIcons::Id::resizerGrip, colour);
    auto over = BrowserIcons::createRecoloured (BrowserIcons::Id::resizerGrip, colour.contrasting (0.95f));
    grip.setImages (normal.get(), over.get(), over.get());
}

void ContentBrowser::Resizer::resized()
{
    // A 12 px wide handle gets an 18 px square grip, centred, which reaches 3 px past the handle
    // on either side.
    const int side = juce::roundToInt (getWidth() * 1.5);
    grip.setBounds (getLocalBounds().withSizeKeepingCentre (side, side));
}

void ContentBrowser::Resizer::mouseDown (const juce::MouseEvent&)
{
    // Drag distances count from the press, so they are added to the width at the press. From 200,
    // events of 10 and then 25 give 210 and 225; adding to the current width would give 235.
    startWidth = *width;
}

void ContentBrowser::Resizer::mouseDrag (const juce::MouseEvent& e)
{
    dragBy (juce::roundToInt ((float) e.getDistanceFromDragStartX()));
}

void ContentBrowser::Resizer::dragBy (int delta)
{
    if (onDrag)
        onDrag (startWidth, delta);
}

//==============================================================================
juce::Component* ContentBrowser::FocusTraverser::getNextComponent (juce::Component* current)
{
    // While the author or the description is edited, focus stays in that editor. Otherwise it goes
    // from the results list to the search field, and from anywhere else, null included, to the
    // list.
    auto& info = browser->itemInfo;

    if (info.mode == 2)
        return &info.authorEditor;

    if (info.mode == 3)
        return &info.descriptionEditor;

    if (current == &browser->resultsList)
        return &browser->searchInput;

    return &browser->resultsList;
}

juce::Component* ContentBrowser::FocusTraverser::getDefaultComponent (juce::Component* parent)
{
    auto& info = browser->itemInfo;

    if (parent == &info && (info.mode == 2 || info.mode == 3))
        return info.mode == 2 ? static_cast<juce::Component*> (&info.authorEditor) : &info.descriptionEditor;

    // For the browser itself the null start leads to the editor in use or, without one, to the
    // results list.
    if (parent == browser)
        return getNextComponent (nullptr);

    return nullptr;
}

//==============================================================================
ContentBrowser::ContentBrowser (BasePluginEditor& ed, int type, const juce::String& subject,
                                const juce::String& item, const juce::String& items)
    : plugin (&ed.getEngine()),
      editor (&ed),
      presetType (type),
      name (plugin->getPresetTypeName (type)),
      userFolder (plugin->getUserPresetsFolder (type)),
      settingsFolder (plugin->getPresetSettingsFolder (type)),
      browserLookAndFeel (&ed.getInstanceTheme()),
      buttonLookAndFeel (&ed.getInstanceTheme()),
      filtersEditor (settingsFolder.getChildFile ("User.filter")),
      pinnedButton (BrowserIcons::create (BrowserIcons::Id::pinnedToggle)),
      favouriteButton (BrowserIcons::create (BrowserIcons::Id::favouriteToggle)),
      subjectText (subject),
      itemText (item),
      itemsText (items)
{
    // The types whose load generations decide whether something was loaded since the cancel point;
    // it starts with the browser's own type.
    watchedTypes.add (type);
    setLookAndFeel (&browserLookAndFeel);

    if (userFolder != juce::File())
        userFolder.createDirectory();

    if (settingsFolder != juce::File())
        settingsFolder.createDirectory();

    titleLabel.setText (name, juce::dontSendNotification);

    // The design the factory package carries.
    if (! plugin->isDeveloperModeEnabled())
    {
        if (auto* package = dynamic_cast<PackageContent*> (plugin->getFactoryContent (presetType)))
        {
            factoryDesign = readFilterEntry (*package);

            // The rebuild is skipped when the design is unchanged. The editor and its panel each
            // hold a copy, so both are set before the rebuild.
            if (! filtersEditor.factoryFilter.equals (factoryDesign))
            {
                filtersEditor.factoryFilter = factoryDesign;
                filtersEditor.panel.fixedFilter = factoryDesign;
                filtersEditor.rebuildDesign();
            }

            if (! itemInfo.factoryFilter.equals (factoryDesign))
            {
                itemInfo.factoryFilter = factoryDesign;
                itemInfo.tagsEditor.fixedFilter = factoryDesign;
                itemInfo.tagsEditor.rebuildGroups();
            }
        }
    }

    // Callbacks.
    auto changed = [this] { sourcesChanged(); };
    sourcesManager.onSourcesAdded = changed;
    sourcesManager.onSourceRemoved = changed;
    sourcesManager.onSourceActivated = changed;
    sourcesManager.onSourceDeactivated = changed;
    sourcesManager.onSourcesChanged = changed;
    sourcesManager.isDeveloperMode = [this] { return plugin->isDeveloperModeEnabled(); };
    sourcesManager.onRemoveRequested = [this] (ContentSource* source)
    {
        // The base class's removeSource answers false, and the source then stays. After a removal
        // the source is forgotten and the rows rebuilt before the callback runs, because that
        // callback searches the sources again.
        if (removeSource (source))
        {
            sourcesManager.forgetSource (source);
            sourcesManager.rebuildRows();
            contentPanel.resized();

            if (sourcesManager.onSourceRemoved)
                sourcesManager.onSourceRemoved();
        }
    };
    sourcesManager.onRewriteRequested = [this] (ContentSource* source) { rewriteSource (source); };
    sourcesManager.onSaveFailed = [this] (const juce::String& message)
    {
        // While an earlier message is still held, a new one is dropped, so a run of failures does
        // not stack up windows.
        if (messageAlert == nullptr)
            messageAlert.reset (K48::AlertWindow::showMessageBox (this, "Save", message));
    };

    filtersEditor.onDesignChanged = [this]
    {
        publishDesign (filtersEditor.panel);

        if (onContentChanged)
            onContentChanged (*this);
    };
    filtersEditor.onStateChanged = [this]
    {
        search();

        if (onContentChanged)
            onContentChanged (*this);
    };

    resultsList.onSelectionChanged = [this]
    {
        if (auto current = resultsList.current)
            if (current->source != nullptr)
            {
                // Reading and applying are two steps: the source returns an action, empty when
                // there is nothing to apply, and the action alone runs inside makeOwnLoad.
                if (const auto apply = current->source->readListedItem (*current))
                    makeOwnLoad (apply);
            }

        // The selection decides whether the details pane is shown, which changes the list's size,
        // so the layout comes before the scrolling.
        resized();
        resultsList.scrollToSelection();
    };
    resultsList.onStep = [this] (int delta, bool clampAtEnds) { return moveToNeighbour (delta, clampAtEnds); };
    resultsList.onDoubleClick = [this] { close (true); };
    resultsList.onBeforeUserAction = [this] (double madeAtMs) { plugin->actOnPressesMadeBefore (madeAtMs); };
    resultsList.onNameChanged = [this] (ContentItem* renamed, const juce::String&)
    {
        if (renamed != nullptr)
            plugin->setPresetName (renamed->name, presetType);
    };
    resultsList.onDeleteConfirmed = [this] { deleteSelection(); };
    resultsList.isDragAllowed = [this] { return allowDrag; };
    resultsList.isDropOutsideAllowed = [this] { return allowExternalDrop; };
    resultsList.isInterestedInFiles = [this] (const juce::StringArray& paths) { return isInterestedInFiles (paths); };
    resultsList.onFilesDropped = [this] (const juce::StringArray& paths) { importFiles (paths); };
    resultsList.getExportFolder = [this] { return plugin->getInstanceTempFolder(); };
    resultsList.attachDeleteButton (itemInfo.deleteButton);

    itemInfo.onModeChanged = [this] { editModeChanged(); };
    itemInfo.onSaveFailed = [this] (const juce::String& message)
    {
        if (messageAlert == nullptr)
            messageAlert.reset (K48::AlertWindow::showMessageBox (this, "Save", message));
    };
    itemInfo.onTagsRefused = [this] (const juce::String& message)
    {
        if (messageAlert == nullptr)
            messageAlert.reset (K48::AlertWindow::showMessageBox (this, "Tags", message));
    };
    installPanelCallbacks (itemInfo.tagsEditor, true);
    installPanelCallbacks (filtersEditor.panel, false);
    designUpdate.callback = [this] { applyPendingDesign(); };

    searchInput.onSearchTextChanged = [this] { search(); };
    // Return and the clear button both end here; with no edit running, the focus traverser moves
    // from the search field to the results list.
    searchInput.onSearchConfirmed = [this] { moveKeyboardFocusToSibling (true); };
    searchInput.onSearchFocusLost = [this]
    {
        if (onContentChanged)
            onContentChanged (*this);
    };

    pinnedButton.setClickingTogglesState (true);
    favouriteButton.setClickingTogglesState (true);
    pinnedButton.onClick = [this] { search(); };
    favouriteButton.onClick = [this] { search(); };
    okButton.onClick = [this] { close (true); };
    cancelButton.onClick = [this] { close (false); };

    contentPanel.sourcesHeader.onToggle = [this] (bool expanded)
    {
        sourcesManager.setVisible (expanded);
        contentPanel.resized();
    };
    contentPanel.filterHeader.onToggle = [this] (bool expanded)
    {
        filtersEditor.setVisible (expanded);
        contentPanel.resized();
    };
    contentPanel.filterHeader.onActivityChanged = [this] (ActivityHeader& header)
    {
        filtersEditor.setActive (header.activitySwitch.getToggleState());
    };
    contentPanel.filterHeader.onTitleClicked = [this] (ClickableLabel&) { showFilterMenu(); };

    leftResizer.onDrag = [this] (int start, int delta)
    {
        // The left pane widens as the handle moves right, while the right pane's handler subtracts
        // the same distance: from 200, a drag of 30 gives 230 on the left and 170 on the right,
        // before the limits apply.
        leftPaneWidth = juce::jlimit (minPaneWidth, maxPaneWidth, start + delta);
        resized();
    };
    rightResizer.onDrag = [this] (int start, int delta)
    {
        rightPaneWidth = juce::jlimit (minPaneWidth, maxPaneWidth, start - delta);
        resized();
    };

    // Children.
    for (auto* c : std::initializer_list<juce::Component*> { &leftResizer, &rightResizer, &contentPanel, &resultsList,
                                                             &itemInfo, &searchInput, &pinnedButton, &favouriteButton })
        addAndMakeVisible (c);

    for (auto* b : { &okButton, &cancelButton })
    {
        b->setLookAndFeel (&buttonLookAndFeel);
        // The buttons take no focus, so a click on them leaves the keyboard with the list or field
        // that had it.
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (b);
    }

    // Sources.
    const int before = sourcesManager.sources.size();

    for (auto* source : { plugin->getFactoryContent (presetType), plugin->getUserContent (presetType) })
        if (source != nullptr)
            sourcesManager.addSource (source);

    // Sources are added after the callbacks are installed, because this notification makes the
    // first search. It is sent once for both sources, and not at all if neither was added.
    if (sourcesManager.sources.size() != before)
    {
        sourcesManager.rebuildRows();

        if (sourcesManager.onSourcesAdded)
            sourcesManager.onSourcesAdded();
    }

    itemInfo.setTagFilter (filtersEditor.designFilter);
    setAccentButtonColours (okButton, GlobalGuiTheme::forComponent (&ed, *theme));
    lookAndFeelChanged();
}

ContentBrowser::~ContentBrowser()
{
    // Stops a pending update first, so that its callback does not run on a browser being taken
    // apart.
    designUpdate.stop();
    // A running operation uses the browser until it returns.
    progressAlert.reset();
    saveDialog.reset();
    overwriteAlert.reset();
    messageAlert.reset();

    // The look-and-feel objects are members, and a component must not still point to one when it
    // is destroyed.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Component* ContentBrowser::createExtraInfoComponent (const ContentItem&) { return nullptr; }
bool ContentBrowser::removeSource (ContentSource*) { return false; }
void ContentBrowser::importLegacyBank (const juce::File&) {}

void ContentBrowser::registerSource (ContentSource* source)
{
    // A null source, or one that addSource turns down, changes nothing and causes no refresh.
    if (source == nullptr || ! sourcesManager.addSource (source))
        return;

    sourcesManager.rebuildRows();
    contentPanel.resized();
    // Sent later through the message queue, so several sources registered in a row can share one
    // refresh.
    sourcesManager.changeNotification.triggerAsyncUpdate();
}

// The name is also the key of the saved state: restoreState ignores a tree that carries another
// name.
void ContentBrowser::setName (const juce::String& newName)
{
    name = newName;
}

// Both panels report tag and group edits in the same way. They differ in one callback: the item
// panel reports tags typed for the selection, the filter panel reports entries it refused.
void ContentBrowser::installPanelCallbacks (FilterComp& panel, bool isItemPanel)
{
    if (isItemPanel)
        panel.onTagAdded = [this] (FilterComp& p, const juce::String& text) { tagAdded (p, text); };
    else
        panel.onEntryRefused = [this] (const juce::String& message)
        {
            if (messageAlert == nullptr)
                messageAlert.reset (K48::AlertWindow::showMessageBox (this, "Tags", message));
        };

    panel.onTagNameChanged = [this] (FilterComp& p, const juce::String& o, const juce::String& n) { tagNameChanged (p, o, n); };
    panel.onTagMoved = [this] (FilterComp& p, const juce::String& tag, const juce::String& group) { tagMoved (p, tag, group); };
    panel.onGroupAdded = [this] (FilterComp& p) { publishDesign (p); };
    panel.onGroupNameChanged = [this] (FilterComp& p, const juce::String&, const juce::String&) { publishDesign (p); };
    panel.onGroupMoved = [this] (FilterComp& p, const juce::String&) { publishDesign (p); };
    panel.onGroupRemoved = [this] (FilterComp& p, const juce::String&) { publishDesign (p); };
}

void ContentBrowser::showFilterMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add group");
    juce::Component::SafePointer<ContentBrowser> self (this);
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu answers later: the browser may be gone by then, and a menu dismissed without a
    // choice gives 0.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&contentPanel), [self] (int result)
    {
        if (self != nullptr && result == 1)
            self->filtersEditor.panel.showAddGroupDialog();
    });
}

//==============================================================================
void ContentBrowser::sourcesChanged()
{
    // While an operation shows its progress, changes to the sources cause no refresh, so the
    // results are not rebuilt in the middle of it.
    if (progressAlert != nullptr)
        return;

    itemInfo.forgetExtra();
    updateResults();

    if (onContentChanged)
        onContentChanged (*this);
}

void ContentBrowser::updateResults()
{
    TagFilter design;

    // The call fills design and answers true when there is a new one to apply. It is applied
    // later, so the lines below still work with the design in use, and applyPendingDesign
    // restricts the state again.
    if (ResultsRefresh::makeRefreshDesign (factoryDesign, filtersEditor.userFilter, sourcesManager.collectTags(),
                                           filtersEditor.designFilter, design))
    {
        designUpdate.pendingDesign = design;
        designUpdate.triggerAsyncUpdate();
    }

    // Restricting the state to the design drops tags that no longer have a chip; such a tag would
    // go on filtering with nothing left to switch it off.
    filtersEditor.setState (filtersEditor.stateFilter.restrictedCopy (filtersEditor.designFilter));
    filtersEditor.applySelectionToPanel();
    search();
    // The shared selection holds copies of items, so after a change of sources its records are
    // matched again with the items that exist now.
    ResultsRefresh::reselect (itemInfo.selection, ResultsRefresh::collectItems (sourcesManager.sources));

    if (selectAfterRefresh.isNotEmpty())
    {
        // The item just saved: its save made it the loaded one (unless a host's restore came
        // meanwhile, which stays), so what is loaded is shown where it went, not loaded again.
        showLoadedPreset();
        // Cleared so that later refreshes leave the selection where the user puts it.
        selectAfterRefresh = {};
    }

    resized();
}

void ContentBrowser::search()
{
    // A switched-off filter is replaced by an empty one for this search only; its state is kept
    // for when it is switched on again.
    const auto filter = filtersEditor.active ? filtersEditor.stateFilter : TagFilter();
    resultsList.setResults (ResultsRefresh::searchSources (sourcesManager.sources, filter, searchInput.getText(),
                                                           favouriteButton.getToggleState(), pinnedButton.getToggleState()));
}

void ContentBrowser::publishDesign (const FilterComp& panel)
{
    // The last design wins: if two edits come before the update runs, only the second is applied.
    // It is stored before the trigger so that the callback finds it.
    designUpdate.pendingDesign = ResultsRefresh::designForPublish (panel.viewFilter);
    designUpdate.triggerAsyncUpdate();
}

void ContentBrowser::applyPendingDesign()
{
    // A copy, so a design published while this runs does not change the one being applied.
    const auto design = designUpdate.pendingDesign;

    if (! filtersEditor.designFilter.equals (design))
    {
        filtersEditor.designFilter = design;
        juce::String whyNot;

        // One message for a run of failed saves: the alert stays until the user closes it.
        if (! filtersEditor.saveUserFilter (&whyNot) && messageAlert == nullptr)
            messageAlert.reset (K48::AlertWindow::showMessageBox (this, "Save Filters", whyNot));
        // The new design must be in place first: the state is cut down to it, and only then are
        // the selection and the group flags shown on the panel.
        filtersEditor.setState (filtersEditor.stateFilter.restrictedCopy (filtersEditor.designFilter));
        filtersEditor.applySelectionToPanel();
        filtersEditor.applyGroupFlagsToPanel();
    }

    // Done even when the filter editor already has this design, because the item's tag panel may
    // still show an edit of its own.
    itemInfo.setTagFilter (design);
    contentPanel.resized();
}

void ContentBrowser::tagNameChanged (FilterComp& panel, const juce::String& oldTag, const juce::String& newTag)
{
    // Items carry their tags by name, so a rename has to reach them as well as the design;
    // otherwise they would keep a tag that the design no longer has.
    ResultsRefresh::retagItems (sourcesManager.sources, oldTag, newTag);
    publishDesign (panel);
}

void ContentBrowser::tagMoved (FilterComp& panel, const juce::String&, const juce::String& group)
{
    // Groups belong to the design and not to the items, so a move changes no item; the tags in use
    // are passed in to work out the new design.
    designUpdate.pendingDesign = ResultsRefresh::designAfterTagMoved (panel.viewFilter, group, sourcesManager.collectTags());
    designUpdate.triggerAsyncUpdate();
}

void ContentBrowser::tagAdded (FilterComp& panel, const juce::String& text)
{
    publishDesign (panel);

    // The chips of the typed tags turn on: one refresh of the rows, with the panel's chip
    // states made once.
    if (! ResultsRefresh::addTypedTagsToSelection (panel.selectedTags, text).isEmpty())
        panel.refreshGroups();
}

//==============================================================================
void ContentBrowser::editModeChanged()
{
    // Mode 0 means no edit; 1, 2 and 3 are the edits of tags, author and description that close
    // cancels.
    const bool editing = itemInfo.mode != 0;
    resultsList.setSelectedOnly (editing);

    // The controls that could change the selection or the results are disabled, so the edit ends
    // on the items it began with.
    for (auto* c : std::initializer_list<juce::Component*> { &sourcesManager, &filtersEditor, &resultsList, &searchInput,
                                                             &pinnedButton, &favouriteButton, &okButton, &cancelButton })
        c->setEnabled (! editing);

    if (isVisible())
    {
        if (editing)
        {
            if (itemInfo.mode == 2)
                itemInfo.authorEditor.grabKeyboardFocus();
            else if (itemInfo.mode == 3)
                itemInfo.descriptionEditor.grabKeyboardFocus();
            else
                itemInfo.grabKeyboardFocus();
        }
        else
        {
            resultsList.grabKeyboardFocus();
        }
    }

    // What loaded while the edit ran (a host's restore, a step) is shown now, asked afresh.
    if (! editing && std::exchange (showLoadedAfterEdit, false))
        showLoadedPreset();

    repaint();
}

//==============================================================================
void ContentBrowser::rememberReturnItem()
{
    returnItem = resultsList.current;
}

// Null when nothing was current at opening or the source has gone. The source is looked for in the
// list before it is used, because the held record alone does not show that it still exists.
ContentItem::Ptr ContentBrowser::findReturnItem() const
{
    // The held record may have been renamed, deleted or rescanned away meanwhile.
    if (returnItem == nullptr || ! sourcesManager.sources.contains (returnItem->source))
        return nullptr;

    return returnItem->source->findItemExactly (returnItem->name);
}

// Sets what a Cancel returns to: the current item and the load generations of this moment. It has
// to run at each opening, before the user can load anything.
void ContentBrowser::prepareOpened()
{
    rememberReturnItem();
    markCancelPoint();
    resultsList.scrollToSelection();

    if (isShowing())
        resultsList.grabKeyboardFocus();

    browserOpened();
}

// Held as one piece of preset work, so no load from another thread falls between noting the
// generations and the cancelPointMarked hook.
void ContentBrowser::markCancelPoint()
{
    const PresetWork::Scope work (plugin->getPresetWork());
    seeLoadGenerations();
    cancelPointMarked();
}

// Notes one generation per watched type, in the order of watchedTypes, which
// isLoadedSinceCancelPoint relies on. Both callers hold the preset work, so the numbers belong
// together.
void ContentBrowser::seeLoadGenerations()
{
    loadGenerationsSeen.clear();

    for (const int t : watchedTypes)
        loadGenerationsSeen.push_back (plugin->getLoadGeneration (t));
}

// Compares the generations by position. If the counts differ, because no cancel point was marked
// or a type was added since, the answer is true: without a matching record, a Cancel must not
// claim the load as its own.
bool ContentBrowser::isLoadedSinceCancelPoint() const
{
    if (loadGenerationsSeen.size() != (size_t) watchedTypes.size())
        return true;

    for (int i = 0; i < watchedTypes.size(); ++i)
        if (plugin->getLoadGeneration (watchedTypes[i]) != loadGenerationsSeen[(size_t) i])
            return true;

    return false;
}

// The check, the load and the noting of its generation form one piece of preset work, so a host's
// restore cannot be taken for the browser's load. markCancelPoint takes the preset work again on
// the same thread while it is held here. Returns what apply returned.
bool ContentBrowser::makeOwnLoad (const std::function<bool()>& apply)
{
    const PresetWork::Scope work (plugin->getPresetWork());

    // A hidden browser (its list moved by the preset bar) makes no load of an open one.
    if (! isVisible())
        return apply();

    beginOwnLoad();
    const bool loaded = apply();
    endOwnLoad (loaded);
    return loaded;
}

// Suppose the browser opened at generation 5 and the host then loaded, giving 6. The user's next
// pick finds 6 instead of 5, so the backup is taken and 6 noted. The pick gives 7, which
// endOwnLoad notes. A second pick finds 7 unchanged and takes no new backup, so a Cancel goes back
// past both picks to the state at 6.
void ContentBrowser::beginOwnLoad()
{
    jassert (plugin->getPresetWork().isHeldByCurrentThread());

    // What came from elsewhere is where a Cancel goes back to: it is not the browser's to take back.
    if (isLoadedSinceCancelPoint())
    {
        // The backup has to be taken before the new cancel point is marked and before the load
        // replaces what it saves.
        if (onBeforeOwnLoad)
            onBeforeOwnLoad (*this);

        markCancelPoint();
    }

    ownLoadBeginning();

    if (onOwnLoad)
        onOwnLoad (*this, false);
}

// Must follow beginOwnLoad in the same piece of preset work. The ownLoadEnded hook hears of both
// outcomes; a failed load leaves the noted generations as they were, and onOwnLoad is not called
// with true.
void ContentBrowser::endOwnLoad (bool loaded)
{
    jassert (plugin->getPresetWork().isHeldByCurrentThread());
    ownLoadEnded (loaded);

    if (! loaded)
        return;

    // What is loaded now came from the browser: a Cancel takes it back.
    seeLoadGenerations();

    if (onOwnLoad)
        onOwnLoad (*this, true);
}

void ContentBrowser::close (bool keep)
{
    // A second close, or one on a browser not on screen, does nothing and does not call onClose
    // again.
    if (! isShowing())
        return;

    if (! keep)
    {
        // Asked and put back in one piece of preset work: a host's restore on its own thread
        // comes before it (and stays: the Cancel then takes nothing back) or after it, never
        // between the question and the answer. The window is hidden after it, outside the lock.
        bool takesBack = false;

        {
            const PresetWork::Scope work (plugin->getPresetWork());
            // The question must come before onCancel, since putting the backup back may itself
            // count as a load and change the answer.
            takesBack = ! isLoadedSinceCancelPoint();

            if (takesBack && onCancel != nullptr)
            {
                const ScopedCount keeping (plugin->keepingPlace);
                browserCancelled();
                onCancel (*this);
            }
        }

        // The list shows what is loaded now: the item that was there again when the Cancel took
        // a load back (not loaded again, nor its file read under the lock: its pane may read
        // it), else what came meanwhile.
        if (! takesBack)
        {
            followLoadedItem();
        }
        else if (onCancel != nullptr)
        {
            if (auto item = findReturnItem())
            {
                // The backup has already been put back, so the list only has to point at the item;
                // selecting it the usual way would load it a second time.
                resultsList.showWithoutLoading (item);
                resized();
            }
        }
        else
        {
            // A browser with no owner's backup loads the item it returns to, as its own load,
            // and then puts back what its kind keeps.
            if (auto item = findReturnItem())
            {
                const ScopedCount keeping (plugin->keepingPlace);
                // This goes through onSelectionChanged and so through makeOwnLoad, which takes the
                // preset work itself; the scope below begins only after the load.
                resultsList.selectItem (item, true);
            }

            const PresetWork::Scope work (plugin->getPresetWork());
            const ScopedCount keeping (plugin->keepingPlace);
            browserCancelled();
        }
    }

    // Hidden before a running edit is cancelled, because editModeChanged gives the list the
    // keyboard focus only while the browser is visible.
    setVisible (false);
    juce::Component::unfocusAllComponents();

    switch (itemInfo.mode)
    {
        case 1: itemInfo.tagsHeader.clickCancel(); break;
        case 2: itemInfo.authorHeader.clickCancel(); break;
        case 3: itemInfo.descriptionHeader.clickCancel(); break;
        default: break;
    }

    if (onClose)
        onClose (*this, keep);
}

void ContentBrowser::showLoadedPreset()
{
    // The selection's tags, author or description are being edited: the list follows what is
    // loaded when the edit ends, confirmed or cancelled.
    if (itemInfo.mode != 0)
    {
        showLoadedAfterEdit = true;
        return;
    }

    juce::String location, loadedName;
    plugin->getLoadedItem (presetType, location, loadedName);

    if (resultsList.current != nullptr)
    {
        // When the item shown is already the loaded one, nothing changes. Its name counts only if
        // the loaded item has no location, since two sources can hold items with the same name.
        const juce::Array<ContentItem::Ptr> shown { resultsList.current };

        if (ContentLists::findLoaded (shown, location, {}) != nullptr
            || (location.isEmpty() && ContentLists::findLoaded (shown, {}, loadedName) != nullptr))
            return;
    }

    // A result first: an item the search or the filter leaves out is still shown in the pane.
    const auto all = ResultsRefresh::collectItems (sourcesManager.sources);
    ContentItem::Ptr found;

    for (const bool byLocation : { true, false })
    {
        // Each pass looks for one key, location first, and tries the results before all items. So
        // an item that the search hides but whose location matches wins over a visible one that
        // merely has the same name. If neither pass finds one, found stays null.
        const auto wantedLocation = byLocation ? location : juce::String();
        const auto wantedName = byLocation ? juce::String() : loadedName;

        if (found == nullptr)
            found = ContentLists::findLoaded (resultsList.results, wantedLocation, wantedName);

        if (found == nullptr)
            found = ContentLists::findLoaded (all, wantedLocation, wantedName);
    }

    resultsList.showWithoutLoading (found);
    resized();
}

void ContentBrowser::clearSelection()
{
    resultsList.clearSelection();
    resultsList.publish();
}

std::unique_ptr<juce::Component> ContentBrowser::createEditorBrowser (BasePluginEditor& editor)
{
    auto browser = std::make_unique<ContentBrowser> (editor, 0, "main", "preset", "presets");
    // The callbacks keep a plain pointer to the editor, so the editor must outlive the browser.
    auto* owner = &editor;
    browser->onCancel = [owner] (ContentBrowser&) { owner->getControlInteraction().restoreBrowserBackup(); };
    // A scene loaded from elsewhere since the backup is what a Cancel comes back to.
    browser->onBeforeOwnLoad = [owner] (ContentBrowser&) { owner->getControlInteraction().captureBrowserBackup(); };
    browser->onContentChanged = [owner] (ContentBrowser&) { owner->notifyHost(); };
    return browser;
}

int ContentBrowser::getCurrentPosition()
{
    // -1 stands for no current item, so callers must check before using the value as an index.
    return resultsList.current != nullptr ? resultsList.indexOfResult (resultsList.current.get()) : -1;
}

int ContentBrowser::getRangeEndPosition()
{
    return resultsList.rangeEnd != nullptr ? resultsList.indexOfResult (resultsList.rangeEnd.get()) : -1;
}

bool ContentBrowser::selectEntry (int position)
{
    // Negative positions and those at or past the number of results load nothing and give false;
    // with 3 results, 0 to 2 are valid.
    if (! juce::isPositiveAndBelow (position, resultsList.results.size()))
        return false;

    return resultsList.selectItem (resultsList.results[position], true);
}

bool ContentBrowser::stepEntry (int step)
{
    return moveToNeighbour (step, true);
}

bool ContentBrowser::moveToNeighbour (int step, bool clampAtEnds)
{
    // The instance reads and applies the entry, so that a restore by the host while it is read
    // is not undone; the list then shows what is loaded, without loading it again.
    const auto results = resultsList.results;

    // makeOwnLoad is handed over as a wrapper, so the step counts as the browser's own load at the
    // moment it is applied and a Cancel can take it back.
    const auto applied = plugin->stepThrough (presetType, step, results, clampAtEnds,
                                              [this] (const std::function<bool()>& apply) { return makeOwnLoad (apply); });

    // Null means no entry was applied; the list then goes back to whatever is loaded.
    if (applied != nullptr)
        resultsList.showWithoutLoading (applied);
    else
        showLoadedPreset();

    resized();
    resultsList.scrollToSelection();
    return applied != nullptr;
}

void ContentBrowser::followLoadedItem()
{
    // While the loaded generation is still the one in clearedForGeneration, the list is left as it
    // is; any other generation makes it follow what is loaded.
    if (plugin->getLoadedItem (presetType).generation != clearedForGeneration)
        showLoadedPreset();
}

//==============================================================================
void ContentBrowser::lookAndFeelChanged()
{
    WindowComponent::lookAndFeelChanged();
    const auto& t = GlobalGuiTheme::forComponent (this, *theme);
    okButton.setColour (juce::TextButton::buttonColourId, t.colours[6]);
    okButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    okButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

std::unique_ptr<juce::ComponentTraverser> ContentBrowser::createKeyboardFocusTraverser()
{
    return std::make_unique<FocusTraverser> (*this);
}

bool ContentBrowser::keyPressed (const juce::KeyPress& key)
{
    // Without modalKeys, Escape and Return are left for other components to handle.
    if (! modalKeys)
        return false;

    if (key == juce::KeyPress::escapeKey)
    {
        // The click is posted as a message, so the browser closes after this key handler has
        // returned.
        cancelButton.triggerClick();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        okButton.triggerClick();
        return true;
    }

    return false;
}

void ContentBrowser::buttonClicked (juce::Button* button)
{
    // The window's close button keeps what is loaded, just as OK does.
    if (button == &closeButton)
        close (true);
}

void ContentBrowser::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    WindowComponent::resized();
    // The 35 px kept free at the bottom are the gap of 10 and the bar of 25 placed below.
    const auto area = getContentArea().withTrimmedBottom (35);
    // The details pane and its handle need a selected item with a source; without one, the results
    // list takes their width.
    const bool rightShown = itemInfo.selection.current.source != nullptr;
    rightResizer.setVisible (rightShown);
    itemInfo.setVisible (rightShown);

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.templateRows = { Track (juce::Grid::Fr (1)) };
    grid.autoFlow = juce::Grid::AutoFlow::column;
    grid.autoColumns = Track (juce::Grid::Fr (1));
    grid.templateColumns = { Track (juce::Grid::Px (leftPaneWidth)), Track (juce::Grid::Px (12)), Track (juce::Grid::Fr (1)) };
    grid.items = { juce::GridItem (contentPanel), juce::GridItem (leftResizer), juce::GridItem (resultsList) };

    if (rightShown)
    {
        grid.templateColumns.add (Track (juce::Grid::Px (12)));
        grid.templateColumns.add (Track (juce::Grid::Px (rightPaneWidth)));
        grid.items.add (juce::GridItem (rightResizer));
        grid.items.add (juce::GridItem (itemInfo));
    }

    grid.performLayout (area);

    for (auto* b : { &cancelButton, &okButton })
        b->setSize (getLookAndFeel().getTextButtonWidthToFitText (*b, 25), 25);

    juce::Grid bar;
    bar.templateRows = { Track (juce::Grid::Fr (1)) };
    bar.columnGap = juce::Grid::Px (10);
    // With a list 600 px wide and buttons of 60 and 40, the fixed columns take 450 and the five
    // gaps 50, which leaves 100 in the flexible column to push Cancel and OK to the right.
    bar.templateColumns = { Track (juce::Grid::Px (300)), Track (juce::Grid::Px (25)), Track (juce::Grid::Px (25)),
                            Track (juce::Grid::Fr (1)), Track (juce::Grid::Px (cancelButton.getWidth())),
                            Track (juce::Grid::Px (okButton.getWidth())) };
    bar.items = { juce::GridItem (searchInput), juce::GridItem (pinnedButton), juce::GridItem (favouriteButton),
                  juce::GridItem(), juce::GridItem (cancelButton), juce::GridItem (okButton) };

    // The bar lines up with the list and the details pane, so their bounds are read only after the
    // main grid has placed them.
    const int left = resultsList.getX();
    const int right = rightShown ? itemInfo.getRight() : resultsList.getRight();
    bar.performLayout ({ left, resultsList.getBottom() + 10, juce::jmax (0, right - left), 25 });
}

//==============================================================================
namespace
{
// The browser's own properties in the order saveState writes them; the block headers start
// expanded.
juce::ValueTree writeBrowserState (const juce::String& name, int leftPane, int rightPane,
                                   const std::array<bool, 5>& expanded)
{
    juce::ValueTree tree (SharedIdentifiers::contentBrowserType());
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("leftPane", leftPane, nullptr);
    tree.setProperty ("rightPane", rightPane, nullptr);
    // The flags go by position: sources, filters, tags, author, description. Callers must pass
    // them in this order, and restoreState reads the same keys.
    tree.setProperty ("sourcesExpanded", expanded[0], nullptr);
    tree.setProperty ("filtersExpanded", expanded[1], nullptr);
    tree.setProperty ("tagsExpanded", expanded[2], nullptr);
    tree.setProperty ("authorExpanded", expanded[3], nullptr);
    tree.setProperty ("descExpanded", expanded[4], nullptr);
    return tree;
}
} // namespace

// Builds the state from the given sources without a browser, with the same properties and child
// order as saveState, so restoreState can read either.
juce::ValueTree ContentBrowser::createStartingState (const juce::String& name, const juce::Array<ContentSource*>& sources)
{
    auto tree = writeBrowserState (name, startingPaneWidth, startingPaneWidth, { true, true, true, true, true });
    tree.appendChild (SourcesManager::writeSourcesOf (sources), nullptr);
    tree.appendChild (FiltersEditor::createStartingState(), nullptr);
    return tree;
}

juce::ValueTree ContentBrowser::saveState()
{
    auto tree = writeBrowserState (name, leftPaneWidth, rightPaneWidth,
                                   { contentPanel.sourcesHeader.isExpanded(), contentPanel.filterHeader.isExpanded(),
                                     itemInfo.tagsHeader.isExpanded(), itemInfo.authorHeader.isExpanded(),
                                     itemInfo.descriptionHeader.isExpanded() });

    // Search text and the two switches are written only when set; restoreState reads a missing one
    // as empty or off.
    if (searchInput.getText().isNotEmpty())
        tree.setProperty ("search", searchInput.getText(), nullptr);

    if (pinnedButton.getToggleState())
        tree.setProperty ("pinned", true, nullptr);

    if (favouriteButton.getToggleState())
        tree.setProperty ("favorite", true, nullptr);

    tree.appendChild (sourcesManager.writeSources(), nullptr);
    tree.appendChild (filtersEditor.createState(), nullptr);
    return tree;
}

void ContentBrowser::restoreState (const juce::ValueTree& tree)
{
    // A tree of another type, or one saved under another name, leaves the browser untouched.
    if (! tree.hasType (SharedIdentifiers::contentBrowserType()) || tree.getProperty ("name").toString() != name)
        return;

    searchInput.setText (tree.getProperty ("search").toString(), true);
    // The switches are set silently, because updateResults below searches once with the restored
    // values together.
    pinnedButton.setToggleState ((bool) tree.getProperty ("pinned", false), juce::dontSendNotification);
    favouriteButton.setToggleState ((bool) tree.getProperty ("favorite", false), juce::dontSendNotification);

    const auto sources = tree.getChildWithName (SharedIdentifiers::sourcesManagerType());

    if (sources.isValid())
        sourcesManager.readSources (sources);

    const auto filters = tree.getChildWithName (SharedIdentifiers::filtersEditorType());

    if (filters.isValid())
    {
        filtersEditor.restoreState (filters);
        // The notification is wanted here: it runs the switch's click handler, which updates the
        // header's title and passes the state on to the filter editor.
        contentPanel.filterHeader.activitySwitch.setToggleState (filtersEditor.active, juce::sendNotificationSync);
    }

    updateResults();

    if (tree.hasProperty ("leftPane"))
    {
        // The saved width goes through the same limits as a drag, so a value out of range cannot
        // squeeze out the other panes.
        leftPaneWidth = juce::jlimit (minPaneWidth, maxPaneWidth, (int) tree.getProperty ("leftPane"));
        resized();
    }

    if (tree.hasProperty ("rightPane"))
    {
        rightPaneWidth = juce::jlimit (minPaneWidth, maxPaneWidth, (int) tree.getProperty ("rightPane"));
        resized();
    }

    const std::pair<PaneBlockHeader*, const char*> headers[] = {
        { &contentPanel.sourcesHeader, "sourcesExpanded" }, { &contentPanel.filterHeader, "filtersExpanded" },
        { &itemInfo.tagsHeader, "tagsExpanded" },           { &itemInfo.authorHeader, "authorExpanded" },
        { &itemInfo.descriptionHeader, "descExpanded" },
    };

    for (const auto& [header, key] : headers)
    {
        // A missing key counts as expanded, matching the headers' starting state.
        const bool expanded = tree.getProperty (key, true);

        if (header->arrow.getToggleState() != expanded)
        {
            header->arrow.setToggleState (expanded, juce::dontSendNotification);

            // The arrow was set silently, so the handler is called here. With tagsExpanded saved
            // as false and the arrow open, the arrow closes and onToggle receives false, as after
            // a click.
            if (header->onToggle)
                header->onToggle (expanded);
        }
    }

    resized();
}
