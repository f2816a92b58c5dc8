#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/BrowserSelection.h"
#include "editor/AlertWindow.h"
#include "editor/InputTextWindow.h"
#include "widgets/GlobalGuiTheme.h"

#include <atomic>
#include <functional>
#include <memory>

class ContentBrowser;
class ItemInfo;

// The middle pane of a browser: the search results in columns of 20-pixel rows (filled top to
// bottom, then the next column), selection with mouse and keyboard, pin and favourite marks,
// rename, delete, drag out and drop in.
//
// Items are held as the sources' shared records. After any change of a source's list the
// browser passes new results through setResults, which finds the held items again by source
// and name; no record is read through a pointer taken before the change.
class ResultsList : public juce::Component,
                    public K48::AlertWindow::Caller,
                    public juce::FileDragAndDropTarget,
                    public juce::DragAndDropContainer
{
public:
    using ItemPtr = ContentItem::Ptr;

    // The component in the viewport that holds the rows (the name is spelled so).
    class Containter : public juce::Component
    {
    public:
        explicit Containter (ResultsList& owner);
        void paintOverChildren (juce::Graphics&) override;

        juce::SharedResourcePointer<GlobalGuiTheme> theme;
        ResultsList* list;
    };

    // One row.
    class Item : public juce::Component
    {
    public:
        Item (ItemPtr item, ResultsList* list);
        ~Item() override;

        void update();
        int getNameAreaRight() const;

        // The mouse logic with the modifiers given (mouseDown / mouseUp use it).
        void press (const juce::ModifierKeys& mods, int x);
        void release (const juce::ModifierKeys& mods, int x);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        bool isRowDisabled() const;
        bool keepsMarks() const;
        void clickPin();
        void clickFavourite();

        ItemPtr item;
        juce::String name;
        ResultsList* list;
        bool selected = false;
        bool dragging = false;
        bool handledOnMouseDown = false;
        bool mouseOver = false;
        juce::DrawableButton pinButton { {}, juce::DrawableButton::ImageFitted };
        juce::DrawableButton favouriteButton { {}, juce::DrawableButton::ImageFitted };

    private:
        void setButtonImages();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
    };

    // The selection record is the item information pane's; its delete button is attached
    // with attachDeleteButton.
    ResultsList (ContentBrowser* browser, ItemInfo* itemInfo, BrowserSelection& selection);
    ~ResultsList() override;

    std::function<void()> onSelectionChanged;
    std::function<void()> onDoubleClick;
    // Set by the browser: called as a click on a row or a key begins, before the list acts on
    // it, with the time it was made (juce::Time::getMillisecondCounterHiRes's clock): the presses
    // made before it act first. It may change the selection and the rows.
    std::function<void (double madeAtMs)> onBeforeUserAction;
    std::function<void (ContentItem*, const juce::String& oldName)> onNameChanged;
    std::function<void()> onDeleteConfirmed;
    // Set by the browser: a move to a neighbour with the arrow keys (without Shift) is the
    // instance's step from what is loaded (see BasePlugin::stepThrough), delta places on, to the
    // end when clampAtEnds, else nothing past it; true when it loaded an item. Unset: the list
    // selects the neighbour of its own selection.
    std::function<bool (int delta, bool clampAtEnds)> onStep;

    // The browser's answers (unset: dragging and dropping outside allowed, no file wanted,
    // the system's temporary folder for exports).
    std::function<bool()> isDragAllowed;
    std::function<bool()> isDropOutsideAllowed;
    std::function<bool (const juce::StringArray&)> isInterestedInFiles;
    std::function<void (const juce::StringArray&)> onFilesDropped;
    std::function<juce::File()> getExportFolder;

    std::atomic<int> importBusy { 0 };
    juce::SharedResourcePointer<GlobalGuiTheme> theme;
    ContentBrowser* browser;
    ItemInfo* itemInfo;
    // Tells the list when the visible columns change.
    class ResultsViewport : public juce::Viewport
    {
    public:
        explicit ResultsViewport (ResultsList& owner) : list (owner) {}
        void visibleAreaChanged (const juce::Rectangle<int>&) override { list.updateVisibleRows(); }

    private:
        ResultsList& list;
    };

    ResultsViewport viewport { *this };
    Containter container { *this };
    // Row components exist for the columns in view (and one column either side), so tens of
    // thousands of results cost no more than a screenful: rows[i] shows shown[firstRowIndex + i].
    juce::OwnedArray<Item> rows;
    int firstRowIndex = 0;
    // What the list shows: results, or the selection's copies while selectedOnly.
    juce::Array<ItemPtr> shown;
    bool selectedOnly = false;
    juce::Array<ItemPtr> results;
    juce::Array<ItemPtr> selected;
    BrowserSelection* selection;
    ItemPtr current;
    ItemPtr rangeEnd;
    ItemPtr anchor;
    int pendingIndex = -1;
    Item* contextRow = nullptr;
    std::unique_ptr<K48::AlertWindow> deleteAlert;
    std::unique_ptr<K48::InputTextWindow> renameWindow;
    ItemPtr renameTarget;
    int rowsPerColumn = 0;
    bool suppressScroll = false;
    // The visible width shared by the columns shown (layoutRows), at least the least width.
    static constexpr int minimumColumnWidth = 200;
    int columnWidth = minimumColumnWidth;
    juce::Point<int> dragImageOffset;

    static constexpr int rowHeight = 20;

    void setResults (const juce::Array<ItemPtr>& newResults);
    bool selectItem (const ItemPtr& item, bool exclusive);
    // Makes item the one selection without loading it (the engine holds it already): its row
    // is highlighted and scrolled to and the information pane shows it; null empties the
    // selection. The selection callback is not called. Nothing changes while the selection
    // alone is shown (its items are being edited).
    void showWithoutLoading (const ItemPtr& item);
    bool selectRange (const ItemPtr& item);
    void selectItems (const juce::Array<ItemPtr>& items);
    void selectAll();
    void clearSelection();
    bool moveSelection (bool extend, int delta, bool noClamp);
    void setSelectedOnly (bool on);
    void scrollToSelection();
    void rebuildRows (const juce::Array<ItemPtr>& items);
    void refreshHighlight();
    void layoutRows();
    // Creates and removes row components to cover the columns in view.
    void updateVisibleRows();
    // The row showing this item, or null (not shown, or not in view).
    Item* findRow (const ContentItem* item) const;
    // Bounds of the k-th shown item inside the container.
    juce::Rectangle<int> getRowBounds (int k) const;
    // Publishes the selection: record, highlight, onSelectionChanged.
    void publish();

    // Actions.
    void showContextMenu (Item* row);
    juce::PopupMenu createContextMenu (Item* row) const;
    void contextMenuResult (int result);
    void confirmDelete();
    void renameItem (const ItemPtr& item);
    void deleteSelectedItems();
    bool startDragOfSelection();
    // The drag image of the selection (empty when nothing is selected).
    juce::Image createDragImage (float scale) const;
    void attachDeleteButton (juce::Button& deleteButton);
    void deleteButtonClicked();

    // Whether any selected item's source is read-only.
    bool selectionHasReadOnly() const;
    // Whether something is selected and every selected item's source keeps pins and favourites.
    bool selectionKeepsMarks() const;

    int indexOfResult (const ContentItem* item) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override { resized(); }
    void alertWindowResult (K48::AlertWindow* alert, int resultId) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                               juce::StringArray& files, bool& canMoveFiles) override;

private:
    // The item of results with this source and name, or null.
    ItemPtr findInResults (const ContentSource* source, const juce::String& name) const;
    ItemPtr reresolve (const ItemPtr& held) const;
    void leaveSelectedOnly();
    void sortItems (juce::Array<ItemPtr>& items) const;

    juce::Component::SafePointer<juce::Button> deleteButtonHolder;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsList)
};
