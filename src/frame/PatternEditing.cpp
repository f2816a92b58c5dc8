/*
 * Turns parameter changes into edits of the selected pattern. noteChange only sets a cell in
 * pending, on whatever thread made the change; deliver later empties the cells in index order and
 * hands each parameter to act. From there it goes to the randomizer, to a reload of the settings
 * when the pattern choice changed, or to the pattern itself. getPattern is asked anew for each of
 * these, so an edit lands in the pattern chosen at that moment. Row selection and the clipboard
 * are plain message-side state that the track commands and the randomizer share.
 */
#include "frame/PatternEditing.h"
#include "parameters/ParameterManager.h"
#include "sequencer/PatternBank.h"

namespace
{
bool isRandomizerAmount (int index) noexcept
{
    return (index >= Randomizer::firstAmountIndex && index <= Randomizer::lastAmountIndex)
        || index == Randomizer::accentAmountIndex;
}

// The range starts at drawNextIndex, which isCommand accepts too: a draw is noted as a press but
// routed to the randomizer, so callers that must tell the two apart test both.
bool isRandomizerSwitch (int index) noexcept
{
    return index >= Randomizer::drawNextIndex && index <= Randomizer::subStep4Index;
}

bool isCommand (int index) noexcept
{
    return (index >= PatternEditing::copyTrack && index <= PatternEditing::shiftPatternRight)
        || index == PatternEditing::patternClear || index == Randomizer::drawNextIndex || index == Randomizer::drawPrevIndex;
}

bool isActedOn (int index) noexcept
{
    return isRandomizerAmount (index) || isRandomizerSwitch (index) || isCommand (index)
        || index == PatternEditing::intSeq || index == PatternEditing::selectedPattern
        || (index >= PatternEditing::scaleRate && index <= PatternEditing::subStepEnd);
}
} // namespace

PatternEditing::PatternEditing (ParameterManager& m, PatternBank& b, juce::int64 seed, const PresetWork& lock)
    : manager (m), bank (b), randomizer (seed), workLock (lock)
{
    // The randomizer outlives the listeners during destruction (it is declared before them), which
    // is why the destructor takes these callbacks away again.
    randomizer.onChanged = [this]
    {
        // Randomized steps are an edit like any other: the name takes the mark.
        if (auto* p = getPattern())
            p->markModified();
        edited (true);
    };
    randomizer.setParameter = [this] (int index, bool on)
    {
        if (auto* p = parameter (index))
            p->setBoolValue (on, true);
    };

    // The amounts and allowed kinds as they stand; no pattern is edited yet.
    for (int index = 0; index <= lastIndex; ++index)
    {
        const bool amount = isRandomizerAmount (index);

        // The draws are skipped here: a draw parameter that happens to be on at start-up is no
        // press.
        if (amount || (isRandomizerSwitch (index) && ! isCommand (index)))
            if (auto* p = parameter (index))
                randomizer.parameterChanged (index, amount ? p->getNormalisedValue() : (p->getBoolValue() ? 1.0f : 0.0f));
    }
}

PatternEditing::~PatternEditing()
{
    randomizer.onChanged = nullptr;
    randomizer.setParameter = nullptr;
    randomizer.setTarget (nullptr);
}

Parameter* PatternEditing::parameter (int index) const
{
    return manager.getParameter (index);
}

bool PatternEditing::noteChange (const Parameter& p) noexcept
{
    const int index = p.getIndex();

    // The range test also guards the array access below: pending has cells for 0 to 351 only.
    if (index < firstIndex || index > lastIndex || ! isActedOn (index))
        return false;

    // A command counts when it turns on, even if it is off again by the delivery.
    if (isCommand (index))
    {
        // The release stores nothing, so a 2 already waiting survives it.
        if (p.getBoolValue())
            pending[(size_t) index].store (2);
    }
    else
    {
        int expected = 0;
        // Only an empty cell is set. The value is not kept: act reads the parameter at delivery,
        // so a length moved through 8, 12 and 16 before then is applied once, as 16.
        pending[(size_t) index].compare_exchange_strong (expected, 1);
    }

    // True for a command's release as well: it says whose parameter this is, not that something
    // now waits.
    return true;
}

bool PatternEditing::hasPending() const noexcept
{
    for (const auto& what : pending)
        if (what.load() != 0)
            return true;

    return false;
}

void PatternEditing::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (workLock.isHeldByCurrentThread());

    // The order matters: the pattern choice (273, 286) comes before the settings (316 to 326) and
    // the track commands (327 on). With pattern 5 and length 12 set together, 286 acts first, its
    // reload leaves length alone because cell 319 is still set, and 319 then puts 12 into pattern
    // 5.
    for (int index = firstIndex; index <= lastIndex; ++index)
    {
        if (pending[(size_t) index].load() == 0)
            continue;

        // Emptied before acting, so a change noted while act runs sets the cell again and is not
        // lost.
        const int what = pending[(size_t) index].exchange (0);

        if (what != 0)
            if (auto* p = parameter (index))
                act (*p, what == 2);
    }
}

Pattern* PatternEditing::getPattern() const
{
    auto* on = parameter (intSeq);
    auto* selected = parameter (selectedPattern);

    if (on == nullptr || selected == nullptr || ! on->getBoolValue())
        return nullptr;

    // "Selected Pattern" reaches past the bank's 48 slots: such a value edits nothing.
    const int index = selected->getIntValue();
    return PatternBank::isValidIndex (index) ? &bank.pattern (index) : nullptr;
}

void PatternEditing::edited (bool relayout)
{
    listeners.call ([relayout] (Listener& l) { l.patternEdited (relayout); });
}

void PatternEditing::act (Parameter& p, bool pressed)
{
    const int index = p.getIndex();

    // Tested before the pattern is looked up: amounts and switches must reach the randomizer even
    // while no pattern can be edited.
    if (isRandomizerAmount (index) || isRandomizerSwitch (index))
    {
        actOnRandomizer (p, pressed);
        return;
    }

    if (index == intSeq || index == selectedPattern)
    {
        // Settings first, then the listeners, so a redraw finds the new pattern's values. The
        // listeners are called even when no pattern is left to edit.
        reloadPatternSettings();
        edited (true);
        return;
    }

    auto* target = getPattern();

    if (target == nullptr)
        return;

    auto& pattern = *target;
    const bool anySelected = ! selectedRows.isEmpty();
    juce::SparseSet<int> allRows;
    allRows.addRange ({ 0, numRows });

    // A field that changed marks the pattern modified.
    auto exchange = [&pattern] (std::atomic<int>& field, int value)
    {
        // The atomic exchange returns the old value; an equal one leaves the modified mark alone,
        // so writing a pattern's own setting back to it is no edit.
        if (field.exchange (value) == value)
            return false;
        pattern.markModified();
        return true;
    };

    const int value = p.getIntValue();

    switch (index)
    {
        // Values are clamped to the field's range first: a rate of 7 is stored as 4. Rate,
        // modifier and length report an edit even when nothing changed.
        case scaleRate:         exchange (pattern.rate, juce::jlimit (0, 4, value)); edited (true); break;
        case scaleModifier:     exchange (pattern.modifier, juce::jlimit (0, 2, value)); edited (true); break;
        case shuffle:           if (exchange (pattern.shuffle, juce::jlimit (0, 100, value))) edited (false); break;
        case length:            pattern.setLength (value); edited (true); break;
        case dynamicsNormal:    if (exchange (pattern.normalVelocity, juce::jlimit (0, 127, value))) edited (true); break;
        case dynamicsAccented:  if (exchange (pattern.accentedVelocity, juce::jlimit (0, 127, value))) edited (true); break;
        case dynamicsBoost:     if (exchange (pattern.globalAccentBoost, juce::jlimit (0, 127, value))) edited (true); break;
        case flamDelay:         if (pattern.setGraceDelay (value)) edited (true); break;
        case flamVolume:        if (exchange (pattern.graceVolume, juce::jlimit (0, 100, value))) edited (true); break;
        case subStepStart:      if (exchange (pattern.startVolume, juce::jlimit (0, 100, value))) edited (true); break;
        case subStepEnd:        if (exchange (pattern.endVolume, juce::jlimit (0, 100, value))) edited (true); break;
        // No edited call here: a copy changes only the clipboard.
        case copyTrack:         if (pressed && anySelected) copySelectedTracks(); break;
        case pasteTrack:        if (pressed && anySelected) { pasteTracks(); edited (true); } break;
        case clearTrack:        if (pressed && anySelected) { pattern.clearTracks (selectedRows); edited (true); } break;
        case shiftTrackLeft:    if (pressed && anySelected) { pattern.shiftTracks (-1, selectedRows); edited (true); } break;
        case shiftTrackRight:   if (pressed && anySelected) { pattern.shiftTracks (1, selectedRows); edited (true); } break;
        case shiftPatternLeft:  if (pressed) { pattern.shiftTracks (-1, allRows); edited (true); } break;
        case shiftPatternRight: if (pressed) { pattern.shiftTracks (1, allRows); edited (true); } break;
        case patternClear:      if (pressed) { pattern.clearTracks (allRows); edited (true); } break;
        default: break;
    }
}

void PatternEditing::actOnRandomizer (Parameter& p, bool pressed)
{
    const int index = p.getIndex();
    // Target and rows go in before the parameter, since the choice may have changed since the last
    // call; the target is null when no pattern can be edited.
    randomizer.setTarget (getPattern());
    randomizer.setRows (selectedRows);

    if (isRandomizerAmount (index))
        randomizer.parameterChanged (index, p.getNormalisedValue());
    else if (isCommand (index))
        randomizer.parameterChanged (index, pressed ? 1.0f : 0.0f);
    else
        randomizer.parameterChanged (index, p.getBoolValue() ? 1.0f : 0.0f);

    // A draw moves through the history even when it changes no step.
    if (isCommand (index) && pressed)
        edited (false);
}

void PatternEditing::reloadPatternSettings()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    if (auto* name = parameter (patternName))
        name->setText (pattern->name, true);

    // In the order of the settings' parameters, 316 to 326.
    const int values[] = { pattern->rate.load(), pattern->modifier.load(), pattern->shuffle.load(), pattern->length.load(),
                           pattern->normalVelocity.load(), pattern->accentedVelocity.load(), pattern->globalAccentBoost.load(),
                           pattern->graceDelay.load(), pattern->graceVolume.load(), pattern->startVolume.load(), pattern->endVolume.load() };
    // 326 - 316 + 1 = 11 values. A missing entry stops the build, but two swapped ones compile and
    // would fill each other's parameters.
    static_assert (std::size (values) == (size_t) (subStepEnd - scaleRate + 1));

    // A setting changed since the last delivery is on its way to the pattern: it stays.
    for (int i = 0; i < (int) std::size (values); ++i)
        if (pending[(size_t) (scaleRate + i)].load() == 0)
            if (auto* p = parameter (scaleRate + i))
                p->setIntValue (values[i], true);
}

void PatternEditing::patternModified (int index)
{
    if (auto* selected = parameter (selectedPattern); selected != nullptr && selected->getIntValue() == index)
        reloadPatternSettings();
}

//==============================================================================
void PatternEditing::selectRow (int row, bool exclusive)
{
    if (! juce::isPositiveAndBelow (row, numRows))
        return;

    // A click on the only selected row skips the clear, so the toggle below deselects it. With
    // rows 2 and 3 selected, an exclusive click on 3 leaves just 3, and a second one leaves none.
    if (exclusive && ! (selectedRows.size() == 1 && selectedRows.contains (row)))
        selectedRows.clear();

    if (selectedRows.contains (row))
        selectedRows.removeRange ({ row, row + 1 });
    else
        selectedRows.addRange ({ row, row + 1 });

    randomizer.setRows (selectedRows);
    listeners.call ([] (Listener& l) { l.rowSelectionChanged(); });

    // Only an instrument row that has just become selected moves the strip; the accent row, 7, has
    // none.
    if (row < numInstrumentRows && selectedRows.contains (row))
        if (auto* p = parameter (selectedStrip))
            p->setIntValue (row, true);
}

void PatternEditing::copySelectedTracks()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    // Slots fill with the accent first, then the instruments upwards: rows 1, 4 and 7 give slot 0
    // the accent, slot 1 row 1 and slot 2 row 4. pasteTracks relies on this order.
    clipboardCount = 0;
    if (selectedRows.contains (accentRow))
        trackClipboard[(size_t) clipboardCount++].copyFrom (pattern->globalAccent());

    for (int row = 0; row < numInstrumentRows; ++row)
        if (selectedRows.contains (row))
            trackClipboard[(size_t) clipboardCount++].copyFrom (pattern->track (row));
}

void PatternEditing::pasteTracks()
{
    auto* pattern = getPattern();

    if (pattern == nullptr || selectedRows.isEmpty() || clipboardCount <= 0)
        return;

    // Slots go to the selected rows by order, not by the row they came from: rows 1 and 4 copied,
    // then pasted onto 2 and 5, land there in turn. Selected rows beyond the clipboard's count
    // keep their steps.
    int i = 0;
    if (selectedRows.contains (accentRow))
    {
        auto& accent = pattern->globalAccent();
        // The accent row takes slot 0 whatever it was copied from, reduced to on or off; a step's
        // other flags are dropped.
        for (int s = 0; s < PatternRows::maxSteps; ++s)
            accent.setStep (s, (trackClipboard[0].getStep (s) & StepFlags::On) != 0 ? 1 : 0);
        i = 1;
    }

    for (int row = 0; row < numInstrumentRows && i < clipboardCount; ++row)
        if (selectedRows.contains (row))
            pattern->track (row).copyFrom (trackClipboard[(size_t) i++]);

    // Like the copy, the paste leaves the name's mark alone; the bank, the host and the scene
    // still hear of the change.
    pattern->notifyChanged();
}
