#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "sequencer/AsyncNotification.h"
#include "content/ContentSource.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/TextButtonWithIcon.h"

#include <functional>

class ContentBrowser;

// The "Sources" block of a browser: one row per content source; a click switches a source on
// or off, a right click offers Reload, Remove and Rewrite. It also fixes the target source
// (where saves and imports go), forwards the sources' change reports and keeps which sources
// are on and their pinned items in the browser state.
class SourcesManager : public juce::Component
{
public:
    // One row: the source's name with its icon.
    class Item : public TextButtonWithIcon
    {
    public:
        Item (SourcesManager* manager, ContentSource* source);
        ~Item() override;

        void updateColours();
        // What a mouse release does (the button's own click handling is not used).
        void handleRelease (const juce::ModifierKeys& mods);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;

        SourcesManager* manager;
        ContentSource* source;
        juce::SharedResourcePointer<GlobalGuiTheme> theme;

    private:
        bool isLive() const;
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
    };

    explicit SourcesManager (ContentBrowser* owner);
    ~SourcesManager() override;

    std::function<void()> onSourcesAdded;
    std::function<void()> onSourceRemoved;
    std::function<void()> onSourceActivated;
    std::function<void()> onSourceDeactivated;
    std::function<void()> onSourcesChanged;
    std::function<void (ContentSource*)> onRemoveRequested;
    std::function<void (ContentSource*)> onRewriteRequested;
    // What to tell the user when a source's tag or favourites file could not be saved.
    std::function<void (const juce::String&)> onSaveFailed;
    // Whether the hidden developer mode is on (Rewrite is offered only then).
    std::function<bool()> isDeveloperMode;

    ContentBrowser* browser;
    int width = 0;
    juce::Array<ContentSource*> sources;
    juce::OwnedArray<Item> rows;
    ContentSource* target = nullptr;
    ContentSource* menuSource = nullptr;
    AsyncNotification changeNotification;

    bool addSource (ContentSource* source);
    // Takes a source off the list without using it (it may be about to go); false when not listed.
    bool forgetSource (ContentSource* source);
    void rebuildRows();
    void layoutRows();
    juce::StringArray collectTags() const;
    juce::ValueTree writeSources() const;
    // The same tree for a list of sources (a browser not built yet writes its sources' tree).
    static juce::ValueTree writeSourcesOf (const juce::Array<ContentSource*>& list);
    void readSources (const juce::ValueTree& tree);
    void showSourceMenu (Item& row);
    juce::PopupMenu createSourceMenu (ContentSource* source) const;
    void sourceMenuResult (int result);

    void enablementChanged() override { repaint(); }

    static constexpr int rowHeight = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcesManager)
};
