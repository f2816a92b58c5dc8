#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/BrowserWidgets.h"
#include "browser/FiltersEditor.h"
#include "browser/ItemInfo.h"
#include "browser/ResultsList.h"
#include "browser/SourcesManager.h"
#include "browser/TagFilter.h"
#include "sequencer/AsyncNotification.h"
#include "editor/AlertWindow.h"
#include "editor/BasePluginEditor.h"
#include "editor/ControlInteraction.h"
#include "editor/InputTextWindow.h"
#include "editor/ProgressAlert.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/SmallComponents.h"
#include "widgets/WindowComponent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BasePlugin;

// The window in which the user finds, loads, saves and manages the items of one preset type:
// sources and tag filters on the left, the results in the middle, the item information on the
// right, the search field, the two filter toggles, Cancel and OK below.
//
// Message thread only, except the import, delete and rewrite work, which runs on the progress
// window's operation thread.
class ContentBrowser : public WindowComponent,
                       public K48::AlertWindow::Caller,
                       public EditorContentBrowser,
                       public PresetBarBrowser
{
public:
    // The left pane: the "Sources" block and the "Filter" block in a scrolled column.
    class ContentPanel : public juce::Component
    {
    public:
        class Container : public juce::Component
        {
        public:
            explicit Container (ContentPanel& owner) : panel (&owner) {}
            void childBoundsChanged (juce::Component*) override { panel->resized(); }

            ContentPanel* panel;
        };

        ContentPanel (SourcesManager& sources, FiltersEditor& filters);
        ~ContentPanel() override;

        void resized() override;

        Container container { *this };
        juce::Viewport viewport;
        SourcesManager* sourcesManager;
        FiltersEditor* filtersEditor;
        PaneBlockHeader sourcesHeader { "Sources" };
        HorizontalLine separator;
        ActivityHeader filterHeader { "Filter" };

    private:
        bool laying = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentPanel)
    };

    // A vertical drag handle between two panes.
    class Resizer : public juce::Component
    {
    public:
        Resizer (ContentBrowser& owner, int& paneWidth);
        ~Resizer() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void resized() override;

        // What a drag by delta pixels from its start does.
        void dragBy (int delta);

        ContentBrowser* browser;
        int* width;
        int startWidth = 0;
        juce::DrawableButton grip { {}, juce::DrawableButton::ImageFitted };
        juce::SharedResourcePointer<GlobalGuiTheme> theme;
        std::function<void (int startWidth, int delta)> onDrag;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Resizer)
    };

    // Tab moves between the results list and the search field only; an edited author or
    // description keeps the focus.
    class FocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit FocusTraverser (ContentBrowser& owner) : browser (&owner) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override { return getNextComponent (current); }

        ContentBrowser* browser;
    };

    // The deferred tag-design update: several posts before it runs apply the last design once.
    class AsyncUpdateFilterDesign : public AsyncNotification
    {
    public:
        TagFilter pendingDesign;
    };

    ContentBrowser (BasePluginEditor& editor, int presetType, const juce::String& subject,
                    const juce::String& item, const juce::String& items);
    ~ContentBrowser() override;

    //==============================================================================
    // Hooks of the kinds of browser.
    virtual juce::Component* createExtraInfoComponent (const ContentItem& item);
    virtual bool removeSource (ContentSource* source);
    virtual bool importFiles (const juce::StringArray& paths);
    virtual void importLegacyBank (const juce::File& file);
    // After the browser was shown (prepareOpened), and in a Cancel's preset work before onCancel
    // when the Cancel takes a load of the browser's own back.
    virtual void browserOpened() {}
    virtual void browserCancelled() {}
    // In the preset work, where a Cancel now goes back to (markCancelPoint): a kind keeps what
    // of the instance it puts back itself.
    virtual void cancelPointMarked() {}
    // In the preset work of each load the open browser makes itself (makeOwnLoad): just before it
    // applies (the point a Cancel goes back to marked again when something came from elsewhere)
    // and just after (loaded or not). A kind keeps there what its Cancel puts back of the load.
    virtual void ownLoadBeginning() {}
    virtual void ownLoadEnded (bool /*loaded*/) {}

    //==============================================================================
    void setName (const juce::String& newName) override;
    void close (bool keep) override;
    void showSaveDialog (const juce::String& proposedName) override;
    juce::ValueTree saveState() override;
    void restoreState (const juce::ValueTree& tree) override;
    // What a browser of that name saves when just built with these sources, without building
    // one: the instance state holds the same whether a browser has been built or not.
    static juce::ValueTree createStartingState (const juce::String& name, const juce::Array<ContentSource*>& sources);
    void closeKeepingPreset() override { close (true); }

    void updateResults();
    void search();
    void publishDesign (const FilterComp& panel);
    void applyPendingDesign();
    bool isInterestedInFiles (const juce::StringArray& paths) const;
    void deleteSelection();
    void rewriteSource (ContentSource* source);

    // Whether a dropped path can be taken at all: a regular file within the size cap, outside
    // the instance's temporary folder.
    bool isAcceptableDrop (const juce::File& file) const;
    // The ";"-separated extensions the import takes for the target source, extra ones first.
    juce::String getImportExtensions() const;
    // Extension test that never lets a name without an extension through an empty entry.
    static bool hasOneOfExtensions (const juce::File& file, const juce::String& extensions);
    // The save dialog's proposal: without a leading preset "*" and a trailing pattern "*".
    static juce::String makeSaveProposal (const juce::String& name);
    static constexpr juce::int64 maxDropFileSize = 64 * 1024 * 1024;

    // The results list's current item as a held record (re-resolved on use).
    void rememberReturnItem();

    // The preset the engine now holds for this browser's type becomes the selection, without
    // being loaded again (after a scene or kit load brought it in): the item of the location
    // it was loaded from, else of its name, among the results and then all the sources'
    // items. With no such item the selection is emptied, so the pane shows nothing of an
    // earlier preset. A current item that already is that preset keeps the selection as it is;
    // nothing changes while the selection's tags, author or description are being edited, and
    // the selection follows what is loaded then when the edit ends.
    void showLoadedPreset();
    // After a load of the browser's type (its owner calls it as the content change is
    // delivered): the selection follows what is loaded (showLoadedPreset), unless it was
    // emptied for that very load (Init, see keepClearedFor).
    void followLoadedItem();
    // The selection was emptied after the load of this generation (Init): following that load
    // leaves it empty.
    void keepClearedFor (std::uint64_t generation) { clearedForGeneration = generation; }
    // What a Cancel takes back: what came since the point it goes back to, the browser's own
    // loads (and the edits made among them), and only while nothing else has loaded since the
    // last of them (a scene, a host's restore, a step, a save's adoption): then it keeps all.
    // Asked of the instance's load generations of watchedTypes, never of values.
    // What is loaded now is where a Cancel goes back to (the owner has just taken its backup).
    // Takes the preset work; the owner calls it within the hold in which it takes its backup.
    void markCancelPoint();
    // Whether any watched type was loaded since the point marked last or the browser's own last
    // load. Asked within the preset work, as what follows from it.
    bool isLoadedSinceCancelPoint() const;
    // Applies a load the open browser makes itself (a click, a key, a step, the bar's Init and
    // Reload; apply is what was read, with no lock held), in one piece of preset work with what
    // a Cancel knows of it: before it, after a load from elsewhere, the owner takes its backup
    // again (onBeforeOwnLoad) and the point is marked there; after it, the load is one a Cancel
    // takes back. A host's restore comes wholly before or after, never counted as the browser's.
    // A hidden browser (its list moved by the preset bar) makes no load of an open one.
    bool makeOwnLoad (const std::function<bool()>& apply);

    // A move to a neighbour, the preset bar's or the results list's keys: the instance steps
    // from what is loaded (BasePlugin::stepThrough) through the results; the list then shows
    // what is loaded, without loading it again. False when nothing was loaded.
    bool moveToNeighbour (int step, bool clampAtEnds);

    //==============================================================================
    // PresetBarBrowser
    juce::Component& getBrowserComponent() override { return *this; }
    int getNumEntries() override { return resultsList.results.size(); }
    int getCurrentPosition() override;
    int getRangeEndPosition() override;
    bool selectEntry (int position) override;
    bool stepEntry (int step) override;
    void clearSelection() override;
    bool isOpen() override { return isShowing(); }
    void prepareOpened() override;
    void setModalKeys (bool on) override { modalKeys = on; }

    // The editor base's own preset browser (preset type 0): a Cancel puts back the scene from
    // before it opened, a content change is told to the host.
    static std::unique_ptr<juce::Component> createEditorBrowser (BasePluginEditor& editor);

    //==============================================================================
    void lookAndFeelChanged() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;

    //==============================================================================
    std::function<void (ContentBrowser&)> onOpen;
    std::function<void (ContentBrowser&, bool keep)> onClose;
    // What a Cancel puts back in the instance (the backup of what was there, the place, the
    // marks), run with browserCancelled in the piece of preset work that found nothing loaded
    // from elsewhere (isLoadedSinceCancelPoint), before the browser hides: nothing in it may read
    // a file or wait for another thread.
    std::function<void (ContentBrowser&)> onCancel;
    // Just before the open browser loads an item of its own when something else was loaded since
    // the point a Cancel goes back to: the owner takes its backup again. Within the preset work,
    // on the message thread.
    std::function<void (ContentBrowser&)> onBeforeOwnLoad;
    // Within the preset work of a load of the open browser's own: just before it applies (after
    // onBeforeOwnLoad, when that came) with applied false, and just after it loaded with true.
    std::function<void (ContentBrowser&, bool applied)> onOwnLoad;
    std::function<void (ContentBrowser&)> onContentChanged;
    std::function<void (ContentBrowser&)> onBulkLoadBegin;
    std::function<void (ContentBrowser&)> onBulkLoadEnd;

    BasePlugin* plugin;
    BasePluginEditor* editor;
    int presetType;
    juce::String name;
    juce::File userFolder;
    juce::File settingsFolder;
    TagFilter factoryDesign;
    ContentBrowserLAF browserLookAndFeel;
    DialogButtonLF buttonLookAndFeel;
    ItemInfo itemInfo { this };
    ResultsList resultsList { this, &itemInfo, itemInfo.selection };
    SourcesManager sourcesManager { this };
    FiltersEditor filtersEditor;
    ContentPanel contentPanel { sourcesManager, filtersEditor };
    SearchInput searchInput { "Find preset..." };
    IconButton pinnedButton;
    IconButton favouriteButton;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    static constexpr int startingPaneWidth = 200;
    int leftPaneWidth = startingPaneWidth;
    int rightPaneWidth = startingPaneWidth;
    Resizer leftResizer { *this, leftPaneWidth };
    Resizer rightResizer { *this, rightPaneWidth };
    // Held as a record and found again by source and name when used.
    ContentItem::Ptr returnItem;
    // The load whose following leaves the selection empty (Init's); none at first.
    std::uint64_t clearedForGeneration = ~std::uint64_t (0);
    // The types whose loads a Cancel keeps: the browser's own at first; the owner adds those a
    // load of it brings along (a kit's instruments and bus).
    juce::Array<int> watchedTypes;
    // Their load generations at the point a Cancel goes back to, or after the browser's own last
    // load since.
    std::vector<std::uint64_t> loadGenerationsSeen;
    // A load came while an edit in the item pane held the selection (see showLoadedPreset).
    bool showLoadedAfterEdit = false;
    bool modalKeys = false;
    std::unique_ptr<K48::InputTextWindow> saveDialog;
    std::unique_ptr<K48::AlertWindow> overwriteAlert;
    std::unique_ptr<K48::AlertWindow> messageAlert;
    juce::String pendingSaveName;
    juce::String selectAfterRefresh;
    juce::StringArray importedNames;
    std::atomic<int> importedCount { 0 };
    juce::String subjectText, itemText, itemsText;
    AsyncUpdateFilterDesign designUpdate;
    bool allowDrag = true;
    bool allowExternalDrop = true;
    juce::String extraImportExtensions;
    juce::StringArray pendingImportFiles;
    ContentSource* rewriteTarget = nullptr;
    // Items the last rewrite left as they were because another save replaced their files after
    // it read them (written by its worker thread, read by its completion).
    std::atomic<int> rewriteLeftChanged { 0 };
    // The held loads of watchedTypes as the open browser's rewrite began with nothing loaded from
    // elsewhere since the point a Cancel goes back to; empty otherwise. Each item of the rewrite
    // loads and puts back what was there: when the instance holds the same loads at its end, the
    // rewrite was no load, and a Cancel still takes back the browser's own.
    std::vector<std::uint64_t> heldLoadsAtRewrite;
    std::unique_ptr<K48::ProgressAlert> progressAlert;

    static constexpr int minPaneWidth = 150;
    static constexpr int maxPaneWidth = 300;

protected:
    // Lists a source the browser does not own the object of (a kind's own sources); the rows
    // are rebuilt and the change reported.
    void registerSource (ContentSource* source);

    ContentSource* getTarget() const noexcept { return sourcesManager.target; }

private:
    void sourcesChanged();
    void editModeChanged();
    void tagNameChanged (FilterComp& panel, const juce::String& oldTag, const juce::String& newTag);
    void tagMoved (FilterComp& panel, const juce::String& tag, const juce::String& group);
    void tagAdded (FilterComp& panel, const juce::String& text);
    void installPanelCallbacks (FilterComp& panel, bool isItemPanel);
    void showFilterMenu();
    void startImport();
    void importWork (std::atomic<float>& progress);
    void importCompleted();
    void rewriteWork (std::atomic<float>& progress);
    void rewriteCompleted();
    // The save dialog again with what was typed and why it was not saved.
    void showSaveDialogAgain (const juce::String& typed, const juce::String& why);
    juce::String describeSaveFailure (const juce::String& whyNot) const;
    ContentItem::Ptr findReturnItem() const;
    // Within the preset work: the watched types' load generations now are the ones seen.
    void seeLoadGenerations();
    // Within the preset work, around a load of the browser's own (see makeOwnLoad).
    void beginOwnLoad();
    void endOwnLoad (bool loaded);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentBrowser)
};
