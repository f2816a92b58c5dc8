/*
 * Turns parameter changes into sequencer requests and into changes of other parameters, so
 * buttons, pattern selection and the shown bank stay in step. A change enters through
 * parameterChanged, which handles single parameters in a switch and rows of buttons by index
 * range. Pattern buttons go on to selectPattern, while followPlayingPattern works the other way,
 * from the sequencer's current pattern back to the selection. Both depend on the sequencer mode
 * and on whether it is running.
 */
#include "frame/DrumMachineReactions.h"
#include "parameters/ParameterManager.h"
#include "sequencer/PatternBank.h"
#include "sequencer/StepSequencer.h"

DrumMachineReactions::DrumMachineReactions (ParameterManager& m, StepSequencer& s)
    : sequencer (s)
{
    // A parameter that is not found may stay null here: the helpers below then give the fallback
    // or false, and set does nothing.
    intSeqParameter = m.getParameter (intSeq);
    viewModeParameter = m.getParameter (viewMode);
    modeParameter = m.getParameter (sequencerMode);
    followParameter = m.getParameter (patternFollow);
    stripParameter = m.getParameter (selectedStrip);
    drumMapInstrumentParameter = m.getParameter (selectedDrumMapInstrument);
    selectedPatternParameter = m.getParameter (selectedPattern);
}

int DrumMachineReactions::intValue (Parameter* p, int fallback) const noexcept
{
    return p != nullptr ? p->getIntValue() : fallback;
}

bool DrumMachineReactions::boolValue (Parameter* p) const noexcept
{
    return p != nullptr && p->getBoolValue();
}

void DrumMachineReactions::set (Parameter* p, int value)
{
    if (p != nullptr)
        p->setIntValue (value, true);
}

bool DrumMachineReactions::isSequencerRunning() const noexcept
{
    return sequencer.isRunningForOtherThreads();
}

void DrumMachineReactions::setShownBank (int bank) noexcept
{
    // With 48 patterns the limit is 48 / 12 - 1 = 3, so the bank stays within 0 to 3.
    shownBank.store (juce::jlimit (0, PatternBank::numPatterns / 12 - 1, bank));
}

void DrumMachineReactions::showBankOfSelectedPattern() noexcept
{
    setShownBank (intValue (selectedPatternParameter) / 12);
}

// The fallback is -1 and not 0, so a missing parameter is not taken for a choice of the first
// pattern.
void DrumMachineReactions::requestSelectedPattern()
{
    // A value past the bank's 48 slots asks for nothing.
    sequencer.requestPattern (intValue (selectedPatternParameter, -1));
}

// Returns true for every parameter it knows, even when the current state makes it do nothing, and
// false for the rest.
bool DrumMachineReactions::parameterChanged (const Parameter& parameter)
{
    const int index = parameter.getIndex();
    const bool on = parameter.getBoolValue();
    // While the sequencer runs in a mode other than live, a new selection changes what is selected
    // without requesting that pattern.
    const bool stoppedOrLive = ! isSequencerRunning() || intValue (modeParameter) == live;

    switch (index)
    {
        case intSeq:
            if (on)
                showBankOfSelectedPattern();
            return true;

        case sequencerMode:
            if (stoppedOrLive)
                requestSelectedPattern();
            if (boolValue (intSeqParameter))
                showBankOfSelectedPattern();
            return true;

        case patternFollow:
            if (on)
                followPlayingPattern();
            return true;

        case selectedPattern:
            if (stoppedOrLive)
                requestSelectedPattern();
            // The buttons show the selected pattern's bank, whatever order a restore or a
            // load brings the values in.
            showBankOfSelectedPattern();
            return true;

        case patternEditMode:
            sequencer.setTapRecording (parameter.getIntValue() == tapEditMode);
            return true;

        default:
            break;
    }

    // The view buttons are commands: their value is not read.
    if (index >= firstViewButton && index < firstViewButton + 4)
    {
        set (viewModeParameter, index - firstViewButton);
        return true;
    }

    if (index >= firstPatternButton && index < firstPatternButton + 12)
    {
        // Only the button going on selects; its going off is ignored. With bank 2 shown, the sixth
        // button gives 2 * 12 + 5 = 29.
        if (on)
            selectPattern (getShownBank() * 12 + index - firstPatternButton);
        return true;
    }

    // A bank is only shown while the sequencer does not follow a running pattern there.
    if (index >= firstBankButton && index < firstBankButton + 4)
    {
        if (on && (stoppedOrLive || ! boolValue (followParameter)))
            setShownBank (index - firstBankButton);
        return true;
    }

    if (index >= firstStripButton && index < firstStripButton + 7)
    {
        if (on)
            set (stripParameter, index - firstStripButton);
        return true;
    }

    if (index >= firstDrumMapButton && index < firstDrumMapButton + 7)
    {
        if (on)
            set (drumMapInstrumentParameter, index - firstDrumMapButton);
        return true;
    }

    return false;
}

void DrumMachineReactions::selectPattern (int a)
{
    if (! boolValue (intSeqParameter))
        return;

    const int mode = intValue (modeParameter);

    // Comes before the Host mode return below, so a stopped sequencer still gets the pattern when
    // the selection is left to follow.
    if ((! isSequencerRunning() || mode == live) && PatternBank::isValidIndex (a))
        sequencer.requestPattern (a);

    if (mode == host && boolValue (followParameter))
        return;

    if (PatternBank::isValidIndex (a))
    {
        set (selectedPatternParameter, a);
        // Also when the selection stays as it was (a scene load starting from its first
        // pattern while another bank was on view).
        setShownBank (a / 12);
    }
}

void DrumMachineReactions::followPlayingPattern()
{
    if (! boolValue (intSeqParameter) || intValue (modeParameter) != host || ! boolValue (followParameter))
        return;

    // An index outside the bank leaves both selection and shown bank as they were.
    const int current = sequencer.getCurrentPattern();

    if (! PatternBank::isValidIndex (current))
        return;

    set (selectedPatternParameter, current);
    setShownBank (current / 12);
}
