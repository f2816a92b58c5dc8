/*
 * Turns a pointer position during a drag into a grid cell, lights the cells a drop would start
 * filling, and on the drop hands the first pattern index to the importer. File drags and browser
 * drags share the same highlight state and the same path from point to index. Enter sets the
 * highlight count, moves change only its start cell, and exit or drop sets the count back to zero.
 * Cell sizes come from resized(), so until the component has a size no point maps to a cell.
 */
#include "drum_editor/PatternSelectorDrag.h"
#include "parameters/SafeFiles.h"

#include "drum_editor/PatternImporter.h"
#include "sequencer/PatternBank.h"

PatternSelectorDrag::PatternSelectorDrag (PatternImporter& i)
    : importer (i)
{
    setInterceptsMouseClicks (false, true);
}

bool PatternSelectorDrag::isPointerHeld()
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

bool PatternSelectorDrag::hitTest (int x, int y)
{
    // With its own clicks turned off in the constructor, the base test succeeds only over a child;
    // the held button adds the gaps and the bare area for drags.
    return juce::Component::hitTest (x, y) || isPointerHeld();
}

PatternSelectorDrag::~PatternSelectorDrag() = default;

void PatternSelectorDrag::resized()
{
    cellHeight = (float) getHeight() / (float) numRows;
    cellWidth = (float) getWidth() / (float) numColumns;
    highlightOffset = -0.025f * cellHeight;
}

juce::Point<int> PatternSelectorDrag::cellAt (int x, int y) const
{
    // Negative points are refused before the casts, which truncate toward zero and would put x =
    // -3 into column 0. The size test also prevents a division by zero.
    if (cellWidth <= 0.0f || cellHeight <= 0.0f || x < 0 || y < 0)
        return { -1, -1 };

    const int column = (int) ((float) x / cellWidth);
    const int row = (int) ((float) y / cellHeight);

    if (column >= numColumns || row >= numRows)
        return { -1, -1 };

    return { column, row };
}

int PatternSelectorDrag::firstIndexFor (int x, int y) const
{
    const auto cell = cellAt (x, y);
    if (cell.x < 0)
        return -1;

    // The selector shows one bank; anything else is no bank.
    const int bank = getShownBank ? getShownBank() : 0;
    if (! juce::isPositiveAndBelow (bank, PatternBank::numPatterns / PatternBank::patternsPerBank))
        return -1;

    // Cells count left to right, then down: with 12 patterns per bank, column 2, row 1 in bank 1
    // gives 2 + 4 + 12 = 18.
    return cell.x + numColumns * cell.y + PatternBank::patternsPerBank * bank;
}

int PatternSelectorDrag::patternIndexAt (int x, int y) const
{
    return firstIndexFor (x, y);
}

//==============================================================================
void PatternSelectorDrag::highlight (int count, int x, int y)
{
    highlightCount = count;
    moveHighlight (x, y);
}

void PatternSelectorDrag::moveHighlight (int x, int y)
{
    const auto cell = cellAt (x, y);

    // Outside the grid the last cell stays lit, but a drop there finds no index and loads nothing.
    if (cell.x >= 0)
    {
        highlightColumn = cell.x;
        highlightRow = cell.y;
    }

    repaint();
}

void PatternSelectorDrag::clearHighlight()
{
    highlightCount = 0;
    repaint();
}

juce::Array<juce::Rectangle<float>> PatternSelectorDrag::getHighlightRects() const
{
    juce::Array<juce::Rectangle<float>> rects;
    int column = highlightColumn, row = highlightRow;

    // Wraps at the row's end and stops below the last row: five items from column 2, row 2 light
    // two cells.
    for (int n = 0; n < highlightCount && row < numRows; ++n)
    {
        // Inset by a fifth of the cell height on all sides: a 50 by 40 cell at the origin gives x
        // 8, y 7 (offset -1), 34 by 24.
        rects.add ({ (float) column * cellWidth + 0.2f * cellHeight,
                     (float) row * cellHeight + highlightOffset + 0.2f * cellHeight,
                     juce::jmax (0.0f, cellWidth - 0.4f * cellHeight),
                     juce::jmax (0.0f, 0.6f * cellHeight) });

        if (++column >= numColumns)
        {
            column = 0;
            ++row;
        }
    }

    return rects;
}

void PatternSelectorDrag::paintOverChildren (juce::Graphics& g)
{
    if (highlightCount <= 0)
        return;

    g.setColour (juce::Colour (0x80ff8000));

    for (const auto& r : getHighlightRects())
        g.fillRect (r);
}

//==============================================================================
bool PatternSelectorDrag::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;

    // A first name that was not UTF-8 is taken so that the drop can say why it cannot be read.
    if (! SafeFiles::isPlausibleDroppedPath (files[0]))
        return true;

    // Only the first file decides; the importer judges the others on the drop.
    return juce::File::isAbsolutePath (files[0]) && PatternImporter::getPatternFileKind (juce::File (files[0])) >= 0;
}

void PatternSelectorDrag::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (files.isEmpty())
        return;

    highlight (files.size(), x, y);
}

void PatternSelectorDrag::fileDragMove (const juce::StringArray&, int x, int y)
{
    moveHighlight (x, y);
}

void PatternSelectorDrag::fileDragExit (const juce::StringArray&)
{
    clearHighlight();
}

void PatternSelectorDrag::filesDropped (const juce::StringArray& files, int x, int y)
{
    const int first = firstIndexFor (x, y);
    // Cleared before the index is tested, so a drop outside the grid leaves nothing lit.
    clearHighlight();

    if (first >= 0)
        importer.loadDroppedPatternFiles (files, first);
}

//==============================================================================
bool PatternSelectorDrag::isInterestedInDragSource (const SourceDetails& details)
{
    auto* list = getPatternResultsList ? getPatternResultsList() : nullptr;
    // The null test matters: a source component already deleted also reads as null and would equal
    // a missing list.
    return list != nullptr && details.sourceComponent.get() == list;
}

void PatternSelectorDrag::itemDragEnter (const SourceDetails& details)
{
    const int count = getSelectedBrowserItems ? getSelectedBrowserItems().size() : 0;

    // The count then stays zero, so later moves light nothing.
    if (count < 1)
        return;

    highlight (count, details.localPosition.x, details.localPosition.y);
}

void PatternSelectorDrag::itemDragMove (const SourceDetails& details)
{
    moveHighlight (details.localPosition.x, details.localPosition.y);
}

void PatternSelectorDrag::itemDragExit (const SourceDetails&)
{
    clearHighlight();
}

void PatternSelectorDrag::itemDropped (const SourceDetails& details)
{
    const int first = firstIndexFor (details.localPosition.x, details.localPosition.y);
    clearHighlight();

    if (first >= 0 && getSelectedBrowserItems)
        importer.loadDroppedBrowserPatterns (getSelectedBrowserItems(), first);
}
