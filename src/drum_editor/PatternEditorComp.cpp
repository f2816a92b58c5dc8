/*
 * Draws and edits a step pattern as a scrolling grid: an accent row above the instrument rows,
 * with row labels, mute and solo keys, and one scroll bar that moves both step areas. The inner
 * components turn mouse positions into columns and tracks, write steps straight into the pattern
 * held by the owning view, and take line widths, play step and selection from that view. Layout
 * runs from resized through updateContentSize to scrollBarMoved, which is also where later
 * scrolling enters. Row selection goes out to the editing object and returns through
 * rowSelectionChanged, while the drawing modes go out as parameters and return through
 * parameterChanged.
 */
#include "drum_editor/PatternEditorComp.h"

#include "frame/DrumMachine.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/StepFlags.h"
#include "widgets/Panel.h"
#include "widgets/ScaledGUI.h"

#include <cmath>

using namespace PatternEditorStyle;

namespace
{
// Without a pattern the length is one page, so the empty grid still gets its lines and the
// components keep a sensible width. With one, the length is held between 1 and
// PatternRows::maxSteps, so the drawing loops never see zero.
int patternLength (const Pattern* p) noexcept
{
    return p != nullptr ? juce::jlimit (1, PatternRows::maxSteps, p->getLength()) : PatternEditorComp::visibleSteps;
}

// Rate and modifier are atomics, read here at each call, so a repaint is enough to pick up a
// changed grouping.
PatternEditorStyle::StepGrouping groupingOf (const Pattern* p) noexcept
{
    return p != nullptr ? PatternEditorStyle::groupingFor (p->rate.load(), p->modifier.load())
                        : PatternEditorStyle::StepGrouping {};
}

// Vertical lines at every multiple of a step count below n, with the first and last columns
// that the clip needs. A count of 0 draws nothing.
void drawVerticalLines (juce::Graphics& g, float stepWidth, float height, int every, int n, float thickness,
                        int firstColumn, int lastColumn)
{
    if (every <= 0)
        return;

    // Rounds the first column down to a multiple of the count, but never below one whole count,
    // because the left edge gets no line. With a count of 4 and a first column of 6 the lines
    // start at 4; with a first column of 2 they also start at 4, not at 0.
    const int start = juce::jmax (every, (firstColumn / every) * every);
    // Goes one count past the last column, so a line that is centred on a boundary just outside
    // the clip still paints the half that reaches into it.
    for (int i = start; i < n && i <= lastColumn + every; i += every)
        g.fillRect (juce::Rectangle<float> ((float) i * stepWidth - thickness * 0.5f, 0.0f, thickness, height));
}

// Step lines, beat lines and bar lines of one of the two step components.
void drawGrid (juce::Graphics& g, const PatternEditorComp& owner, const juce::Component& c, float stepWidth,
               int firstColumn, int lastColumn)
{
    const auto* pattern = owner.getPattern();
    const int n = patternLength (pattern);
    const auto grouping = groupingOf (pattern);
    const float h = (float) c.getHeight();

    g.setColour (c.findColour (lineColourId));
    // The three passes overlap on purpose: a bar line falls on a step line and often on a beat
    // line too, so the passes run from the finest to the coarsest and the wider line ends on top.
    drawVerticalLines (g, stepWidth, h, 1, n, owner.thinLine, firstColumn, lastColumn);
    drawVerticalLines (g, stepWidth, h, grouping.beat, n, owner.beatLine, firstColumn, lastColumn);
    drawVerticalLines (g, stepWidth, h, grouping.bar, n, owner.barLine, firstColumn, lastColumn);
}

// The columns a clip region touches.
juce::Range<int> columnsInClip (const juce::Graphics& g, float stepWidth, int n)
{
    // Before the first layout the step width is zero and the divisions below would have no
    // meaning.
    if (stepWidth <= 0.0f)
        return { 0, 0 };
    const auto clip = g.getClipBounds();
    // One extra column on each side covers lines and frames that spill over a cell's edge. With a
    // step width of 20 and a clip from 45 to 70, the result is 1 to 5. The end is inclusive,
    // unlike the usual reading of a juce::Range, so callers loop with <=.
    const int first = juce::jmax (0, (int) std::floor ((float) clip.getX() / stepWidth) - 1);
    const int last = juce::jmin (n - 1, (int) std::ceil ((float) clip.getRight() / stepWidth) + 1);
    return { first, juce::jmax (first, last) };
}

// First and last column of the 16 the view shows, from the scrolled component's offset.
juce::Range<int> visibleColumns (const juce::Component& c, float stepWidth, float thinLine)
{
    if (stepWidth <= 0.0f)
        return { 0, PatternEditorComp::visibleSteps - 1 };
    const float o = std::abs ((float) c.getX());
    // The thin line's width acts as a tolerance against rounding of the offset. Scrolled by 160 at
    // a step width of 20, with a line width of 1, this gives 161 / 20 = 8 and ceil (159 / 20) + 15
    // = 23. Scrolled by 170 it gives 8 to 24, so the columns cut by either edge count as visible.
    const int lo = (int) ((o + thinLine) / stepWidth);
    const int hi = (int) std::ceil ((o - thinLine) / stepWidth) + PatternEditorComp::visibleSteps - 1;
    return { lo, hi };
}

bool ctrlHeld (const juce::MouseEvent& e) noexcept { return e.mods.isCtrlDown(); }

// One row of the label column as the skin draws its keys: a raised plate inset from the row,
// the row's accent bar, and the name in the skin's bold caption face.
void drawRowLabel (juce::Graphics& g, juce::Rectangle<float> row, juce::Colour plate, juce::Colour text, juce::Colour accent,
                   const juce::String& name, float textHeight)
{
    // All sizes follow the row height, with pixel minimums for small windows. A row 20 high gets
    // an inset of 1.6, which leaves a plate 16.8 high and an accent bar about 2.2 wide.
    const float inset = juce::jmax (1.0f, row.getHeight() * 0.08f);
    const auto area = row.reduced (inset);
    drawPlate (g, area, plate, juce::jmin (3.0f, area.getHeight() * 0.2f));

    const float barWidth = juce::jmax (2.0f, area.getHeight() * 0.13f);
    const juce::Rectangle<float> bar (area.getX() + 2.0f * inset, area.getY() + area.getHeight() * 0.24f, barWidth, area.getHeight() * 0.52f);
    drawAccentBar (g, bar, accent);

    // A track without an accent colour has no bar to clear, so its text starts where the bar would
    // have started.
    const float left = accent.isTransparent() ? area.getX() + 2.0f * inset : bar.getRight() + 1.5f * barWidth;
    g.setColour (text);
    g.setFont (captionFont (juce::jmin (textHeight * 0.75f, area.getHeight() * 0.7f)));
    g.drawFittedText (name, juce::Rectangle<float> (left, area.getY(), juce::jmax (0.0f, area.getRight() - 2.0f * inset - left), area.getHeight())
                                .getSmallestIntegerContainer(),
                      juce::Justification::centredLeft, 1, 0.75f);
}

// The plate of an unlit label or key: the label colour lifted to the skin's key shade.
juce::Colour unlitPlate (const juce::Component& c, bool hovered)
{
    return hovered ? c.findColour (labelHoverColourId).withMultipliedBrightness (1.7f)
                   : c.findColour (labelColourId).withMultipliedBrightness (1.6f);
}

int nextArticulation (int word) noexcept
{
    // Steps the articulation round one ring: none, Flam, SubSteps2, SubSteps3, SubSteps4 and back
    // to none. The On and Accent bits are carried over, so cycling neither erases a step nor
    // changes its accent. A combination outside the listed cases falls into the default and is
    // cleared to none.
    const int kept = word & (StepFlags::On | StepFlags::Accent);
    switch (word & StepFlags::ArticulationMask)
    {
        case 0:                    return kept | StepFlags::Flam;
        case StepFlags::Flam:      return kept | StepFlags::SubSteps2;
        case StepFlags::SubSteps2: return kept | StepFlags::SubSteps3;
        case StepFlags::SubSteps3: return kept | StepFlags::SubSteps4;
        default:                   return kept;
    }
}
} // namespace

//==============================================================================
void PatternEditorComp::ScrollBarLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int y, int, int height, bool,
                                                    int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The thumb's start and size are measured along the bar; using them as x and width makes this
    // drawing right for a horizontal bar only.
    const juce::Rectangle<float> thumb ((float) thumbStart, (float) y, (float) thumbSize, (float) height);
    const bool enabled = bar.isEnabled();

    if (enabled && (isMouseOver || isMouseDown))
    {
        // The colours are looked up in this look-and-feel itself, not in the bar, so the view has
        // to copy them in, which its lookAndFeelChanged does.
        g.setColour (findColour (PatternEditorStyle::thumbHoverColourId));
        g.fillRect (thumb);
    }

    g.setColour (findColour (PatternEditorStyle::thumbColourId));
    g.drawRect (thumb, juce::jmax (0.5f, owner.thinLine));
}

//==============================================================================
// Tracks
PatternEditorComp::Tracks::Tracks (PatternEditorComp& o) : owner (o)
{
    setOpaque (false);
}

int PatternEditorComp::Tracks::trackAt (float y) const noexcept
{
    // The sign is tested before the cast because a cast truncates towards zero: without the test,
    // a point just above the grid would count as row 0.
    if (rowHeight <= 0.0f || y < 0.0f)
        return -1;
    const int row = (int) (y / rowHeight);
    // Turns the display row into a track number. Callers get a track or -1, so the rest of the
    // mouse code needs no knowledge of the row order except when it draws.
    return juce::isPositiveAndBelow (row, numInstrumentRows) ? rowTable[(size_t) row] : -1;
}

int PatternEditorComp::Tracks::columnAt (float x) const noexcept
{
    // Uses floor so that a point left of the grid gives a negative column: -5 at a step width of
    // 20 gives -1, where a plain cast would give 0. There is no upper limit here; callers check
    // the column against the pattern.
    return stepWidth > 0.0f ? (int) std::floor (x / stepWidth) : -1;
}

juce::Rectangle<int> PatternEditorComp::Tracks::getCellArea (int column, int displayRow) const
{
    // Takes a display row, not a track. The area grows past the cell because the grid lines are
    // centred on its edges and the hover frame is two thin lines wide; a tighter repaint would
    // leave traces of them behind.
    const float grow = 2.0f * owner.thinLine + 1.0f;
    return juce::Rectangle<float> ((float) column * stepWidth, (float) displayRow * rowHeight, stepWidth, rowHeight)
        .expanded (grow)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> PatternEditorComp::Tracks::getColumnArea (int column) const
{
    return juce::Rectangle<float> ((float) column * stepWidth, 0.0f, stepWidth, (float) getHeight())
        .expanded (2.0f * owner.thinLine + 1.0f, 0.0f)
        .getSmallestIntegerContainer();
}

void PatternEditorComp::Tracks::updateDrawValue()
{
    // Combines the two drawing modes into the one step word a plain click writes. It has to run
    // after either mode changes, since mouseDown reads the stored result and not the modes.
    int value = velocityMode == 1 ? 3 : 1;
    switch (articulationMode)
    {
        case 1: value |= StepFlags::Flam; break;
        case 2: value |= StepFlags::SubSteps2; break;
        case 3: value |= StepFlags::SubSteps3; break;
        case 4: value |= StepFlags::SubSteps4; break;
        default: break;
    }
    drawValue.store (value);
}

void PatternEditorComp::Tracks::lookAndFeelChanged()
{
    // Only once a look-and-feel with the colour is reachable.
    if (! isColourSpecified (markColourId) && ! getLookAndFeel().isColourSpecified (markColourId))
        return;

    const auto mark = findColour (markColourId);
    // The glyphs are rebuilt only when the mark colour differs or when none exist yet, as this
    // callback can arrive for changes that leave the colour alone.
    if (mark == iconColour && icons[0] != nullptr)
        return;

    for (int i = 0; i < 4; ++i)
    {
        auto& icon = icons[(size_t) i];
        icon = PatternEditorStyle::createGlyph ((PatternEditorStyle::Glyph) i);
        // The glyphs are created in black, and replacing that black is what gives them the skin's
        // colour. A colour change therefore needs fresh glyphs: once replaced, there is no black
        // left to find.
        if (icon != nullptr)
            icon->replaceColour (juce::Colours::black, mark);
    }
    iconColour = mark;
    repaint();
}

void PatternEditorComp::Tracks::paint (juce::Graphics& g)
{
    const auto* pattern = owner.getPattern();
    const int n = patternLength (pattern);
    // Limits the work to the columns the clip touches, which matters because the play step
    // repaints two narrow columns on each move.
    const auto columns = columnsInClip (g, stepWidth, n);
    const float w = (float) getWidth(), h = (float) getHeight();

    if (pattern != nullptr)
    {
        const auto normal = findColour (stepColourId), accented = findColour (accentedStepColourId);

        for (int r = 0; r < numInstrumentRows; ++r)
        {
            const auto& track = pattern->track (rowTable[(size_t) r]);

            for (int s = columns.getStart(); s <= columns.getEnd(); ++s)
            {
                const int word = track.getStep (s);
                // A word of zero is an empty step. Any other value fills the cell, with the accent
                // bit choosing the colour.
                if (word == 0)
                    continue;

                const juce::Rectangle<float> cell ((float) s * stepWidth, (float) r * rowHeight, stepWidth, rowHeight);
                g.setColour ((word & StepFlags::Accent) != 0 ? accented : normal);
                g.fillRect (cell);

                const int glyph = PatternEditorStyle::glyphIndexOfStep (word);
                if (glyph >= 0 && icons[(size_t) glyph] != nullptr)
                {
                    // The glyph sits left in the cell and is sized by the row height, so wide
                    // steps do not stretch it. For a cell 30 by 20 the box starts 5.4 in and 3
                    // down and is 24 by 14. On very narrow steps the width is held at zero instead
                    // of going negative.
                    const juce::Rectangle<float> box (cell.getX() + 0.27f * rowHeight, cell.getY() + 0.15f * rowHeight,
                                                      juce::jmax (0.0f, stepWidth - 0.3f * rowHeight), 0.7f * rowHeight);
                    icons[(size_t) glyph]->drawWithin (g, box, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
                }
            }
        }
    }

    const int play = owner.getPlayStep();
    if (play >= 0 && play < n)
    {
        g.setColour (findColour (playStepColourId));
        g.fillRect (juce::Rectangle<float> ((float) play * stepWidth, 0.0f, stepWidth, h));
    }

    if (hoverColumn >= 0 && juce::isPositiveAndBelow (hoverTrack, numInstrumentRows))
    {
        g.setColour (findColour (hoverStepColourId));
        // The hover is kept as a track number, while drawing needs a display row. The same table
        // serves for both directions, because the order is either straight or fully reversed and a
        // reversal undoes itself.
        g.drawRect (juce::Rectangle<float> ((float) hoverColumn * stepWidth, (float) rowTable[(size_t) hoverTrack] * rowHeight,
                                            stepWidth, rowHeight),
                    2.0f * owner.thinLine);
    }

    g.setColour (findColour (lineColourId));
    for (int k = 1; k < numInstrumentRows; ++k)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) k * rowHeight - owner.thinLine * 0.5f, w, owner.thinLine));

    // The lines come last so that they stay visible over filled cells and over the play column.
    drawGrid (g, owner, *this, stepWidth, columns.getStart(), columns.getEnd());
}

void PatternEditorComp::Tracks::setHover (int column, int track)
{
    if (column != hoverColumn || track != hoverTrack)
    {
        // The old cell is repainted before the fields change and the new one after, since both
        // areas are worked out from the fields.
        if (hoverColumn >= 0 && juce::isPositiveAndBelow (hoverTrack, numInstrumentRows))
            repaint (getCellArea (hoverColumn, rowTable[(size_t) hoverTrack]));
        hoverColumn = column;
        hoverTrack = track;
        if (hoverColumn >= 0 && juce::isPositiveAndBelow (hoverTrack, numInstrumentRows))
            repaint (getCellArea (hoverColumn, rowTable[(size_t) hoverTrack]));
    }
    // Passed on even when this component's own hover is unchanged: the accent row writes the same
    // field of the owner, so the two can differ. The owner ignores a repeated value.
    owner.setHoverTrack (track);
}

void PatternEditorComp::Tracks::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    setHover (columnAt (e.position.x), trackAt (e.position.y));
}

void PatternEditorComp::Tracks::mouseExit (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    setHover (-1, -1);
    // Without a pressed track applyPaint returns at once, so writing needs a new press.
    pressTrack = -1;
}

void PatternEditorComp::Tracks::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    auto* pattern = owner.getPattern();
    const int c = columnAt (e.position.x);
    const int track = trackAt (e.position.y);

    // The press track, hover column and last column must be set before applyPaint runs. With the
    // last and hover columns equal, the range it writes is the single pressed cell, and a
    // following drag extends from there.
    pressTrack = track;
    setHover (c, track);
    lastColumn = c;

    if (pattern == nullptr || track < 0 || c < 0 || c >= PatternRows::maxSteps)
    {
        painting = false;
        return;
    }

    const int w = pattern->track (track).getStep (c);

    // Shift picks up the step under the pointer as the new drawing mode and writes nothing to the
    // pattern. The draw value itself changes when the parameters report back through
    // parameterChanged. The articulation mode is the glyph index plus one, so -1, a step without a
    // glyph, becomes mode 0.
    if (e.mods.isShiftDown())
    {
        painting = false;
        owner.setParameterInt (drawVelocityModeIndex, (w & StepFlags::Accent) != 0 ? 1 : 0);
        const int glyph = PatternEditorStyle::glyphIndexOfStep (w);
        owner.setParameterInt (drawArticulationModeIndex, glyph + 1);
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        // The right button works on one existing step: an empty cell is left alone, and with
        // painting off a drag does not spread the articulation to its neighbours.
        painting = false;
        if (w == 0)
            return;
        paintValue.store (nextArticulation (w));
        applyPaint();
        return;
    }

    painting = true;
    const int draw = drawValue.load();
    if (ctrlHeld (e))
        paintValue.store ((w != 0 ? w : draw) ^ StepFlags::Accent);
    else
        paintValue.store (w == draw ? 0 : draw);
    applyPaint();
}

void PatternEditorComp::Tracks::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    setHover (columnAt (e.position.x), trackAt (e.position.y));
    // The hover follows the pointer to other rows, but the stroke stays on the track where it was
    // pressed.
    if (painting)
        applyPaint();
}

void PatternEditorComp::Tracks::applyPaint()
{
    auto* pattern = owner.getPattern();
    if (pattern == nullptr || ! juce::isPositiveAndBelow (pressTrack, numInstrumentRows))
        return;

    const auto visible = visibleColumns (*this, stepWidth, owner.thinLine);
    // Writes the span between the last and the current column, so a quick drag leaves no gaps:
    // from 3 to 7 in one event it writes 3, 4, 5, 6 and 7. The clamp to the visible columns keeps
    // a pointer dragged outside the view from changing steps the user can't see.
    const int from = juce::jmax (visible.getStart(), juce::jmin (lastColumn, hoverColumn));
    const int to = juce::jmin (visible.getEnd(), juce::jmax (lastColumn, hoverColumn));
    const int n = pattern->getLength();
    const int value = paintValue.load();
    auto& track = pattern->track (pressTrack);
    const int displayRow = rowTable[(size_t) pressTrack];

    // The changed cells are merged into one rectangle and repainted together. It stays empty when
    // the span falls outside the pattern, and then no repaint is asked for.
    juce::Rectangle<int> changed;
    for (int i = juce::jmax (0, from); i <= to && i < n; ++i)
    {
        track.setStep (i, value);
        pattern->markModified();
        changed = changed.getUnion (getCellArea (i, displayRow));
    }

    if (! changed.isEmpty())
        repaint (changed);

    // A pointer left of the first column does not move the anchor, so the next span still starts
    // from the last real column.
    if (hoverColumn >= 0)
        lastColumn = hoverColumn;
}

//==============================================================================
// GlobalAccentTrack
PatternEditorComp::GlobalAccentTrack::GlobalAccentTrack (PatternEditorComp& o) : owner (o) {}

int PatternEditorComp::GlobalAccentTrack::columnAt (float x) const noexcept
{
    return stepWidth > 0.0f ? (int) std::floor (x / stepWidth) : -1;
}

juce::Rectangle<int> PatternEditorComp::GlobalAccentTrack::getColumnArea (int column) const
{
    // The accent row is one row high, so a column's area takes the full height and needs widening
    // at the sides only, for the lines centred on its edges.
    return juce::Rectangle<float> ((float) column * stepWidth, 0.0f, stepWidth, (float) getHeight())
        .expanded (2.0f * owner.thinLine + 1.0f, 0.0f)
        .getSmallestIntegerContainer();
}

void PatternEditorComp::GlobalAccentTrack::paint (juce::Graphics& g)
{
    const auto* pattern = owner.getPattern();
    const int n = patternLength (pattern);
    const auto columns = columnsInClip (g, stepWidth, n);
    const float h = (float) getHeight();

    if (pattern != nullptr)
    {
        g.setColour (findColour (accentStepColourId));
        const auto& row = pattern->globalAccent();
        for (int s = columns.getStart(); s <= columns.getEnd(); ++s)
            if ((row.getStep (s) & StepFlags::On) != 0)
                g.fillRect (juce::Rectangle<float> ((float) s * stepWidth, 0.0f, stepWidth, h));
    }

    const int play = owner.getPlayStep();
    if (play >= 0 && play < n)
    {
        g.setColour (findColour (playStepColourId));
        g.fillRect (juce::Rectangle<float> ((float) play * stepWidth, 0.0f, stepWidth, h));
    }

    // The hover column can outlast the pointer's stay, so the frame also asks whether the mouse is
    // really over the row.
    if (hoverColumn >= 0 && isMouseOver())
    {
        g.setColour (findColour (hoverStepColourId));
        g.drawRect (juce::Rectangle<float> ((float) hoverColumn * stepWidth, 0.0f, stepWidth, h), 2.0f * owner.thinLine);
    }

    drawGrid (g, owner, *this, stepWidth, columns.getStart(), columns.getEnd());
}

void PatternEditorComp::GlobalAccentTrack::setHoverColumn (int column)
{
    if (column != hoverColumn)
    {
        if (hoverColumn >= 0)
            repaint (getColumnArea (hoverColumn));
        hoverColumn = column;
        if (hoverColumn >= 0)
            repaint (getColumnArea (hoverColumn));
    }
}

void PatternEditorComp::GlobalAccentTrack::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    setHoverColumn (columnAt (e.position.x));
    // Marks the accent row as hovered in the owner, which tints its label and cells in
    // paintOverChildren.
    owner.setHoverTrack (accentRow);
}

void PatternEditorComp::GlobalAccentTrack::mouseExit (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    setHoverColumn (-1);
    owner.setHoverTrack (-1);
}

void PatternEditorComp::GlobalAccentTrack::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const int c = columnAt (e.position.x);
    setHoverColumn (c);
    lastColumn = c;

    auto* pattern = owner.getPattern();
    if (pattern == nullptr || ! juce::isPositiveAndBelow (c, PatternRows::maxSteps))
        return;

    // The pressed cell decides for the whole stroke: an empty one makes the drag fill, a set one
    // makes it erase.
    paintValue.store (pattern->globalAccent().getStep (c) == 0 ? 1 : 0);
    applyPaint();
}

void PatternEditorComp::GlobalAccentTrack::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    setHoverColumn (columnAt (e.position.x));
    applyPaint();
}

void PatternEditorComp::GlobalAccentTrack::applyPaint()
{
    auto* pattern = owner.getPattern();
    // A press left of the first column leaves the last column at -1, and since that is updated
    // further down, the whole drag then writes nothing.
    if (pattern == nullptr || lastColumn < 0)
        return;

    const auto visible = visibleColumns (*this, stepWidth, owner.thinLine);
    const int from = juce::jmax (visible.getStart(), juce::jmin (lastColumn, hoverColumn));
    const int to = juce::jmin (visible.getEnd(), juce::jmax (lastColumn, hoverColumn));
    const int n = pattern->getLength();
    const int value = paintValue.load();

    juce::Rectangle<int> changed;
    for (int i = juce::jmax (0, from); i <= to && i < n; ++i)
    {
        pattern->globalAccent().setStep (i, value);
        pattern->markModified();
        changed = changed.getUnion (getColumnArea (i));
    }

    if (! changed.isEmpty())
        repaint (changed);

    if (hoverColumn >= 0)
        lastColumn = hoverColumn;
}

//==============================================================================
// TracksLabels
PatternEditorComp::TracksLabels::TracksLabels (PatternEditorComp& o) : owner (o) {}

void PatternEditorComp::TracksLabels::resized()
{
    // This height serves hit testing. It comes from the component's whole-pixel bounds and can
    // differ slightly from the owner's exact row height, which paint prefers so that the labels
    // line up with the grid.
    rowHeight = (float) getHeight() / (float) numInstrumentRows;
}

int PatternEditorComp::TracksLabels::trackAt (float y) const noexcept
{
    if (rowHeight <= 0.0f || y < 0.0f)
        return -1;
    const int row = (int) (y / rowHeight);
    return juce::isPositiveAndBelow (row, numInstrumentRows) ? rowTable[(size_t) row] : -1;
}

void PatternEditorComp::TracksLabels::paint (juce::Graphics& g)
{
    const auto& selected = owner.getSelectedRows();
    const float w = (float) getWidth();
    const float R = owner.rowHeight > 0.0f ? owner.rowHeight : rowHeight;

    // The column is a well; each row a key that lights when its track is selected.
    g.fillAll (findColour (labelColourId).darker (0.5f));

    for (int r = 0; r < numInstrumentRows; ++r)
    {
        const int track = rowTable[(size_t) r];
        const bool isSelected = selected.contains (track);
        const bool hovered = hoverTrack == track;
        const auto plate = isSelected ? findColour (hovered ? labelSelectedHoverColourId : labelSelectedColourId) : unlitPlate (*this, hovered);
        drawRowLabel (g, { 0.0f, (float) r * R, w, R }, plate, findColour (isSelected ? labelSelectedTextColourId : labelTextColourId),
                      findTrackAccent (*this, track), DrumMachine::getTrackShortName (track).toUpperCase(), owner.textHeight);
    }
}

void PatternEditorComp::TracksLabels::mouseMove (const juce::MouseEvent& e)
{
    const int t = trackAt (e.position.y);
    if (t != hoverTrack)
    {
        hoverTrack = t;
        repaint();
    }
}

void PatternEditorComp::TracksLabels::mouseExit (const juce::MouseEvent&)
{
    hoverTrack = -1;
    repaint();
}

void PatternEditorComp::TracksLabels::mouseDown (const juce::MouseEvent& e)
{
    const int t = trackAt (e.position.y);
    // A plain click asks for an exclusive selection, Ctrl for one that leaves the other rows in
    // place. The selection is held by the editing object, so paint reads it back from there.
    if (t >= 0)
        owner.selectRow (t, ! ctrlHeld (e));
    repaint();
}

//==============================================================================
// GlobalAccentLabel
PatternEditorComp::GlobalAccentLabel::GlobalAccentLabel (PatternEditorComp& o) : owner (o) {}

void PatternEditorComp::GlobalAccentLabel::paint (juce::Graphics& g)
{
    const bool selected = owner.getSelectedRows().contains (accentRow);
    const bool hovered = isMouseOver();
    const auto plate = selected ? findColour (hovered ? labelSelectedHoverColourId : labelSelectedColourId) : unlitPlate (*this, hovered);

    g.fillAll (findColour (labelColourId).darker (0.5f));
    drawRowLabel (g, getLocalBounds().toFloat(), plate, findColour (selected ? labelSelectedTextColourId : labelTextColourId),
                  findTrackAccent (*this, accentRow), juce::String ("Global Acc").toUpperCase(), owner.textHeight);
}

void PatternEditorComp::GlobalAccentLabel::mouseDown (const juce::MouseEvent& e)
{
    owner.selectRow (accentRow, ! ctrlHeld (e));
    repaint();
}

//==============================================================================
// MuteAndSoloGrid
PatternEditorComp::MuteAndSoloGrid::MuteAndSoloGrid (PatternEditorComp& o, DrumMachineParameterManager* manager)
    : owner (o), parameterManager (manager)
{
    for (int i = 0; i < numInstrumentRows; ++i)
        for (int column = 0; column < 2; ++column)
            if (auto* p = getSwitch (column, i))
            {
                // Each switch is remembered as it is registered, so that the destructor removes
                // this listener from exactly the same parameters.
                p->addAsyncListener (this);
                registered.add (p);
            }
}

PatternEditorComp::MuteAndSoloGrid::~MuteAndSoloGrid()
{
    for (auto* p : registered)
        p->removeAsyncListener (this);
}

Parameter* PatternEditorComp::MuteAndSoloGrid::getSwitch (int column, int instrument) const
{
    // Column 0 is mute and any other column solo. Null is returned when there is no drum-machine
    // parameter manager or the instrument is out of range, so callers test the result.
    if (parameterManager == nullptr || ! juce::isPositiveAndBelow (instrument, numInstrumentRows))
        return nullptr;
    const int index = column == 0 ? parameterManager->getMuteParameterIndex (instrument)
                                  : parameterManager->getSoloParameterIndex (instrument);
    return parameterManager->getParameter (index);
}

void PatternEditorComp::MuteAndSoloGrid::resized()
{
    cellWidth = (float) getWidth() / 2.0f;
    cellHeight = (float) getHeight() / (float) numInstrumentRows;
}

juce::Point<int> PatternEditorComp::MuteAndSoloGrid::cellAt (juce::Point<float> position) const noexcept
{
    if (cellWidth <= 0.0f || cellHeight <= 0.0f)
        return { -1, -1 };
    // Positions outside the grid give cells outside the range, below zero or past the last row,
    // which callers must check or clamp before they use the row table.
    return { (int) std::floor (position.x / cellWidth), (int) std::floor (position.y / cellHeight) };
}

void PatternEditorComp::MuteAndSoloGrid::paint (juce::Graphics& g)
{
    // Two small keys per row, as the mixer's mute and solo keys: lit when on.
    const auto on = findColour (muteSoloOnColourId);
    g.fillAll (findColour (labelColourId).darker (0.5f));

    const float h = owner.textHeight;
    const float inset = juce::jmax (1.0f, 0.08f * juce::jmin (cellWidth, cellHeight));

    for (int r = 0; r < numInstrumentRows; ++r)
    {
        const int instrument = rowTable[(size_t) r];
        for (int column = 0; column < 2; ++column)
        {
            auto* p = getSwitch (column, instrument);
            const juce::Rectangle<float> cell ((float) column * cellWidth, (float) r * cellHeight, cellWidth, cellHeight);
            const bool isOn = p != nullptr && p->getBoolValue();
            const bool hovered = hoverCell == juce::Point<int> (column, r);

            juce::Colour plate;
            if (isOn && hovered)
            {
                // A lit key is darkened under the pointer by scaling the colour parts alone: 0.7
                // becomes 0.5 while the alpha stays as it was.
                const float k = 5.0f / 7.0f;
                plate = juce::Colour::fromFloatRGBA (on.getFloatRed() * k, on.getFloatGreen() * k, on.getFloatBlue() * k, on.getFloatAlpha());
            }
            else
            {
                plate = isOn ? on : unlitPlate (*this, hovered);
            }

            const auto key = cell.reduced (inset);
            drawPlate (g, key, plate, juce::jmin (3.0f, key.getHeight() * 0.2f));
            g.setColour (findColour (isOn ? labelSelectedTextColourId : labelTextColourId));
            g.setFont (captionFont (juce::jmin (h * 0.75f, key.getHeight() * 0.7f)));
            g.drawText (column == 0 ? "M" : "S", key, juce::Justification::centred, false);
        }
    }
}

void PatternEditorComp::MuteAndSoloGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);
    if (cell != hoverCell)
    {
        hoverCell = cell;
        repaint();
    }
}

void PatternEditorComp::MuteAndSoloGrid::mouseExit (const juce::MouseEvent&)
{
    hoverCell = { -1, -1 };
    repaint();
}

void PatternEditorComp::MuteAndSoloGrid::mouseDown (const juce::MouseEvent& e)
{
    hoverCell = cellAt (e.position);
    // Cleared before the checks, so that a press outside the keys leaves no old cell for mouseDrag
    // to continue from.
    pressCell = { -1, -1 };
    repaint();

    if (parameterManager == nullptr || ! juce::isPositiveAndBelow (hoverCell.x, 2)
        || ! juce::isPositiveAndBelow (hoverCell.y, numInstrumentRows))
        return;

    const int instrument = rowTable[(size_t) hoverCell.y];
    const bool control = ctrlHeld (e);
    if (hoverCell.x == 0)
        parameterManager->clickMute (instrument, control);
    else
        parameterManager->clickSolo (instrument, control);

    pressCell = hoverCell;
    auto* p = getSwitch (pressCell.x, instrument);
    // Read after the click, so it holds the state the click left behind. A drag then copies that
    // state to the other rows.
    paintState = p != nullptr && p->getBoolValue();
}

void PatternEditorComp::MuteAndSoloGrid::mouseDrag (const juce::MouseEvent& e)
{
    hoverCell = cellAt (e.position);
    if (pressCell.x < 0)
        return;

    // Covers the rows from the pressed one to the pointer in the pressed column, whatever column
    // the pointer is over. Pressing row 1 and dragging to row 4 sets rows 1 to 4; dragging back
    // does not restore the rows already set.
    const int first = juce::jmax (0, juce::jmin (pressCell.y, hoverCell.y));
    const int last = juce::jmin (numInstrumentRows - 1, juce::jmax (pressCell.y, hoverCell.y));
    for (int r = first; r <= last; ++r)
        if (auto* p = getSwitch (pressCell.x, rowTable[(size_t) r]))
            if (p->getBoolValue() != paintState)
                p->setBoolValue (paintState, true);
    repaint();
}

//==============================================================================
// The view
PatternEditorComp::PatternEditorComp (DrumMachine& e)
    : engine (e),
      parameterManager (dynamic_cast<DrumMachineParameterManager*> (&e.getParameterManager())),
      editing (e.getPatternEditing()),
      randomizer (editing.getRandomizer())
{
    typeface = SharedFonts::getDisplayTypeface();
    editing.addListener (this);

    // Must exist before setTracksOrder, which writes the row table through this pointer.
    muteSolo = std::make_unique<MuteAndSoloGrid> (*this, parameterManager);

    // Fills the three row tables, on which painting and hit testing depend from the start.
    setTracksOrder (false);

    addAndMakeVisible (accentLabel);
    addAndMakeVisible (trackLabels);
    addAndMakeVisible (*muteSolo);

    for (auto* viewport : { &accentViewport, &tracksViewport })
    {
        // The viewports only clip. Scrolling belongs to the single bar below, which keeps the
        // accent row and the instrument rows at the same offset.
        viewport->setScrollBarsShown (false, false, false, false);
        viewport->setWantsKeyboardFocus (false);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
        addAndMakeVisible (*viewport);
    }
    // The false leaves ownership with this view, as the step components are members and must not
    // be deleted by their viewports.
    accentViewport.setViewedComponent (&accentTrack, false);
    tracksViewport.setViewedComponent (&tracks, false);

    scrollBar.setLookAndFeel (&scrollBarLookAndFeel);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    // Stays disabled until setPattern supplies a pattern; the step components then ignore the
    // mouse.
    setEnabled (false);

    for (int index = patternNameIndex; index <= patternPasteIndex; ++index)
        listenTo (index);
    listenTo (drawVelocityModeIndex);
    listenTo (drawArticulationModeIndex);

    // Takes the current modes once, so the first click draws correctly even if neither parameter
    // changes after the view is built.
    if (auto* p = getParameter (drawVelocityModeIndex))
        tracks.velocityMode = p->getIntValue();
    if (auto* p = getParameter (drawArticulationModeIndex))
        tracks.articulationMode = p->getIntValue();
    tracks.updateDrawValue();

    for (int row = 0; row < numRows; ++row)
    {
        const auto code = DrumMachine::getTrackCode (row);
        const int amountIndex = parameterManager != nullptr ? parameterManager->getRandomAmountParameterIndex (row) : -1;

        auto knob = std::make_unique<PatternEditorRandomizerKnob> (*this);
        knob->row = row;
        knob->label.setText (code, juce::dontSendNotification);
        knob->knob.addParameter (getParameter (amountIndex));
        // The knobs and pads belong to this view but get no parent here; placeInSkin puts them
        // into the skin's panels. They have to exist before rowSelectionChanged runs below, as it
        // sets which knobs are enabled.
        randomizerKnobs[(size_t) row] = std::move (knob);

        auto pad = std::make_unique<PatternEditorTapButton> (*this);
        pad->row = row;
        pad->label.setText (code, juce::dontSendNotification);
        pad->onNormalTap = [this] (BRUMVELT::InstrumentType i) { requestTap ((int) i, false); };
        pad->onAccentTap = [this] (BRUMVELT::InstrumentType i) { requestTap ((int) i, true); };
        tapButtons[(size_t) row] = std::move (pad);
    }

    // The selection outlives a closed window.
    rowSelectionChanged();
}

PatternEditorComp::~PatternEditorComp()
{
    // Nothing may reach the view once it starts going.
    for (auto* p : registered)
        p->removeAsyncListener (this);
    registered.clear();
    editing.removeListener (this);

    // The knobs and pads may sit inside the skin's panels. Deleting them here takes them out of
    // those panels, so no panel keeps a component that refers to a view that is gone.
    for (auto& knob : randomizerKnobs)
        knob.reset();
    for (auto& pad : tapButtons)
        pad.reset();

    scrollBar.removeListener (this);
    // JUCE requires a look-and-feel to be detached before it is destroyed, and this one is a
    // member of the view.
    scrollBar.setLookAndFeel (nullptr);
    tracksViewport.setViewedComponent (nullptr, false);
    accentViewport.setViewedComponent (nullptr, false);
    muteSolo.reset();
}

Parameter* PatternEditorComp::getParameter (int index) const
{
    // Negative indices stand for a parameter that does not exist and give null, which listenTo and
    // setParameterInt pass over. It asks the engine's own manager, so it works even when the cast
    // to the drum-machine manager gave null.
    return index >= 0 ? engine.getParameterManager().getParameter (index) : nullptr;
}

void PatternEditorComp::listenTo (int index)
{
    if (auto* p = getParameter (index))
    {
        p->addAsyncListener (this);
        registered.add (p);
    }
}

void PatternEditorComp::setParameterInt (int index, int value)
{
    if (auto* p = getParameter (index))
        p->setIntValue (value, true);
}

juce::Font PatternEditorComp::getTextFont (float height) const
{
    return (typeface != nullptr ? juce::Font (typeface) : SharedFonts::display()).withHeight (juce::jmax (1.0f, height));
}

void PatternEditorComp::requestTap (int row, bool accent)
{
    if (! juce::isPositiveAndBelow (row, numRows))
        return;
    engine.requestAudition (row, accent);
    repaint();
}

//==============================================================================
void PatternEditorComp::setPattern (Pattern* pattern)
{
    // The pattern is not owned, so the caller must keep it alive or pass null. Null disables the
    // view, and the content size then falls back to one page.
    currentPattern = pattern;
    setEnabled (pattern != nullptr);
    updateContentSize();
}

// Fills the tables that map a display row to its track. Reversed with 7 rows, row 0 shows track 6
// and row 6 shows track 0. All three tables must agree, or a label would name a different track
// from the cells beside it.
void PatternEditorComp::setTracksOrder (bool onBottom)
{
    bdOnBottom = onBottom;
    std::array<int, numInstrumentRows> table;
    for (int r = 0; r < numInstrumentRows; ++r)
        table[(size_t) r] = onBottom ? numInstrumentRows - 1 - r : r;
    tracks.rowTable = table;
    trackLabels.rowTable = table;
    muteSolo->rowTable = table;
    repaint();
}

void PatternEditorComp::setPlayStep (int step)
{
    if (step == playStep)
        return;

    // Repaints the column the playhead leaves and the one it enters, in both step areas. A
    // negative step means no playhead and has no column.
    for (int column : { playStep, step })
    {
        if (column >= 0)
        {
            tracks.repaint (tracks.getColumnArea (column));
            accentTrack.repaint (accentTrack.getColumnArea (column));
        }
    }

    // Has to be worked out before playStep is overwritten: a move from no step to a real one
    // counts as a start.
    const bool started = playStep < 0;
    playStep = step;

    if (step < 0 || ! pageFollowsPlayhead)
        return;

    // A start, or the playhead back on the page the user scrolled to, follows again.
    if (started || isColumnShown (step))
        scrolledAway = false;

    if (! scrolledAway && ! isColumnShown (step))
        showPageOf (step);
}

void PatternEditorComp::setPageFollowsPlayhead (bool follow)
{
    pageFollowsPlayhead = follow;
    // Forgets an earlier scroll by the user, so turning the option on brings the playhead's page
    // into view at once.
    scrolledAway = false;
    if (follow && playStep >= 0 && ! isColumnShown (playStep))
        showPageOf (playStep);
}

int PatternEditorComp::getFirstShownColumn() const
{
    if (tracks.stepWidth <= 0.0f)
        return 0;
    // Rounds to the nearest column, so a scroll position between two columns counts as the closer
    // one. A start of 330 at a step width of 20 gives 16.5 and so 17.
    return juce::roundToInt (scrollBar.getCurrentRangeStart() / (double) tracks.stepWidth);
}

bool PatternEditorComp::isColumnShown (int column) const
{
    const int first = getFirstShownColumn();
    return column >= first && column < first + visibleSteps;
}

void PatternEditorComp::showPageOf (int column)
{
    // The flag tells scrollBarMoved that this is not the user's scroll. It holds for this scope
    // only, so the notification must be synchronous; an asynchronous one would arrive after the
    // flag is cleared and stop the page from following.
    const juce::ScopedValueSetter<bool> own (scrollingItself, true);
    // Integer division finds the start of the page: with 16 steps to a page, column 37 gives 32.
    // The bar keeps its range within the limits, so in a pattern of 40 steps the page starts at 24
    // instead, which still shows column 37.
    scrollBar.setCurrentRangeStart ((double) ((column / visibleSteps) * visibleSteps) * (double) tracks.stepWidth, juce::sendNotificationSync);
}

void PatternEditorComp::setHoverTrack (int track)
{
    if (track == hoverTrack)
        return;
    // Both rows need repainting, the old one to lose its tint and the new one to gain it. A value
    // of -1 matches neither branch of repaintHoverRow.
    repaintHoverRow (hoverTrack);
    hoverTrack = track;
    repaintHoverRow (hoverTrack);
}

void PatternEditorComp::repaintHoverRow (int track)
{
    if (track == accentRow)
    {
        repaint (accentArea.getUnion (accentLabelArea).getSmallestIntegerContainer());
    }
    else if (juce::isPositiveAndBelow (track, numInstrumentRows))
    {
        // Same reversal as the row tables, here from track to display row. The strip runs from the
        // label to the right edge of the grid, so the mute and solo keys between them are
        // included.
        const int r = bdOnBottom ? numInstrumentRows - 1 - track : track;
        const float y = tracksArea.getY() + (float) r * rowHeight;
        repaint (juce::Rectangle<float> (labelsArea.getX(), y, tracksArea.getRight() - labelsArea.getX(), rowHeight)
                     .expanded (1.0f)
                     .getSmallestIntegerContainer());
    }
}

//==============================================================================
void PatternEditorComp::resized()
{
    const float H = (float) getHeight(), W = (float) getWidth();
    const float S = ScaledGUI::forComponent (this).getScale();
    // The height shared by the accent row and the instrument rows is taken from the skin's
    // placeholder, not from this component, which leaves room below for the scroll bar.
    const float T = tracksAreaHeight;

    textHeight = layoutUnit * S;
    thinLine = 0.004f * H;
    beatLine = 0.009f * H;
    barLine = 0.0135f * H;
    const float gap = 12.0f * S;
    // Between the accent row and the instrument rows: the strip of bar numbers, tall enough
    // for numbers that read at the smallest size.
    const float numbersGap = 16.0f * S;

    const float innerWidth = W - 2.0f * thinLine;
    const float L = 0.12f * innerWidth;
    // The height left after the two frame lines and the number strip is split into eight rows: one
    // for accents and seven for instruments. With a frame line of 1, a gap of 16 and a height of
    // 178 each row is 20, the instruments start at 37 and end at 177, one line short of the
    // height.
    rowHeight = juce::jmax (0.0f, (T - 2.0f * thinLine - numbersGap) / 8.0f);

    const float tracksY = thinLine + rowHeight + numbersGap;
    const float muteX = thinLine + L + gap;
    const float gridX = muteX + 2.0f * rowHeight + gap;
    // The labels take 12 percent of the width; the other 88 percent hold two gaps, two key columns
    // as wide as a row is high, and the grid. Subtracting them here makes the grid end exactly at
    // the right frame line.
    const float gridW = juce::jmax (0.0f, 0.88f * innerWidth - 2.0f * rowHeight - 2.0f * gap);
    stepWidth = gridW / (float) visibleSteps;

    accentLabelArea = { thinLine, thinLine, L, rowHeight };
    accentArea = { gridX, thinLine, gridW, rowHeight };
    labelsArea = { thinLine, tracksY, L, 7.0f * rowHeight };
    tracksArea = { gridX, tracksY, gridW, 7.0f * rowHeight };
    muteSoloArea = { muteX, tracksY, 2.0f * rowHeight, 7.0f * rowHeight };

    // Both edges are rounded and then subtracted, instead of rounding the width, so the bar's
    // right end meets the grid's.
    const int barLeft = juce::roundToInt (gridX), barRight = juce::roundToInt (gridX + gridW);
    const int barTop = juce::roundToInt (H - 14.4f * S), barBottom = juce::roundToInt (H - 2.4f * S);
    scrollBar.setBounds (barLeft, barTop, juce::jmax (0, barRight - barLeft), juce::jmax (0, barBottom - barTop));

    trackLabels.setBounds (labelsArea.getSmallestIntegerContainer());
    accentLabel.setBounds (accentLabelArea.getSmallestIntegerContainer());
    muteSolo->setBounds (muteSoloArea.getSmallestIntegerContainer());
    accentViewport.setBounds (accentArea.getSmallestIntegerContainer());
    tracksViewport.setBounds (tracksArea.getSmallestIntegerContainer());

    updateContentSize();
}

void PatternEditorComp::updateContentSize()
{
    const int n = patternLength (currentPattern);

    // The step width comes from the viewport's whole pixels and so can differ slightly from the
    // view's own stepWidth, which serves the overlays. It must be set before the size, which is
    // computed from it. This is why resized calls here after placing the viewports.
    tracks.stepWidth = (float) tracksViewport.getWidth() / (float) visibleSteps;
    tracks.rowHeight = (float) tracksViewport.getHeight() / (float) numInstrumentRows;
    tracks.setSize ((int) ((float) n * tracks.stepWidth), tracksViewport.getHeight());
    accentTrack.stepWidth = (float) accentViewport.getWidth() / (float) visibleSteps;
    accentTrack.setSize ((int) ((float) n * accentTrack.stepWidth), accentViewport.getHeight());

    // Scrolled in the step width of the scrolled rows (their viewport's whole pixels), so that a
    // scroll by whole steps shows whole columns.
    const double step = tracks.stepWidth;
    scrollBar.setRangeLimits (0.0, juce::jmax (0.0, (double) n * step), juce::dontSendNotification);
    // Keeps the scroll position, though the bar pulls it back when a shorter pattern no longer
    // reaches that far.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double) visibleSteps * step, juce::dontSendNotification);
    scrollBar.setSingleStepSize (step);

    {
        // The bar was changed without notification, so the step components are moved by a direct
        // call. The flag keeps this from counting as a scroll by the user.
        const juce::ScopedValueSetter<bool> own (scrollingItself, true);
        scrollBarMoved (&scrollBar, scrollBar.getCurrentRangeStart());
    }
    repaint();
}

void PatternEditorComp::scrollBarMoved (juce::ScrollBar*, double start)
{
    // Both step areas get the same whole-pixel offset, so their columns stay lined up.
    // visibleColumns later reads the offset back from the component's position.
    const int x = -juce::roundToInt (start);
    tracks.setTopLeftPosition (x, 0);
    accentTrack.setTopLeftPosition (x, 0);
    repaint (getBarNumberStrip().getSmallestIntegerContainer());

    // The user moved the page: while the playhead is off it, the page stays where it is.
    if (! scrollingItself && playStep >= 0)
        scrolledAway = ! isColumnShown (playStep);
}

juce::Rectangle<float> PatternEditorComp::getBarNumberStrip() const
{
    // The gap between the accent row's frame and the instrument rows' frame.
    const float top = accentArea.getBottom() + thinLine, bottom = tracksArea.getY() - thinLine;
    return { accentArea.getX(), top, accentArea.getWidth(), juce::jmax (0.0f, bottom - top) };
}

void PatternEditorComp::paintBarNumbers (juce::Graphics& g)
{
    const auto grouping = groupingOf (currentPattern);
    const auto strip = getBarNumberStrip();
    const float step = tracks.stepWidth;
    if (grouping.bar <= 0 || strip.isEmpty() || step <= 0.0f)
        return;

    // Each number sits on its bar line on the shown page; a bar that begins at the page's right
    // edge shows no half number there, one at its left edge is moved right to stay whole.
    const int first = getFirstShownColumn();
    const float viewLeft = (float) tracksViewport.getX();
    const auto font = getTextFont (strip.getHeight());

    g.saveState();
    g.reduceClipRegion (strip.getSmallestIntegerContainer());
    for (const auto& [column, number] : getBarNumbers())
    {
        if (column < first || column >= first + visibleSteps)
            continue;
        const float line = viewLeft + (float) (column - first) * step;

        // Half the width of the box, wider for two digits: at a step width of 20 the box is 8 wide
        // for bar 9 and 12 wide for bar 10.
        const float u = step * (number >= 10 ? 0.3f : 0.2f);
        const juce::Rectangle<float> box (juce::jmax (line - u, viewLeft), strip.getY(), 2.0f * u, strip.getHeight());
        g.setColour (findColour (lineColourId));
        // Painted over with the line colour, which gives the number a solid tab to stand on.
        g.fillRect (box);

        // The digits themselves fill most of the strip's height (a font of the strip's
        // height draws them at little more than half of it), centred in the box and kept
        // inside its width.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String (number), 0.0f, 0.0f);
        juce::Path digits;
        glyphs.createPath (digits);
        const auto shape = digits.getBounds();
        if (shape.isEmpty())
            continue;
        // The smaller of the two factors wins, so the digits fill at most 85 percent of the box in
        // either direction and keep their proportions.
        const float scale = juce::jmin (0.85f * box.getHeight() / shape.getHeight(), 0.85f * box.getWidth() / shape.getWidth());
        g.setColour (findColour (markColourId));
        // Scaling works about the origin, so the digits are first centred there, then scaled, and
        // last moved to the middle of the box. In another order the scaling would shift them as
        // well.
        g.fillPath (digits, juce::AffineTransform::translation (-shape.getCentreX(), -shape.getCentreY())
                                .scaled (scale)
                                .translated (box.getCentreX(), box.getCentreY()));
    }
    g.restoreState();
}

void PatternEditorComp::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event climbs from the step rows through their viewports.
    if ((e.originalComponent != &tracks && e.originalComponent != &accentTrack) || wheel.deltaY == 0.0f)
        return;
    // One step per wheel event, whatever the size of the movement; a positive delta goes towards
    // the start. The own-scroll flag is not set, so scrolling away from the playhead this way
    // stops the page from following it.
    scrollBar.moveScrollbarInSteps (wheel.deltaY > 0.0f ? -1 : 1, juce::sendNotificationSync);
}

void PatternEditorComp::paint (juce::Graphics& g)
{
    const auto background = findColour (backgroundColourId);
    if (background.getAlpha() != 0)
        g.fillAll (background);
}

void PatternEditorComp::paintOverChildren (juce::Graphics& g)
{
    g.setColour (findColour (lineColourId));
    // The areas are expanded by the line width, so each frame lies just outside its area and
    // covers no cell.
    for (const auto& area : { accentLabelArea, labelsArea, accentArea, tracksArea, muteSoloArea })
        g.drawRect (area.expanded (thinLine), thinLine);

    const int n = patternLength (currentPattern);
    // Marks where a pattern shorter than one page ends: with 12 steps the line stands 12 step
    // widths in, and the columns to its right belong to no step.
    if (currentPattern != nullptr && n < visibleSteps)
        for (const auto& area : { tracksArea, accentArea })
            g.fillRect (juce::Rectangle<float> (area.getX() + (float) n * stepWidth - beatLine * 0.5f, area.getY(), beatLine, area.getHeight()));

    paintBarNumbers (g);

    if (hoverTrack == -1)
        return;

    // The tint over the cells stops at the end of a short pattern instead of running across the
    // unused columns.
    const float V = juce::jmax (0.0f, (float) juce::jmin (n, (int) visibleSteps) * stepWidth);
    g.setColour (findColour (rowHoverColourId));
    if (hoverTrack == accentRow)
    {
        g.fillRect (juce::Rectangle<float> (accentArea.getX(), accentArea.getY(), V, accentArea.getHeight()));
        g.fillRect (accentLabelArea);
    }
    else if (juce::isPositiveAndBelow (hoverTrack, numInstrumentRows))
    {
        const int r = bdOnBottom ? numInstrumentRows - 1 - hoverTrack : hoverTrack;
        const float offset = (float) r * rowHeight;
        g.fillRect (juce::Rectangle<float> (tracksArea.getX(), tracksArea.getY() + offset, V, rowHeight));
        g.fillRect (juce::Rectangle<float> (labelsArea.getX(), labelsArea.getY() + offset, labelsArea.getWidth(), rowHeight));
        g.fillRect (juce::Rectangle<float> (muteSoloArea.getX(), muteSoloArea.getY() + offset, muteSoloArea.getWidth(), rowHeight));
    }
}

void PatternEditorComp::lookAndFeelChanged()
{
    // Without the skin's colours in the look-and-feel there is nothing to copy yet.
    if (! getLookAndFeel().isColourSpecified (lineColourId))
        return;

    scrollBarLookAndFeel.setColour (PatternEditorStyle::thumbColourId, findColour (lineColourId));
    scrollBarLookAndFeel.setColour (PatternEditorStyle::thumbHoverColourId, findColour (labelHoverColourId));
    scrollBar.repaint();
}

//==============================================================================
void PatternEditorComp::selectRow (int row, bool exclusive)
{
    editing.selectRow (row, exclusive);
}

void PatternEditorComp::rowSelectionChanged()
{
    const auto& rows = editing.getSelectedRows();

    for (int i = 0; i < numRows; ++i)
        if (auto& knob = randomizerKnobs[(size_t) i])
            knob->setEnabled (rows.isEmpty() || rows.contains (i));

    repaint();
    if (onSelectionChanged)
        onSelectionChanged();
}

void PatternEditorComp::patternEdited (bool relayout)
{
    // A relayout is for edits that change the size of the content, such as its length.
    // updateContentSize ends with its own repaint, hence the else.
    if (relayout)
        updateContentSize();
    else
        repaint();

    if (onPatternEdited)
        onPatternEdited();
}

//==============================================================================
void PatternEditorComp::parameterChanged (Parameter* p)
{
    // The pattern's settings and commands are the instance's (PatternEditing), and so are copy
    // and paste through the clipboard; the view keeps the drawing modes.
    if (p == nullptr)
        return;

    switch (p->getIndex())
    {
        // Both mode cases rebuild the draw value at once. The shift-click in Tracks depends on
        // this path, as it sets the parameters and leaves the draw value alone.
        case drawVelocityModeIndex:
            tracks.velocityMode = p->getIntValue();
            tracks.updateDrawValue();
            break;
        case drawArticulationModeIndex:
            tracks.articulationMode = p->getIntValue();
            tracks.updateDrawValue();
            break;
        default:
            break;
    }
}

//==============================================================================
juce::Array<std::pair<int, int>> PatternEditorComp::getBarNumbers() const
{
    juce::Array<std::pair<int, int>> numbers;
    const int n = patternLength (currentPattern);
    const auto grouping = groupingOf (currentPattern);
    // This return is needed for more than an empty result: with a bar of zero the loop below would
    // never advance.
    if (grouping.bar <= 0)
        return numbers;

    // Every bar, the first one too: a page that begins a bar shows its number at its left edge.
    int number = 1;
    // Each pair is a column counted from 0 and a bar number counted from 1. With 40 steps and 16
    // to a bar the pairs are 0 and 1, 16 and 2, 32 and 3; the last bar is listed although it is
    // incomplete.
    for (int p = 0; p < n; p += grouping.bar)
        numbers.add ({ p, number++ });
    return numbers;
}

void PatternEditorComp::placeInSkin (Panel* editorPlaceholder, Panel* tracksPlaceholder, Panel* knobsPlaceholder,
                                     Panel* padsPlaceholder, int gridColumns)
{
    // At least one column, since the count is used as a divisor below.
    const int c = juce::jmax (1, gridColumns);

    auto placeGrid = [c] (Panel* placeholder, auto& items, bool pads)
    {
        if (placeholder == nullptr)
            return;
        placeholder->setBorder ({});
        const float gap = 10.0f;
        const float available = (float) placeholder->getWidth(), availableHeight = (float) placeholder->getHeight();
        // The gaps between columns are taken off first. With 310 available and 4 columns each item
        // is (310 - 30) / 4 = 70 wide; a knob is then 70 high and a pad 98.
        float width = juce::jmax (0.0f, (available - (float) (c - 1) * gap) / (float) c);
        float height = pads ? width * 1.4f : width;

        // A grid taller than its placeholder shrinks to fit (keeping the proportions) and is
        // centred, so no pad or knob is cut off at any size of the skin.
        const int rows = (numRows + c - 1) / c;
        const float fitHeight = juce::jmax (0.0f, (availableHeight - (float) (rows - 1) * gap) / (float) rows);
        float left = 0.0f;
        if (height > fitHeight && height > 0.0f)
        {
            // The width must be scaled while height still holds the old value. For pads of 70 by
            // 98 in two rows 200 high, the fitting height is 95, so the width becomes about 67.9
            // and the grid moves about 4.3 to the right.
            width *= fitHeight / height;
            height = fitHeight;
            left = juce::jmax (0.0f, (available - ((float) c * width + (float) (c - 1) * gap)) * 0.5f);
        }

        // The accent row first, then the instruments, c to a row.
        for (int k = 0; k < numRows; ++k)
        {
            // The arrays are indexed by row number, so only the place on screen changes here:
            // position 0 takes the accent row, position 1 takes row 0 and so on.
            const int row = k == 0 ? accentRow : k - 1;
            auto& item = items[(size_t) row];
            if (item == nullptr)
                continue;
            const float x = left + (float) (k % c) * (width + gap);
            const float y = (float) (k / c) * (height + gap);
            // The placeholder becomes the parent without becoming the owner; the view still
            // deletes the item.
            placeholder->addAndMakeVisible (*item);
            item->setBounds (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (height));
        }
    };

    placeGrid (knobsPlaceholder, randomizerKnobs, false);
    placeGrid (padsPlaceholder, tapButtons, true);

    if (editorPlaceholder != nullptr)
    {
        if (auto* parent = editorPlaceholder->getParentComponent())
        {
            // Must be set before setBounds, because that leads to resized, which divides this
            // height into rows.
            if (tracksPlaceholder != nullptr)
                tracksAreaHeight = (float) tracksPlaceholder->getHeight();
            typeface = SharedFonts::getDisplayTypeface();
            // The view becomes a sibling of the placeholder, so the placeholder's bounds apply to
            // it unchanged. The placeholder is then hidden.
            parent->addAndMakeVisible (*this);
            setBounds (editorPlaceholder->getBounds());
            editorPlaceholder->setVisible (false);
        }
    }
}
