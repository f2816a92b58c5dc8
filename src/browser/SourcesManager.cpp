/*
 * Presents content sources as toggle rows and keeps three things in step: each source's enabled
 * flag, its row's toggle state and the saved browser state. Sources are held by raw pointer and
 * not owned, so addSource hooks callbacks into them and the destructor takes these out again. A
 * release on a row flips the flag and calls an activation callback; a popup click opens a menu
 * whose answer comes back later through menuSource. addSource makes no row, so rebuildRows has to
 * follow it before a new source shows, and readSources works on the sources listed by then.
 */
#include "browser/SourcesManager.h"
#include "parameters/SharedIdentifiers.h"
#include "browser/BrowserIcons.h"
#include "browser/BrowserWidgets.h"
#include "browser/ResultsRefresh.h"

// A null source gives a nameless, switched-off row with the read-only icon, and handleRelease
// ignores clicks on it.
SourcesManager::Item::Item (SourcesManager* m, ContentSource* s) : TextButtonWithIcon (s != nullptr ? s->name : juce::String()),
                                                                  manager (m), source (s)
{
    setButtonText (source != nullptr ? source->name : juce::String());
    const bool readOnly = source == nullptr || source->readOnly;
    setIcon (*BrowserIcons::create (readOnly ? BrowserIcons::Id::factorySource : BrowserIcons::Id::userSource));
    setToggleState (source != nullptr && source->enabled.load(), juce::dontSendNotification);
    iconScale = 0.55f;
    resized();

    // With the backgrounds transparent, the text and icon colours set in updateColours are what
    // shows whether the source is on.
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    setColour (0x0f00a000, juce::Colours::transparentBlack);
    setColour (0x0f00a001, juce::Colours::transparentBlack);
    updateColours();
}

SourcesManager::Item::~Item() = default;

// A row that has no parent yet is judged by its own enabled state alone.
bool SourcesManager::Item::isLive() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

void SourcesManager::Item::updateColours()
{
    // Which sources the results come from must show at a glance, hovered or not: a source
    // that is on is lit in the accent colour, one that is off is dimmed; the pointer only
    // brightens either.
    const auto accent = browserThemeColour (this, *theme, 4);
    const auto dim = browserThemeColour (this, *theme, 1);
    setColour (juce::TextButton::textColourOnId, hovered ? accent.brighter (0.3f) : accent);
    setColour (juce::TextButton::textColourOffId, hovered ? browserThemeColour (this, *theme, 0) : dim.withMultipliedAlpha (0.75f));

    updateIconColours();
    repaint();
}

void SourcesManager::Item::mouseEnter (const juce::MouseEvent& e)
{
    TextButtonWithIcon::mouseEnter (e);

    if (isLive())
    {
        // Set on a live row only, so a pointer entering a disabled row does not brighten it.
        hovered = true;
        updateColours();
    }
}

void SourcesManager::Item::mouseExit (const juce::MouseEvent& e)
{
    TextButtonWithIcon::mouseExit (e);

    if (isLive())
    {
        hovered = false;
        updateColours();
    }
}

void SourcesManager::Item::mouseUp (const juce::MouseEvent& e)
{
    // The button's own click (and toggling) is replaced by the row's handling.
    setState (isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
    handleRelease (e.mods);
}

void SourcesManager::Item::handleRelease (const juce::ModifierKeys& mods)
{
    if (! isLive() || source == nullptr)
        return;

    if (mods.isPopupMenu())
    {
        manager->showSourceMenu (*this);
        return;
    }

    // A release that names no button counts as a left click, while one that names only the middle
    // button is ignored.
    if (! mods.isLeftButtonDown() && mods.isAnyMouseButtonDown())
        return;

    // The source's own flag decides and the toggle state mirrors it. Both are updated before a
    // callback runs, so the callback already sees the new selection.
    const bool on = ! source->enabled.load();
    source->enabled.store (on);
    setToggleState (on, juce::dontSendNotification);

    if (on)
    {
        if (manager->onSourceActivated)
            manager->onSourceActivated();
    }
    else if (manager->onSourceDeactivated)
    {
        manager->onSourceDeactivated();
    }
}

void SourcesManager::Item::lookAndFeelChanged()
{
    TextButtonWithIcon::lookAndFeelChanged();
    // The text colours are stored on the row, so a change of look needs them worked out and set
    // again.
    updateColours();
}

//==============================================================================
SourcesManager::SourcesManager (ContentBrowser* owner) : browser (owner)
{
    // The last step of a source's change report: onRefreshed triggers the notification, which ends
    // here. onSourcesChanged is looked up at that moment, so it may be assigned after
    // construction.
    changeNotification.callback = [this]
    {
        if (onSourcesChanged)
            onSourcesChanged();
    };
}

SourcesManager::~SourcesManager()
{
    // Stopped before anything else goes, because its callback captures this.
    changeNotification.stop();

    // The sources outlive the browser: they must not report to it any more.
    for (auto* s : sources)
    {
        s->onRefreshed = nullptr;
        s->onSaveFailed = nullptr;
    }
}

// Returns false for null or a source already listed, so a source has its callbacks hooked once and
// is refreshed once on being added.
bool SourcesManager::addSource (ContentSource* source)
{
    if (source == nullptr || sources.contains (source))
        return false;

    sources.add (source);
    // The callback is set after this call, so a report made during the first refresh is not
    // forwarded by this manager.
    source->refresh (false);
    source->onRefreshed = [this] { changeNotification.triggerAsyncUpdate(); };

    // A deferred save may run on a content operation's thread: the user is told on the
    // message thread.
    source->onSaveFailed = [safe = juce::Component::SafePointer<SourcesManager> (this)] (const juce::String& message)
    {
        // The safe pointer is tested inside the posted call, since the component may be deleted
        // between posting and running.
        juce::MessageManager::callAsync ([safe, message]
        {
            if (safe != nullptr && safe->onSaveFailed)
                safe->onSaveFailed (message);
        });
    };

    // The first writable source becomes the target and later ones do not displace it.
    if (! source->readOnly && target == nullptr)
        target = source;

    return true;
}

bool SourcesManager::forgetSource (ContentSource* source)
{
    const int index = sources.indexOf (source);

    if (index < 0)
        return false;

    // Compared by address only: the object may already be gone.
    sources.remove (index);

    // A menu may still be open for this source; with menuSource cleared, its result does nothing.
    if (menuSource == source)
        menuSource = nullptr;

    // No replacement is picked from the remaining sources: target stays null until addSource is
    // given another writable one.
    if (target == source)
        target = nullptr;

    // Runs backwards so that a removal does not shift rows still to be checked. The remaining rows
    // keep their positions until layoutRows is called.
    for (int i = rows.size(); --i >= 0;)
        if (rows[i]->source == source)
            rows.remove (i);

    return true;
}

void SourcesManager::rebuildRows()
{
    // Deletes the old items, so no pointer or reference to a row may be kept across this call.
    rows.clear();

    for (auto* s : sources)
    {
        auto* row = rows.add (new Item (this, s));
        addAndMakeVisible (row);
    }

    layoutRows();
}

// Rows are stacked 20 pixels apart: three rows sit at y 0, 20 and 40 and give a height of 60. The
// width field has to be set beforehand, as it starts at 0.
void SourcesManager::layoutRows()
{
    int y = 0;

    for (auto* row : rows)
    {
        row->setSizeToFit();
        row->setTopLeftPosition (5, y);
        y += rowHeight;
    }

    setSize (width, rows.size() * rowHeight);
}

juce::StringArray SourcesManager::collectTags() const
{
    return ResultsRefresh::collectTags (sources);
}

juce::ValueTree SourcesManager::writeSources() const
{
    return writeSourcesOf (sources);
}

juce::ValueTree SourcesManager::writeSourcesOf (const juce::Array<ContentSource*>& list)
{
    juce::ValueTree tree (SharedIdentifiers::sourcesManagerType());
    juce::StringArray active;

    for (auto* s : list)
        if (s->enabled.load())
            active.add (s->name);

    // With no source on, this writes an empty string, which readSources takes as all off; a
    // missing property means all on.
    tree.setProperty ("activeSources", active.joinIntoString (";"), nullptr);

    juce::ValueTree pinned ("Sources");

    for (auto* s : list)
        pinned.appendChild (s->createPinnedStateTree(), nullptr);

    tree.appendChild (pinned, nullptr);
    return tree;
}

// A tree of another type changes nothing. No activation callback is called here, so the caller has
// to update the results itself.
void SourcesManager::readSources (const juce::ValueTree& tree)
{
    if (! tree.hasType (SharedIdentifiers::sourcesManagerType()))
        return;

    // A state written before the property existed knew nothing of switched-off sources.
    if (tree.hasProperty ("activeSources"))
    {
        juce::StringArray names;
        names.addTokens (tree.getProperty ("activeSources").toString(), ";", "");
        names.removeEmptyStrings (false);

        // Names must match exactly, case included. A listed source that the state does not name is
        // switched off.
        for (auto* s : sources)
            s->enabled.store (names.contains (s->name));
    }
    else
    {
        for (auto* s : sources)
            s->enabled.store (true);
    }

    for (auto* row : rows)
        if (row->source != nullptr)
            row->setToggleState (row->source->enabled.load(), juce::dontSendNotification);

    const auto list = tree.getChildWithName ("Sources");

    for (const auto& child : list)
    {
        if (! child.hasType (SharedIdentifiers::contentSourceType()))
            continue;

        const auto sourceName = child.getProperty ("name").toString();

        // Entries are matched by name: the first source with that name takes the state, and an
        // entry for an unlisted source is skipped.
        for (auto* s : sources)
        {
            if (s->name == sourceName)
            {
                s->restorePinnedState (child);
                break;
            }
        }
    }
}

// The item ids 1, 2 and 3 are the cases sourceMenuResult switches on, so both must change
// together. A null source gives an empty menu.
juce::PopupMenu SourcesManager::createSourceMenu (ContentSource* source) const
{
    juce::PopupMenu menu;

    if (source == nullptr)
        return menu;

    menu.addItem (1, "Reload");

    if (source->isRemovable())
        menu.addItem (2, "Remove");

    if (source == target && isDeveloperMode != nullptr && isDeveloperMode())
        menu.addItem (3, "Rewrite");

    return menu;
}

void SourcesManager::showSourceMenu (Item& row)
{
    // The source is remembered rather than the row, because rows may be rebuilt while the menu is
    // open.
    menuSource = row.source;
    juce::Component::SafePointer<SourcesManager> self (this);

    auto menu = createSourceMenu (menuSource);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&row),
                                                 [self] (int result)
                                                 {
                                                     if (self != nullptr)
                                                         self->sourceMenuResult (result);
                                                 });
}

void SourcesManager::sourceMenuResult (int result)
{
    auto* source = menuSource;

    // The source may have left the list while the menu was open, so it is looked up by address
    // before it is used. A dismissed menu gives 0, which falls to the default case.
    if (source != nullptr && sources.contains (source))
    {
        switch (result)
        {
            case 1: source->refresh (true); break;
            case 2: if (onRemoveRequested) onRemoveRequested (source); break;
            case 3: if (onRewriteRequested) onRewriteRequested (source); break;
            default: break;
        }
    }

    for (auto* row : rows)
        row->repaint();
}
