#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/BrowserSelection.h"
#include "browser/BrowserWidgets.h"
#include "browser/FilterComp.h"
#include "browser/TagFilter.h"
#include "widgets/SmallComponents.h"

#include <functional>
#include <memory>

class ContentBrowser;

// The right pane of a browser: the current item's name, how many more are selected, their tags
// by group, author and description, an optional "Extra" block of the browser's own, and editing
// of tags, author and description of every selected item at once. It owns the selection record.
class ItemInfo : public juce::Component
{
public:
    // A block title with edit, OK and cancel buttons.
    class Header : public PaneBlockHeader
    {
    public:
        // The confirm button: the accent colours of the theme.
        class ButtonOK : public IconButton
        {
        public:
            ButtonOK();
            void lookAndFeelChanged() override;

        private:
            void applyOkColours();
        };

        Header (const juce::String& titleText, bool editable);
        ~Header() override;

        std::function<void()> onEdit;
        std::function<void()> onCancel;
        std::function<void()> onOK;
        juce::SharedResourcePointer<GlobalGuiTheme> theme;
        ButtonOK okButton;
        IconButton cancelButton;
        IconButton editButton;

        virtual void setEditMode (bool editing);

        // What the three buttons do when clicked.
        void clickEdit();
        void clickOK();
        void clickCancel();
        bool isEditing() const { return okButton.isVisible(); }

        void resized() override;

    private:
        bool editable;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
    };

    explicit ItemInfo (ContentBrowser* owner);
    ~ItemInfo() override;

    std::function<void()> onModeChanged;
    // Called with what to tell the user when an edit could not be written to some item.
    std::function<void (const juce::String&)> onSaveFailed;
    // Called with what to tell the user when chosen tags were refused (see refuseChosenTags).
    std::function<void (const juce::String&)> onTagsRefused;
    ContentBrowser* browser;
    BrowserSelection selection;
    juce::Array<juce::StringArray> itemTags;
    bool anyReadOnly = false;
    bool allTaggable = true;
    TagFilter tagFilter;
    TagFilter factoryFilter;
    juce::StringArray commonTags;
    juce::StringArray partialTags;
    juce::StringArray lockedTags;
    int mode = 0;
    MultiLineText nameLabel { {} };
    juce::Label moreLabel;
    HorizontalLine line;
    IconButton deleteButton;
    FilterComp tagsEditor;
    TextEditorEx authorEditor;
    juce::String savedAuthor;
    TextEditorEx descriptionEditor;
    juce::String savedDescription;
    Header extraHeader { "Extra", false };
    Header tagsHeader { "Tags", true };
    Header authorHeader { "Author", true };
    Header descriptionHeader { "Description", true };
    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<juce::Component> extraComponent;
    // The item the extra pane was made for: made again only for another item (a host's restore
    // that selects the same item again reads no file).
    const ContentSource* extraSource = nullptr;
    juce::String extraName, extraLocation;
    bool extraMade = false;
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    static constexpr int maxAuthorLength = 64;
    static constexpr int maxDescriptionLength = 1024;

    void update();
    // The items' files may have changed (a save, a rescan): the next update makes the extra pane
    // again even for the same item.
    void forgetExtra() noexcept { extraMade = false; }
    void setTagFilter (const TagFilter& filter);
    void loadTagState();
    void updateTagView();
    void applyMode();
    void commitTags();
    // Why the tag editor may not choose these tags as well (adding), or give a tag this name (not
    // adding), or empty when it may: no tag longer than TagLimits::maxTagLength, and no item grown
    // past TagLimits::maxTagsPerItem tags (an item whose file already holds more keeps them all and
    // is never grown past what it held).
    juce::String refuseChosenTags (const juce::StringArray& chosen, bool adding = true) const;
    void commitAuthor();
    void commitDescription();
    void showTagsMenu();
    void scrollBlockIntoView (juce::Component& header, juce::Component& editor);
    void leaveMode();
    void reportFailedWrites (int failed, const juce::String& what);

    void resized() override;
    void lookAndFeelChanged() override;

private:
    // What committing the tag editor's state does: every selected item keeps its tags that are
    // still chosen or partly chosen, then gains the chosen ones it lacks.
    struct TagEdit
    {
        DistinctStrings keep;
        juce::StringArray added;
    };

    TagEdit currentTagEdit (const juce::StringArray& alsoChosen) const;
    const juce::StringArray& tagsBeforeEdit (int index) const;
    juce::StringArray tagsAfterEdit (int index, const TagEdit& edit) const;

    void enterMode (int newMode);
    bool hasCurrent() const { return selection.current.source != nullptr; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemInfo)
};
