#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "content/ContentItem.h"

class PatternImporter;

// Lies over the twelve pattern-select buttons of the shown bank (4 columns by 3 rows). Pattern
// files, or patterns dragged from the pattern browser's results list, dropped on it fill
// consecutive slots from the one under the pointer; the cells about to be filled are lit
// while the drag is over it.
//
// Drags find a target through the component under the pointer and its parents, so the
// buttons are best made its children: they keep their clicks, and drags over them or the
// gaps between them reach it. Laid over the buttons instead, it takes the pointer only while
// a mouse button is held (a drag passing over), so clicks and hover still reach the buttons.
// Message thread only.
class PatternSelectorDrag : public juce::Component,
                            public juce::FileDragAndDropTarget,
                            public juce::DragAndDropTarget
{
public:
    static constexpr int numColumns = 4;
    static constexpr int numRows = 3;

    explicit PatternSelectorDrag (PatternImporter& importer);
    ~PatternSelectorDrag() override;

    // The bank the selector shows, 0 to 3 (A to D).
    std::function<int()> getShownBank;
    // The results list of the pattern browser: the only item drag source taken.
    std::function<juce::Component*()> getPatternResultsList;
    // The items selected in that list, in order.
    std::function<juce::Array<ContentItem::Ptr>()> getSelectedBrowserItems;

    // The cell under a point (column, row), or (-1, -1) outside.
    juce::Point<int> cellAt (int x, int y) const;
    // The first absolute pattern index a drop on that point fills, or -1.
    int patternIndexAt (int x, int y) const;

    int getHighlightCount() const noexcept { return highlightCount; }
    int getHighlightColumn() const noexcept { return highlightColumn; }
    int getHighlightRow() const noexcept { return highlightRow; }
    // The lit cells, in fill order.
    juce::Array<juce::Rectangle<float>> getHighlightRects() const;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

    // Whether a mouse button is held now, in this program or (during a drag from another
    // program) on the system's pointer.
    static bool isPointerHeld();

private:
    void highlight (int count, int x, int y);
    void moveHighlight (int x, int y);
    void clearHighlight();
    int firstIndexFor (int x, int y) const;

    PatternImporter& importer;
    int highlightCount = 0, highlightColumn = 0, highlightRow = 0;
    float cellHeight = 0.0f, cellWidth = 0.0f, highlightOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternSelectorDrag)
};
