/*
 * Renders the drum machine block by block and keeps its signal paths aligned in time. Parameter
 * changes are sorted by id to a strip, trigger, bus, effect or the master stage, and those that
 * can alter a delay start the latency updates. These begin with the bus chains, since the waits of
 * instruments and triggers are derived from the bus totals. In a block the sources are rendered,
 * those routed to the master are summed, then the buses and the master stage run over that sum. A
 * mix fed nothing for long enough sleeps until a source sounds again.
 */
#include "engine/DrumMachineCore.h"

#include "engine/MixSums.h"
#include "engine/MeterFeeding.h"

#include <algorithm>
#include <cmath>

using namespace BRUMVELT;

void BasePluginCore::updateAllParameters (const ParameterSource& source)
{
    // The begin and end hooks frame the update even when the parameters themselves are skipped.
    beginParameterUpdate();
    if (! skipsParameterUpdate())
    {
        const auto ranges = getParameterRanges();
        ParameterReading r;
        // An empty list of ranges stands for the whole set, which is read by position; otherwise
        // the ids of each range are read. A parameter the source cannot read is passed over in
        // both cases.
        if (ranges.isEmpty())
        {
            for (int i = 0; i < source.getNumParameters(); ++i)
                if (source.readByPosition (i, r))
                    parameterChanged (r);
        }
        else
        {
            for (int n = 0; n < ranges.getNumRanges(); ++n)
            {
                const auto range = ranges.getRange (n);
                // The end of a range is excluded: a range from 39 to 57 delivers ids 39 to 56.
                for (int id = range.getStart(); id < range.getEnd(); ++id)
                    if (source.readById (id, r))
                        parameterChanged (r);
            }
        }
    }
    endParameterUpdate();
}

//==============================================================================
DrumMachineCore::DrumMachineCore (const SampleRateConstants& constants, ParameterSource* parameterManager)
    : rateConstants (constants), manager (parameterManager),
      triggers { DrumMachineTrigger (constants), DrumMachineTrigger (constants), DrumMachineTrigger (constants) },
      bus1 (constants, InsertBus::Role::sending, 668), bus2 (constants, InsertBus::Role::receiving, 56789),
      masterStage (constants),
      effectMeters { { constants, meterScale }, { constants, meterScale }, { constants, meterScale }, { constants, meterScale },
                     { constants, meterScale }, { constants, meterScale }, { constants, meterScale }, { constants, meterScale },
                     { constants, meterScale }, { constants, meterScale }, { constants, meterScale }, { constants, meterScale },
                     { constants, meterScale }, { constants, meterScale }, { constants, meterScale }, { constants, meterScale },
                     { constants, meterScale }, { constants, meterScale }, { constants, meterScale }, { constants, meterScale } }
{
    masterBuffer.clear();
    // The later triggers share the pulse steps of trigger 0. Array elements are destroyed last to
    // first, so trigger 0 outlives those that share with it.
    for (int t = 1; t < numTriggers; ++t)
        triggers[t].sharePulseSteps (triggers[0]);
}

DrumMachineCore::~DrumMachineCore() = default;

void DrumMachineCore::setInsertEffect (int type, std::unique_ptr<InsertEffect> effect)
{
    if (type < 0 || type >= numInsertEffects)
        return;
    if (effect != nullptr)
    {
        // The effect gets the current settings before it is installed, because tempo and quality
        // are otherwise passed on only when they are set. A null effect empties the slot.
        effect->prepare (rateConstants, blockSize);
        effect->setTempo (tempo);
        effect->setProcessingQuality ((int) masterStage.getQuality());
    }
    effects[type] = std::move (effect);
    // Both updates read the installed effects, so they must follow the assignment: the new effect
    // may have another latency or side-chain instrument than the old one.
    updateAllPathLatencies();
    updateSidechainTaps();
}

void DrumMachineCore::setTempo (double bpm)
{
    // The limited tempo is kept, so that an effect installed later can be given it too.
    tempo = juce::jlimit (1.0, 1000.0, bpm);
    for (auto& e : effects)
        if (e != nullptr)
            e->setTempo (tempo);
}

void DrumMachineCore::syncToPosition (double ppqPosition)
{
    // NaN or an infinite position is dropped here, and the effects stay at the position they had.
    if (! std::isfinite (ppqPosition))
        return;

    for (auto& e : effects)
        if (e != nullptr)
            e->syncToPosition (ppqPosition);
}

//==============================================================================
void DrumMachineCore::prepare (bool sampleRateChanged, bool blockSizeChanged)
{
    if (sampleRateChanged)
    {
        // What a voice held at the old rate (envelopes, resampler and filter histories, a
        // gate counted in the old rate's samples) would sound wrongly at the new one: every
        // voice, trigger and strip starts from rest, as at a fresh start.
        for (auto* inst : instruments)
            if (inst != nullptr)
            {
                inst->resetForRateChange();
                inst->prepare();
            }
        for (auto& t : triggers)
        {
            t.resetForRateChange();
            t.prepare();
        }
        for (auto& e : effects)
            if (e != nullptr)
                e->prepare (rateConstants, blockSize);
    }
    if (blockSizeChanged)
    {
        for (auto* inst : instruments)
            if (inst != nullptr)
                inst->setBlockSize (blockSize);
        for (auto& t : triggers)
            t.setBlockSize (blockSize);
        bus1.setBlockSize (blockSize);
        bus2.setBlockSize (blockSize);
        if (masterBuffer.getNumChannels() != 2 || masterBuffer.getNumSamples() != blockSize)
        {
            masterBuffer.setSize (2, blockSize, false, true, true);
            masterBuffer.clear();
        }
    }
    // The effects are reset on each prepare, whether or not the rate or block size changed, and
    // after they have been prepared for a new rate.
    for (auto& e : effects)
        if (e != nullptr)
            e->reset();
    masterStage.prepare (blockSize);

    if (! presetLoadInProgress)
    {
        // The bus totals come first, because the waits set by updateMasterLatency and
        // updateBusSendLatency are worked out from them.
        updateBusChainLatencies();
        updateMasterLatency();
        updateBusSendLatency();
        updateStripLookAhead();
    }
}

//==============================================================================
int DrumMachineCore::getEffectLatency (int t) const noexcept
{
    // A switched-off or empty slot delays nothing, so it counts as 0, and so does a bad type
    // number.
    if (t < 0 || t >= numInsertEffects || ! effectEnabled[t] || effects[t] == nullptr)
        return 0;
    return juce::jmax (0, effects[t]->getLatencySamples());
}

int DrumMachineCore::getChainLatency (const InsertBus& bus, int slot) const noexcept
{
    // Adds up what a signal entering at this slot still has to pass, the slot itself included.
    // With latencies of 10, 0 and 64 in slots 1 to 3 and none after them, entering at slot 2 gives
    // 64 and at slot 1 gives 74. Slots count from 1, and a number out of range is moved to the
    // nearest slot.
    int sum = 0;
    for (int i = juce::jlimit (1, InsertBus::numSlots, slot); i <= InsertBus::numSlots; ++i)
        sum += getEffectLatency (bus.getSlotEffect (i));
    return sum;
}

void DrumMachineCore::updateBusChainLatencies()
{
    if (presetLoadInProgress)
        return;
    const int own1 = getChainLatency (bus1, 1), own2 = getChainLatency (bus2, 1);
    // The second figure is the bus's total. Bus 2 also receives Bus 1's send, so its total
    // includes Bus 1's chain: with chains of 100 and 50 samples the totals are 100 and 150.
    bus1.setLatencies (own1, own1);
    bus2.setLatencies (own2, own2 + own1);
}

void DrumMachineCore::updateBusSendLatency()
{
    if (presetLoadInProgress)
        return;
    // Bus 1's result waits for all of Bus 2's chain, and its send waits before entering
    // Bus 2 for the slots it skips, so neither leads what went through Bus 2.
    const int fromSendSlot = getChainLatency (bus2, bus1.getSendSlot());
    // If Bus 2's chain takes 100 samples and the part from the send slot on takes 70, Bus 1's
    // result waits 100 samples and its send waits 30.
    bus1.setSendAlignment (bus2.getOwnLatency(), bus2.getOwnLatency() - fromSendSlot);
}

void DrumMachineCore::updateMasterLatency()
{
    if (presetLoadInProgress)
        return;
    // The stored figure is also part of the waits of the instrument and trigger outputs, so it is
    // set before the path updates below. Those read the bus totals as well, which must be current
    // by then.
    masterLatency = masterStage.getLatencySamples();
    bus1.setOutputAlignment (masterLatency);
    bus2.setOutputAlignment (masterLatency);
    updateInstrumentPathLatencies();
    updateTriggerPathLatencies();
}

void DrumMachineCore::updateInstrumentPathLatency (DrumMachineInstrument* inst)
{
    if (presetLoadInProgress || inst == nullptr)
        return;
    const auto& s = inst->strip;
    // The chain latency from the entry slot to the end of the bus. A route other than Bus 1 is
    // counted as Bus 2, the master route included.
    const int a = getChainLatency (s.getRoute() == Route::Bus1 ? bus1 : bus2, s.getBusSlot());
    const int sl = getChainLatency (s.getSendRoute() == Route::Bus1 ? bus1 : bus2, s.getSendSlot());
    // The wait is the bus's total less what the signal still passes on its own. With totals of 100
    // for Bus 1 and 150 for Bus 2, entering Bus 1 where 70 samples remain means a wait of 30;
    // entering Bus 2 where 50 remain means a wait of 100, the time Bus 1 takes.
    applyAlignment (inst->busAlignDelay, (s.getRoute() == Route::Bus1 ? bus1.getLatency() : bus2.getLatency()) - a);
    applyAlignment (inst->sendAlignDelay, (s.getSendRoute() == Route::Bus1 ? bus1.getLatency() : bus2.getLatency()) - sl);
    // A signal that goes straight to the master skips both buses, so it waits for Bus 2's total,
    // by which time the results of both buses have arrived.
    applyAlignment (inst->masterAlignDelay, bus2.getLatency());
    // The direct output skips the master stage too: with a Bus 2 total of 150 and a master latency
    // of 64 it waits 214 samples.
    applyAlignment (inst->outputAlignDelay, masterLatency + bus2.getLatency());
}

void DrumMachineCore::updateInstrumentPathLatencies()
{
    for (auto* inst : instruments)
        updateInstrumentPathLatency (inst);
}

void DrumMachineCore::updateTriggerPathLatency (DrumMachineTrigger& t)
{
    if (presetLoadInProgress)
        return;
    // The same sums as for an instrument, without the send, which triggers do not have.
    const auto& s = t.strip;
    const int a = getChainLatency (s.getRoute() == Route::Bus1 ? bus1 : bus2, s.getBusSlot());
    applyAlignment (t.busAlignDelay, (s.getRoute() == Route::Bus1 ? bus1.getLatency() : bus2.getLatency()) - a);
    applyAlignment (t.masterAlignDelay, bus2.getLatency());
    applyAlignment (t.outputAlignDelay, masterLatency + bus2.getLatency());
}

void DrumMachineCore::updateTriggerPathLatencies()
{
    for (auto& t : triggers)
        updateTriggerPathLatency (t);
}

void DrumMachineCore::updateAllPathLatencies()
{
    if (presetLoadInProgress)
        return;
    // The bus totals must be renewed before the other three, which read them. The master latency
    // is taken as last stored, and the strips' look-ahead is not touched here.
    updateBusChainLatencies();
    updateBusSendLatency();
    updateInstrumentPathLatencies();
    updateTriggerPathLatencies();
}

void DrumMachineCore::updateStripLookAhead()
{
    if (presetLoadInProgress)
        return;
    int lookAhead[numInstruments] {};
    int longest = 0;
    bool allOff = true;
    for (int k = 0; k < numInstruments; ++k)
    {
        if (instruments[k] == nullptr)
            continue;
        // Each strip is delayed by what its own look-ahead lacks to the longest one. Look-aheads
        // of 240, 48 and 0 samples give waits of 0, 192 and 240, and a strip latency of 240 for
        // all.
        lookAhead[k] = instruments[k]->strip.getOwnLookAhead();
        longest = juce::jmax (longest, lookAhead[k]);
        // This goes by the mode, not the length. A single strip whose mode is not Off keeps the
        // alignment in use for the others.
        allOff = allOff && instruments[k]->strip.getLookAheadMode() == InstrumentStrip::LookAhead::Off;
    }
    if (allOff)
        longest = 0;

    auto align = [] (InstrumentStrip& s, int d, bool allStripsOff)
    {
        // With each instrument's look-ahead off the alignment is removed altogether, so the strips
        // add no look-ahead latency.
        if (allStripsOff)
            s.clearAlignment();
        else
            s.setAlignment (d, d != 0);
    };
    for (int k = 0; k < numInstruments; ++k)
        if (instruments[k] != nullptr)
            align (instruments[k]->strip, longest - lookAhead[k], allOff);
    // Trigger outputs have no compressor; they wait for the longest look-ahead too, so a
    // trigger never leads its instrument.
    for (auto& t : triggers)
        align (t.strip, longest, allOff);
    stripLatency = longest;
}

void DrumMachineCore::updateSidechainTaps()
{
    auto source = [this] (int type)
    {
        // A dynamics effect that is switched off or absent gives -1, which matches no instrument
        // and so takes its tap away.
        return effectEnabled[type] && effects[type] != nullptr ? effects[type]->getSidechainInstrument() : -1;
    };
    const int s1 = source (InsertEffectType::InsertDynamics1);
    const int s2 = source (InsertEffectType::InsertDynamics2);
    for (int k = 0; k < numInstruments; ++k)
    {
        const bool tap = (s1 == k) || (s2 == k);
        // The tap lets triggerInstrument start a disabled instrument too, since the dynamics still
        // needs its signal.
        sidechainTap[k] = tap;
        if (auto* inst = instruments[k])
        {
            inst->feedsSidechain = tap;
            // The enabled state stays the same, but it is set again so that setEnabled runs with
            // the new side-chain flag in place.
            inst->setEnabled (inst->enabled);
        }
    }
}

//==============================================================================
void DrumMachineCore::resetVoices()
{
    for (auto* inst : instruments)
        if (inst != nullptr)
            inst->resetForPresetLoad();
    for (auto& t : triggers)
        t.resetForPresetLoad();
}

void DrumMachineCore::beginPresetLoad (int presetType)
{
    // While this flag is set the latency updates return at once, so the many parameters of a
    // preset do not each recompute them. endPresetLoad catches up.
    presetLoadInProgress = true;
    if (presetType == 0 || presetType == 1)
    {
        resetVoices();
    }
    else if (presetType >= 4 && presetType <= 10)
    {
        // Types 4 to 10 stand for one instrument each: type 6 resets instrument 2 and leaves the
        // others sounding.
        if (auto* inst = instruments[presetType - 4])
            inst->resetForPresetLoad();
    }
}

void DrumMachineCore::endPresetLoad (int presetType)
{
    // The flag must be cleared before the updates below, which would otherwise return without
    // doing anything.
    presetLoadInProgress = false;
    if (presetType == 0 || presetType == 1)
    {
        for (auto* inst : instruments)
            if (inst != nullptr)
            {
                inst->strip.setProcessingEnabled (true);
                // The smoothed values jump to what the preset has set, so the first hit does not
                // start with a glide from the old sound.
                inst->strip.snapSmoothedValues();
            }
        for (auto& t : triggers)
        {
            t.strip.setProcessingEnabled (true);
            t.strip.snapSmoothedValues();
        }
        updateBusChainLatencies();
        updateMasterLatency();
        updateBusSendLatency();
        updateStripLookAhead();
    }
    else if (presetType == 2)
    {
        updateMasterLatency();
    }
    else if (presetType >= 4 && presetType <= 10)
    {
        if (auto* inst = instruments[presetType - 4])
        {
            inst->strip.setProcessingEnabled (true);
            inst->strip.snapSmoothedValues();
            updateInstrumentPathLatency (inst);
        }
        // One instrument's new look-ahead can change the longest one, so the strips of the others
        // are realigned as well.
        updateStripLookAhead();
    }
}

//==============================================================================
void DrumMachineCore::parameterChanged (const ParameterReading& p)
{
    const int id = p.id;
    if (id >= 1088 && id <= 7119)
    {
        // Each instrument has its own thousand, with its strip rows starting at 88. Id 3095 gives
        // k = 2 and m = 3095 - 3000 - 88 = 7. Ids in the gaps give an m outside 0 to 31 and are
        // dropped: 1500 gives 412 and 2050 gives -38.
        const int k = (id - 1000) / 1000;
        const int m = id - 1000 * (k + 1) - 88;
        if (k >= 0 && k < numInstruments && m >= 0 && m <= 31)
            dispatchStrip (k, m, p);
        return;
    }
    if (id >= 39 && id <= 56)
    {
        // Six ids in a row belong to each trigger: id 52 passes both comparisons, so t is 2 and
        // the row is 52 - 12 - 39 = 1.
        const int t = (id >= 45) + (id >= 51);
        dispatchTrigger (t, id - 6 * t - 39, p);
        return;
    }
    if (id < 57 || id > 275)
        return;

    if (id <= 87 || id == 275)
    {
        if (masterStage.setParameter (p))
            updateMasterLatency();
        // The effects follow the master's quality setting. It is read back from the master stage,
        // so this must come after setParameter.
        if (id == 275)
            for (auto& e : effects)
                if (e != nullptr)
                    e->setProcessingQuality ((int) masterStage.getQuality());
        return;
    }
    switch (id)
    {
        // Another order can put other effects on the bus or move them past the entry slots, so the
        // waits of all paths are worked out again.
        case 120: bus1.setChainOrder (p.intValue); updateAllPathLatencies(); updateBusSendLatency(); return;
        case 121: bus1.setSendPreLevel (p.boolValue); return;
        case 122: bus1.setSendAmount (p.sendGain (p.squareLevel())); return;
        // Moving the send changes how much of Bus 2's chain it skips, but no bus total, so its own
        // wait is enough to update.
        case 123: bus1.setSendSlot (p.intValue); updateBusSendLatency(); return;
        case 124: bus1.setLevel (p.squareLevel()); return;
        case 125: bus2.setChainOrder (p.intValue); updateAllPathLatencies(); updateBusSendLatency(); return;
        case 126: bus2.setLevel (p.squareLevel()); return;
        default: break;
    }
    // The ids left over are looked up among the effects; one that belongs to none is ignored.
    const int type = getInsertEffectForId (id);
    if (type != InsertNone)
        dispatchEffect (type, p);
}

void DrumMachineCore::dispatchStrip (int k, int m, const ParameterReading& p)
{
    auto* inst = instruments[k];
    if (inst == nullptr)
        return;
    // A false result means that no delay needs to be worked out again.
    if (! inst->strip.setParameter (m, p))
        return;
    // Rows 14 and 15 bear on the look-ahead, which concerns the alignment of all strips; the other
    // rows reported here concern the path of this instrument alone.
    if (m == 14 || m == 15)
        updateStripLookAhead();
    else
        updateInstrumentPathLatency (inst);
}

void DrumMachineCore::dispatchTrigger (int t, int row, const ParameterReading& p)
{
    auto& trig = triggers[t];
    switch (row)
    {
        case 0: trig.setEnabled (p.boolValue); break;
        // Trigger rows are translated to the row numbers of an instrument strip. Those sent to 21
        // and 22 are followed by a path update, as the waits depend on where the strip leads.
        case 1: trig.strip.setParameter (21, p); updateTriggerPathLatency (trig); break;
        case 2: trig.strip.setParameter (22, p); updateTriggerPathLatency (trig); break;
        // The limit keeps the source a valid instrument number, whatever the parameter holds.
        case 3: trig.source = juce::jlimit (0, numInstruments - 1, p.intValue); break;
        case 4: trig.strip.setParameter (23, p); break;
        case 5: trig.strip.setParameter (25, p); break;
        default: break;
    }
}

void DrumMachineCore::dispatchEffect (int type, const ParameterReading& p)
{
    ParameterReading r = p;
    // The effect sees the id counted from its own first id, so both effects of a pair receive the
    // same row numbers.
    r.row = p.id - getInsertEffectFirstId (type);
    // The switch is kept here even when the slot is empty, and it is stored before effectSwitched,
    // whose updates read it.
    if (r.row == 0)
        effectEnabled[type] = p.boolValue;
    if (effects[type] != nullptr)
        effects[type]->parameterChanged (r);

    const bool dynamics = type == InsertEffectType::InsertDynamics1 || type == InsertEffectType::InsertDynamics2;
    if (r.row == 0)
        effectSwitched (type);
    // Mode and look-ahead change the Dynamics latency either way (a switch to VCA drops it).
    else if (dynamics && (r.row == 1 || r.row == 2))
        updateAllPathLatencies();
    else if (dynamics && (r.row == 5 || r.row == 6))
        updateSidechainTaps();
}

void DrumMachineCore::effectSwitched (int type)
{
    const bool dynamics = type == InsertEffectType::InsertDynamics1 || type == InsertEffectType::InsertDynamics2;
    // Only these types start a latency update when switched; for the others, such as the EQs, the
    // waits stay as they are.
    const bool latent = dynamics || type == InsertEffectType::InsertReverb || type == InsertEffectType::InsertBitCrusher;
    if (latent)
        updateAllPathLatencies();
    // An enabled dynamics effect counts as a side-chain listener, so switching it can add or
    // remove a tap.
    if (dynamics)
        updateSidechainTaps();
    if (latent)
        updateBusSendLatency();
}

void DrumMachineCore::setEffectEnabled (int type, bool enabled)
{
    if (type < 0 || type >= numInsertEffects)
        return;
    // This takes the same path as the effect's row 0, except that the effect itself is not told.
    effectEnabled[type] = enabled;
    effectSwitched (type);
}

void DrumMachineCore::snapSmoothedValues() noexcept
{
    for (auto* inst : instruments)
        if (inst != nullptr)
        {
            inst->strip.snapSmoothedValues();
            inst->snapVoiceSmoothing();
        }
    for (auto& t : triggers)
        t.strip.snapSmoothedValues();
    for (auto& e : effects)
        if (e != nullptr)
            e->snapSmoothing();
    snapBusSmoothing();
    masterStage.snapSmoothing();
}

void DrumMachineCore::snapBusSmoothing() noexcept
{
    bus1.snapSmoothing();
    bus2.snapSmoothing();
}

void DrumMachineCore::instrumentsChanged()
{
    // A replaced voice brings a strip with its own route, slots and look-ahead, and without the
    // side-chain flag its slot may need, so taps and waits are all set again.
    updateSidechainTaps();
    updateAllPathLatencies();
    updateStripLookAhead();
}

//==============================================================================
void DrumMachineCore::triggerInstrument (int i, double velocity)
{
    if (i < 0 || i >= numInstruments)
        return;
    // The effects hear of each hit with a valid number, even if the instrument is disabled or its
    // slot is empty.
    for (auto& e : effects)
        if (e != nullptr)
            e->instrumentTriggered (i);

    auto* inst = instruments[i];
    if (inst != nullptr && (inst->enabled || sidechainTap[i]))
        inst->noteOn (velocity * 1.377);

    // Unlike the voice, a trigger needs its source instrument to be enabled: a disabled one that
    // sounds just for a side chain fires no trigger.
    for (auto& t : triggers)
        if (t.source == i && t.enabled && inst != nullptr && inst->enabled)
            t.noteOn (0.0);
}

bool DrumMachineCore::isActiveForBuses() const noexcept
{
    // An enabled effect that still has a tail keeps the mix awake after its input has gone quiet.
    for (int t = 0; t < numInsertEffects; ++t)
        if (effectEnabled[t] && effects[t] != nullptr && effects[t]->hasTail())
            return true;
    return false;
}

void DrumMachineCore::collectBusInputs() noexcept
{
    bus1.clearInputs();
    bus2.clearInputs();
    auto busFor = [this] (Route route) -> InsertBus* { return route == Route::Bus1 ? &bus1 : (route == Route::Bus2 ? &bus2 : nullptr); };
    // Bus 1's send always enters Bus 2, ahead of the strips at its slot.
    bus2.addInput (bus1.getSendSlot(), bus1.getSend(), -1);
    for (auto* inst : instruments)
    {
        if (inst == nullptr || ! inst->strip.isMixEnabled())
            continue;
        const auto& s = inst->strip;
        // A strip routed to the master gets no bus here, but its send can still enter one.
        if (auto* bus = busFor (s.getRoute()))
            bus->addInput (s.getBusSlot(), s.busOutput, s.mainZeroSamples);
        if (auto* bus = busFor (s.getSendRoute()))
            bus->addInput (s.getSendSlot(), s.sendOutput, s.sendZeroSamples);
    }
    for (auto& t : triggers)
    {
        const auto& s = t.strip;
        if (auto* bus = busFor (s.getRoute()); bus != nullptr && s.isMixEnabled())
            bus->addInput (s.getBusSlot(), s.busOutput, s.mainZeroSamples);
    }
}

bool DrumMachineCore::runSlotEffect (int type, double* l, double* r, int from, int n) noexcept
{
    auto* effect = effects[type].get();
    const bool run = effectEnabled[type] && effect != nullptr;
    if (run)
    {
        const int sc = effect->getSidechainInstrument();
        const double* side = nullptr;
        // The effect works on a stretch that begins at from within the block, while the side-chain
        // buffer starts at the block's beginning, so the pointer is moved by the same amount.
        if (sc >= 0 && sc < numInstruments && instruments[sc] != nullptr)
            side = instruments[sc]->sidechainBuffer.getReadPointer (0) + from;
        // This is set for each stretch, null included, so that no pointer from an earlier stretch
        // or source is left in the effect.
        effect->setSidechain (side);
        effect->process (l, r, n);
    }
    // Each type has two meters side by side: type 3 uses 6 and 7. They are fed even when the
    // effect does not run, then as silence, so a switched-off effect does not leave its last level
    // standing.
    auto& ml = effectMeters[2 * type];
    auto& mr = effectMeters[2 * type + 1];
    meter_feeding::feedPairKnowingSilence (ml, l, ! run, mr, r, ! run, n);
    ml.publish();
    mr.publish();
    return run;
}

void DrumMachineCore::renderSource (DrumMachineInstrument& s, bool hasSend, int n, bool (&derivedSilent)[2]) noexcept
{
    // The strip writes only what is read later: the bus or master output its route takes
    // and, for instruments, the send. An alignment delay holding samples keeps reading
    // its output, so the ring stays as it would be when the route changes back. A bus or
    // master output behind a delay is not written by the strip: its delay takes the direct
    // output's samples (the same values) before that output's own delay moves them.
    auto& st = s.strip;
    const bool toMaster = st.getRoute() == Route::Master;
    const bool busDelayed = s.busAlignDelay.getDelay() != 0, masterDelayed = s.masterAlignDelay.getDelay() != 0;
    st.setOutputsRead (InstrumentStrip::DirectOutput
                       | (! toMaster && ! busDelayed ? InstrumentStrip::BusOutput : 0)
                       | (toMaster && ! masterDelayed && ! mastersFromDirect (s) ? InstrumentStrip::MasterOutput : 0)
                       | (hasSend || s.sendAlignDelay.getDelay() != 0 ? InstrumentStrip::SendOutput : 0));
    s.render (n);

    // Every delay runs whatever the source's state, except where it would give back a block
    // of +0 unchanged: a silent block into a ring whose reachable samples are all +0 (a delay
    // of 0 leaves the samples as they are anyway).
    const bool mainSilent = st.mainZeroSamples >= n, sendSilent = st.sendZeroSamples >= n;
    // Set once one of the derived delays has moved samples; a silent block can then still bring
    // out sound from earlier blocks.
    bool mainMoved = false;
    // The output of the route not taken is read by no one: its ring alone moves on.
    auto derive = [&] (CompensationDelay& d, juce::AudioBuffer<double>& out, bool& silent, bool read)
    {
        if (mainSilent && d.holdsOnlyZeros())
        {
            // The flag remembers that this output already holds zeros, so a long silence clears
            // the buffer once and not in each block.
            if (! silent && read)
            {
                out.clear();
                silent = true;
            }
            return;
        }
        mainMoved = true;
        if (! read)
        {
            d.record (st.directOutput.getReadPointer (0), st.directOutput.getReadPointer (1), n);
            return;   // out keeps what it held, so does its flag
        }
        d.processInto (st.directOutput.getReadPointer (0), st.directOutput.getReadPointer (1),
                       out.getWritePointer (0), out.getWritePointer (1), n);
        silent = false;
    };
    if (masterDelayed)
        derive (s.masterAlignDelay, st.masterOutput, derivedSilent[0], toMaster);
    if (busDelayed)
        derive (s.busAlignDelay, st.busOutput, derivedSilent[1], ! toMaster);
    auto align = [n] (CompensationDelay& d, juce::AudioBuffer<double>& b, bool silent)
    {
        // The result tells whether the delay ran, and so whether the output may hold older signal
        // although this block's input is silent.
        if (d.getDelay() == 0 || (silent && d.holdsOnlyZeros()))
            return false;
        d.process (b.getWritePointer (0), b.getWritePointer (1), n);
        return true;
    };
    // The call to align must stay on the left: with mainMoved first, the || would skip it and the
    // direct output would not be delayed. A count of 0 makes later readers treat the block as
    // sounding.
    if (align (s.outputAlignDelay, st.directOutput, mainSilent) || mainMoved)
        st.mainZeroSamples = 0;   // the rings may hold signal
    if (hasSend && align (s.sendAlignDelay, st.sendOutput, sendSilent))
        st.sendZeroSamples = 0;
}

void DrumMachineCore::renderSources (int n) noexcept
{
    for (int k = 0; k < numInstruments; ++k)
        if (instruments[k] != nullptr)
            renderSource (*instruments[k], true, n, derivedSilent[k]);
    // The flags of the triggers follow those of the instruments in the same array, so trigger 0
    // uses the entry just after the last instrument.
    for (int t = 0; t < numTriggers; ++t)
        renderSource (triggers[t], false, n, derivedSilent[numInstruments + t]);
}

void DrumMachineCore::addSourcesToMaster (int n) noexcept
{
    // Strip outputs of +0 are not added; the first source is copied, the rest added in
    // order (as adding each into a buffer flagged clear would).
    const double* in[2][numInstruments + numTriggers];
    int count = 0;
    auto addMaster = [&] (const DrumMachineInstrument& s)
    {
        const auto& st = s.strip;
        // A strip whose zero count reaches n is silent for the whole block and is left out.
        if (st.getRoute() == Route::Master && st.isMixEnabled() && st.mainZeroSamples < n)
            if (const auto& from = masterFeed (s); ! from.hasBeenCleared())
            {
                in[0][count] = from.getReadPointer (0);
                in[1][count] = from.getReadPointer (1);
                ++count;
            }
    };
    for (auto* inst : instruments)
        if (inst != nullptr)
            addMaster (*inst);
    for (auto& t : triggers)
        addMaster (t);
    // With nothing to add, the buffer must still be cleared, as it holds the previous block's
    // output.
    if (count == 0)
    {
        masterBuffer.clear();
        return;
    }
    for (int ch = 0; ch < 2; ++ch)
        mix_sums::sum (mix_sums::Start::firstInput, masterBuffer.getWritePointer (ch), in[ch], count, n);
}

void DrumMachineCore::collectMixInputs (int n) noexcept
{
    // Lists the channels that can make the mix sound, so that runMix can search them for silence.
    // The pointers are good for this block only and are gathered again in the next.
    numMixInputs = 0;
    auto take = [this] (const juce::AudioBuffer<double>& b, int channels)
    {
        for (int ch = 0; ch < channels; ++ch)
            mixInputs[numMixInputs++] = b.getReadPointer (ch);
    };
    auto source = [&] (const DrumMachineInstrument& s, bool hasSend)
    {
        const auto& st = s.strip;
        if (! st.isMixEnabled())
            return;
        if (st.mainZeroSamples < n)
            take (st.getRoute() == Route::Master ? masterFeed (s) : st.busOutput, 2);
        if (hasSend && st.sendZeroSamples < n)
            take (st.sendOutput, 2);
    };
    for (auto* inst : instruments)
        if (inst != nullptr)
            source (*inst, true);
    for (auto& t : triggers)
        source (t, false);
    // A side-chain source counts as an input of its own, since it can drive an effect while its
    // strip is kept out of the mix.
    for (int t = 0; t < numInsertEffects; ++t)
        if (effectEnabled[t] && effects[t] != nullptr)
            if (const int sc = effects[t]->getSidechainInstrument(); sc >= 0 && sc < numInstruments && instruments[sc] != nullptr)
                take (instruments[sc]->sidechainBuffer, 1);
}

int DrumMachineCore::firstFeedingSample (int from, int to) const noexcept
{
    // Returns to when the whole stretch is zero. Each find shortens the search: if one channel
    // first sounds at 40, the next is searched only up to 39.
    int first = to;
    for (int k = 0; k < numMixInputs; ++k)
    {
        const double* x = mixInputs[k];
        for (int i = from; i < first; ++i)
            if (x[i] != 0.0)
            {
                first = i;
                break;
            }
    }
    return first;
}

int DrumMachineCore::lastFeedingSample (int to) const noexcept
{
    // Searches backwards from to down to the start of the block and returns -1 when there is
    // nothing but zeros. Later channels are searched only after the last find.
    int last = -1;
    for (int k = 0; k < numMixInputs; ++k)
    {
        const double* x = mixInputs[k];
        for (int i = to - 1; i > last; --i)
            if (x[i] != 0.0)
            {
                last = i;
                break;
            }
    }
    return last;
}

void DrumMachineCore::clearMixOutputs (int from, int to) noexcept
{
    // A sleeping mix leaves silence on the bus outputs, never an earlier block.
    bus1.clearOutputs (from, to);
    bus2.clearOutputs (from, to);
}

void DrumMachineCore::runBuses (int from, int to) noexcept
{
    const int n = to - from;
    auto runSlot = [this, from] (int type, double* l, double* r, int count) { return runSlotEffect (type, l, r, from, count); };
    // Bus 1 runs first because its send goes into Bus 2. The master stage comes last and works in
    // place on the sum of the strips and both buses.
    bus1.process (from, to, runSlot);
    bus2.process (from, to, runSlot);
    bus1.mixInto (masterBuffer, from, to);
    bus2.mixInto (masterBuffer, from, to);
    masterStage.process (masterBuffer.getWritePointer (0) + from, masterBuffer.getWritePointer (1) + from, n);
}

void DrumMachineCore::runMix (int n) noexcept
{
    const long long start = samplesRendered;
    collectMixInputs (n);
    collectBusInputs();
    for (int pos = 0; pos < n;)
    {
        if (mixAsleep)
        {
            // Asleep, the mix skips ahead to the first sample that feeds it, so it wakes exactly
            // there and not at the block's start. If there is none, the rest of the block stays
            // silent.
            const int wake = firstFeedingSample (pos, n);
            clearMixOutputs (pos, wake);
            if (wake == n)
                break;
            mixAsleep = false;
            pos = wake;
        }
        // The next point of the grid at which the mix has been fed nothing for long enough.
        int end = n;
        bool mayRest = false;
        // The grid counts samples since rendering began, so the points of rest do not depend on
        // how the host cuts its blocks. The division rounds down and one step is added: with a
        // grid of 64 and a position of 100 the first point is 128, and from 128 it is 192. The
        // point thus lies after pos, and the loop moves on.
        for (long long g = (start + pos) / restGrid * restGrid + restGrid; g <= start + n; g += restGrid)
        {
            const int last = lastFeedingSample ((int) (g - start));
            // If a block starts at 1000 and its last sounding sample is number 20, the quiet began
            // at 1021. If nothing has sounded in it so far, the quiet goes back to an earlier
            // block, as kept in quietFrom.
            const long long quietSince = last >= 0 ? start + last + 1 : quietFrom;
            if (g - quietSince >= quietBeforeRest)
            {
                end = (int) (g - start);
                mayRest = true;
                break;
            }
        }
        runBuses (pos, end);
        pos = end;
        // The tails are asked after the buses have run up to the grid point. If one still sounds,
        // the mix stays awake and tries again at the next point.
        if (mayRest && ! isActiveForBuses())
            mixAsleep = true;
    }
    // Carried over to the next block, so that a silence longer than one block is counted in full.
    if (const int last = lastFeedingSample (n); last >= 0)
        quietFrom = start + last + 1;
}

void DrumMachineCore::process (int numSamples, bool)
{
    juce::ScopedNoDenormals noDenormals;   // the engine sets this too; the core never relies on it
    // The shortest buffer sets the limit, so a longer request is cut and not written past an end.
    // With nothing to render, the sample count stays as it is.
    const int n = std::min ({ numSamples, blockSize, masterBuffer.getNumSamples(),
                              bus1.getNumSamples(), bus2.getNumSamples() });
    if (n <= 0)
        return;

    renderSources (n);
    addSourcesToMaster (n);
    runMix (n);
    // Raised after the mix has run, because runMix takes this count as the position of the block's
    // first sample.
    samplesRendered += n;
}
