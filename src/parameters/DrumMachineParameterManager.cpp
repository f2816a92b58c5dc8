/*
 * Builds the drum machine's parameters and keeps them consistent with one another. The table is
 * loaded first and pointers to the parameters needed later are cached; strip copies, routings and
 * preset names are then added on top. Proxies 88 to 119 stand for the strip of the selected
 * instrument, and parameterChanged carries a change on either side to the other through the cached
 * arrays. Mute and solo clicks and effect-order edits work from the same cache, where a missing
 * parameter is a null entry.
 */
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/InstrumentNames.h"
#include "parameters/InstrumentTypes.h"

#include <cmath>

namespace
{
constexpr int numInstruments = DrumMachineParameterManager::numInstrumentsHere;

// Copy ids are 1000 * (instrument + 1) + proxy id: 3095 splits into row 95 and k = 2 and passes,
// while proxy 95 itself gives k = -1 and fails.
bool isStripCopyIndex (int id) noexcept
{
    const int row = id % 1000;
    const int k = id / 1000 - 1;
    return id > 0 && k >= 0 && k < numInstruments && row >= DrumMachineParameterManager::proxyFirst
           && row <= DrumMachineParameterManager::proxyLast;
}
} // namespace

DrumMachineParameterManager::DrumMachineParameterManager (BasePlugin* ownerIn, std::function<bool()> isOwnerRestoringState)
    : owner (ownerIn), restoringStateQuery (std::move (isOwnerRestoringState))
{
    // The tables are built before the parameters exist, because createFloatParameter hands out
    // pointers to these wrappers.
    lfoFrequencyWrapper.buildTables();
    delayFilterWrapper.buildTables();

    juce::StringArray codes;
    // Index -1 supplies the extra leading entry of the first list. It is removed before the plain
    // list is joined, so an instrument sits one item later in the list with the extra entry.
    for (int i = -1; i < numInstruments; ++i)
        codes.add (InstrumentNames::getInstrumentCode (i));
    instrumentCodesWithNone = codes.joinIntoString (";");
    codes.remove (0);
    instrumentCodes = codes.joinIntoString (";");

    // Equal ends make a range of the single index 273.
    padlock.setRange (intSeqIndex, intSeqIndex);
}

DrumMachineParameterManager::~DrumMachineParameterManager()
{
    // Done in the destructor body, while the arrays and the padlock used by parameterChanged still
    // exist.
    stopNotificationDelivery();
}

// Separate from the constructor because virtual overrides in a derived class cannot be reached
// until construction is complete. The strip copies need the proxies, which parameterTableLoaded
// fills. Routings and presets record their own defaults, as the snapshot is taken before they
// exist.
void DrumMachineParameterManager::buildParameters()
{
    loadParameterTable (getParameterTableText(), getParameterTableLength());
    captureDefaultValues();
    addInstrumentStripParameters();
    addOutputRoutingParameters();
    addRoutingEnabledParameters();
    addInstrumentPresetParameters();
}

//==============================================================================
FloatParameter* DrumMachineParameterManager::createFloatParameter (int index, const juce::String& name, float min, float max,
                                                                   float value, const juce::String& subtype)
{
    // The subtype text picks the curve. The EQ and strip level classes take no range, so min and
    // max are dropped for them; an unmatched subtype goes on to the base class.
    if (subtype == "EarlySizeParameter")
        return new EarlySizeParameter (index, name, min, max, value);
    if (subtype == "LateSizeParameter")
        return new LateSizeParameter (index, name, min, max, value);
    if (subtype == "AttenuationParameter")
        return new AttenuationParameter (index, name, min, max, value);
    if (subtype == "EQFrqParameter")
        return new EQFrqParameter (index, name, value);
    if (subtype == "EQBandwidthParameter")
        return new EQBandwidthParameter (index, name, value);
    if (subtype == "EQGainParameter")
        return new EQGainParameter (index, name, value);
    if (subtype == "DistortionGapParameter")
        return new DistortionGapParameter (index, name, min, max, value);
    if (subtype == "LFOFrequencyParameter")
        return new LFOFrequencyParameter (index, name, min, max, value, &lfoFrequencyWrapper);
    if (subtype == "DelayFilterFrequencyParameter")
        return new DelayFilterFrequencyParameter (index, name, min, max, value, &delayFilterWrapper);
    if (subtype == "StripLevel")
        return new StripLevelParameter (index, name, value);
    return ParameterManager::createFloatParameter (index, name, min, max, value, subtype);
}

EnumParameter* DrumMachineParameterManager::createEnumParameter (int index, const juce::String& name, const juce::String& items,
                                                                 const juce::String& value, const juce::String& subtype)
{
    // These two subtypes ignore the item text from the caller and use the code lists joined in the
    // constructor.
    if (subtype == "InstrTypeAbbr")
        return new EnumParameter (index, name, instrumentCodes, value);
    if (subtype == "InstrTypeAbbrWithNone")
        return new EnumParameter (index, name, instrumentCodesWithNone, value);
    return new EnumParameter (index, name, items, value);
}

IntParameter* DrumMachineParameterManager::createIntParameter (int index, const juce::String& name, int min, int max, int value)
{
    // Both effect orders need the class that enforces the reorder rule; storeChainOrder later
    // looks for this type.
    if (index == bus1ChainOrderIndex || index == bus2ChainOrderIndex)
        return new ChainOrderParameter (index, name, min, max, value);
    return ParameterManager::createIntParameter (index, name, min, max, value);
}

ParameterFormatter* DrumMachineParameterManager::getFormatterFor (int index)
{
    return (index == 132 || index == 208) ? this : nullptr;
}

void DrumMachineParameterManager::parameterTableLoaded()
{
    // The array is indexed by id - 88, and a proxy that the table lacks stays null.
    for (int i = proxyFirst; i <= proxyLast; ++i)
    {
        if (auto* p = getParameter (i))
        {
            proxies[i - proxyFirst] = p;
            p->addListener (this);
        }
    }

    // The cast gives null for a missing parameter and for one of another type, so users of these
    // pointers have to test them.
    selectedStrip = dynamic_cast<EnumParameter*> (getParameter (selectedStripIndex));
    if (selectedStrip != nullptr)
        selectedStrip->addListener (this);
    selectedDrumMapInstrument = dynamic_cast<EnumParameter*> (getParameter (selectedDrumMapInstrumentIndex));
    drumMapLearn = dynamic_cast<BoolParameter*> (getParameter (drumMapLearnIndex));
    selectedPattern = dynamic_cast<IntParameter*> (getParameter (selectedPatternIndex));
    hostLink = dynamic_cast<BoolParameter*> (getParameter (hostLinkIndex));
    sequencerMode = dynamic_cast<EnumParameter*> (getParameter (sequencerModeIndex));
    midiOut = dynamic_cast<BoolParameter*> (getParameter (enableMidiOutIndex));
    if (auto* p = getParameter (intSeqPadlockIndex))
        p->addListener (this);
    chainOrders[0] = dynamic_cast<IntParameter*> (getParameter (bus1ChainOrderIndex));
    chainOrders[1] = dynamic_cast<IntParameter*> (getParameter (bus2ChainOrderIndex));

    // The place in this list is the effect number taken by getEffectSwitch: effect 2 is switched
    // by parameter 154.
    static const int switchIds[10] = { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253 };
    for (int e = 0; e < 10; ++e)
        effectSwitches[e] = dynamic_cast<StateParameter*> (getParameter (switchIds[e]));

    for (int k = 0; k < numInstruments; ++k)
    {
        const auto code = InstrumentNames::getInstrumentCode (k);
        const char* const words[2] = { " Mute", " Solo" };
        for (int column = 0; column < 2; ++column)
        {
            // Found by name, so a renamed parameter or instrument code leaves the entry null.
            // Column 0 is mute and column 1 is solo.
            auto* p = dynamic_cast<StateParameter*> (getParameterByName (code + words[column]));
            muteSolo[k][column] = p;
            if (p != nullptr)
            {
                p->setMeta (true);
                p->addListener (this);
            }
        }
    }

    for (int id : { 225, 245, 259 })
        setIntValue (id, 1);
}

//==============================================================================
void DrumMachineParameterManager::addInstrumentStripParameters()
{
    for (int k = 0; k < numInstruments; ++k)
    {
        const auto code = InstrumentNames::getInstrumentCode (k);
        for (int i = proxyFirst; i <= proxyLast; ++i)
        {
            auto* source = proxies[i - proxyFirst];
            if (source == nullptr)
                continue;

            // Proxy 95 becomes 1095 for the first instrument and 7095 for the seventh, the
            // numbering that isStripCopyIndex takes apart.
            const int id = 1000 * (k + 1) + i;
            // A copy's default is its table row's, so loads that lack it do not reset it to an empty text.
            auto* copy = source->clone (id, code + " " + source->getName());
            // A refused copy is not cached, so its proxy has no partner for that instrument.
            if (! addDerivedParameter (copy, i))
                continue;

            stripCopies[k][i - proxyFirst] = copy;
            copy->addListener (this);
        }
    }

    // Runs after the cloning loop, so the copies are made while the proxies still have their
    // earlier automation flag.
    for (auto* p : proxies)
        if (p != nullptr)
            p->setAutomatable (false);
}

juce::String DrumMachineParameterManager::getOutputRoutingName (int i)
{
    static const char* const fixedNames[6] = { "Master Out", "Bus 1 Out", "Bus 2 Out", "Trigger 1 Out", "Trigger 2 Out", "Trigger 3 Out" };
    if (juce::isPositiveAndBelow (i, 6))
        return fixedNames[i];
    // Entries 6 to 12 are the instruments: i = 8 asks for code 2.
    if (juce::isPositiveAndBelow (i, (int) numOutputRoutings))
        return InstrumentNames::getInstrumentCode (i - 6) + " Out";
    return {};
}

void DrumMachineParameterManager::addOutputRoutingParameters()
{
    juce::StringArray items { "Disabled" };
    // With Disabled as item 0, the item number equals the output number.
    for (int o = 1; o <= 16; ++o)
        items.add ("Output " + juce::String (o));
    const auto itemsText = items.joinIntoString (";");

    for (int i = 0; i < numOutputRoutings; ++i)
    {
        auto* p = new EnumParameter (outputRoutingFirst + i, getOutputRoutingName (i), itemsText, {});
        if (addParameter (p))
            outputRoutings[i] = p;
    }

    // The master starts on Output 1. This has to come before the loop below, which records the
    // current settings as defaults.
    if (outputRoutings[0] != nullptr)
        outputRoutings[0]->setIntValue (1, true);

    for (auto* p : outputRoutings)
        if (p != nullptr)
            setDefaultValue (p->getIndex(), p->getText(), p->getNormalisedValue());
}

void DrumMachineParameterManager::addRoutingEnabledParameters()
{
    // Adds one switch that starts on and records that state as its default. A refused parameter
    // gives null, which then goes into the cached array.
    auto add = [this] (int index, const juce::String& name) -> StateParameter*
    {
        auto* p = new StateParameter (index, name, "on");
        if (! addParameter (p))
            return nullptr;
        setDefaultValue (index, p->getText(), p->getNormalisedValue());
        return p;
    };

    for (int t = 0; t < 3; ++t)
        triggerRoutingEnabled[t] = add (triggerRoutingEnabledFirst + t, "Trigger " + juce::String (t + 1) + " Out Routing Enabled");
    for (int b = 0; b < 2; ++b)
        busRoutingEnabled[b] = add (busRoutingEnabledFirst + b, "Bus " + juce::String (b + 1) + " Routing Enabled");
    for (int k = 0; k < numInstruments; ++k)
        instrumentRoutingEnabled[k] = add (instrumentRoutingEnabledFirst + k, InstrumentNames::getInstrumentCode (k) + " Out Routing Enabled");
}

void DrumMachineParameterManager::addInstrumentPresetParameters()
{
    for (int k = 0; k < numInstruments; ++k)
    {
        auto* p = new StringParameter (instrumentPresetFirst + k, InstrumentNames::getInstrumentName (k) + " Preset", "---");
        if (addParameter (p))
            setDefaultValue (p->getIndex(), p->getText(), p->getNormalisedValue());
    }
}

//==============================================================================
int DrumMachineParameterManager::getSelectedInstrument() const noexcept
{
    // The result indexes the strip arrays, so it is clamped to 0 to 6, and a missing selector
    // counts as the first instrument.
    return selectedStrip != nullptr ? juce::jlimit (0, numInstruments - 1, selectedStrip->getIntValue()) : 0;
}

// Runs on whichever thread made the change: only cached pointers and atomic setters here.
void DrumMachineParameterManager::parameterChanged (Parameter* p)
{
    if (p == nullptr)
        return;

    const int id = p->getIndex();

    if (id == intSeqPadlockIndex)
    {
        // The switch changes the padlock's active state and leaves its range as the constructor
        // set it.
        padlock.setActive (p->getBoolValue());
        return;
    }

    if (id == selectedStripIndex)
    {
        // A new selection loads the proxies from that instrument's copies: for k = 2, 3088 to 3119
        // go into 88 to 119. The other direction would overwrite the new instrument with the
        // previous one's settings.
        const int k = getSelectedInstrument();
        for (int n = 0; n < numProxies; ++n)
            if (proxies[n] != nullptr && stripCopies[k][n] != nullptr)
                proxies[n]->setValueFrom (*stripCopies[k][n], true);
        return;
    }

    if (id >= proxyFirst && id <= proxyLast)
    {
        // An edit of proxy 95 with instrument 2 selected lands in 3095.
        if (auto* copy = stripCopies[getSelectedInstrument()][id - proxyFirst])
            copy->setValueFrom (*p, true);
        return;
    }

    if (isStripCopyIndex (id))
    {
        const int k = id / 1000 - 1;
        const int n = id % 1000 - proxyFirst;
        // A copy of an unselected instrument changes without touching the proxies, which stand for
        // another strip at that moment.
        if (k == getSelectedInstrument() && proxies[n] != nullptr)
            proxies[n]->setValueFrom (*p, true);
    }
}

Parameter* DrumMachineParameterManager::resolveParameter (Parameter* p)
{
    if (p == nullptr)
        return nullptr;
    // With instrument 2 selected, proxy 95 resolves to 3095. A proxy without a copy resolves to
    // itself, as do parameters outside the proxy range.
    const int id = p->getIndex();
    if (id >= proxyFirst && id <= proxyLast)
        if (auto* copy = stripCopies[getSelectedInstrument()][id - proxyFirst])
            return copy;
    return p;
}

const Parameter* DrumMachineParameterManager::resolveParameter (const Parameter* p)
{
    // The cast lets both overloads share one rule; the overload called here does not modify the
    // parameter.
    return resolveParameter (const_cast<Parameter*> (p));
}

bool DrumMachineParameterManager::isLocked (int index)
{
    // The lock is lifted while a state is being restored, so that the stored value can be written.
    // Testing the function first matters because calling an empty std::function throws.
    if (restoringStateQuery && restoringStateQuery())
        return false;
    return padlock.isActive() && padlock.isIndexLocked (index);
}

bool DrumMachineParameterManager::isOrdinaryParameter (const Parameter* p)
{
    if (p == nullptr)
        return false;

    const int i = p->getIndex();
    switch (i)
    {
        case 273: case 274: case 281: case 291: case 292: case 342: case 343:
        case settingsIndex: case presetSaveIndex:
            return false;
        default: break;
    }

    if ((i >= 294 && i <= 297) || (i >= 327 && i <= 335) || (i >= 351 && i <= 364))
        return false;

    // These sixteen parameters count as ordinary while the sequencer mode is at item 0, or when
    // there is no mode parameter.
    if (i >= 299 && i <= 314 && sequencerMode != nullptr && sequencerMode->getIntValue() != 0)
        return false;

    return true;
}

bool DrumMachineParameterManager::isNonNavigationParameter (const Parameter* p)
{
    if (p == nullptr)
        return false;
    const int i = p->getIndex();
    if ((i >= 298 && i <= 314) || (i >= 336 && i <= 340))
        return false;
    return i != presetPreviousIndex && i != presetNextIndex && i != presetSaveIndex;
}

bool DrumMachineParameterManager::isContinuousParameter (const Parameter* p)
{
    // The cast also gives null for a null p, so the index can be read below without another test.
    if (dynamic_cast<const FloatParameter*> (p) == nullptr)
        return false;
    return p->getIndex() != 66 && p->getIndex() != 74;
}

//==============================================================================
juce::String DrumMachineParameterManager::formatText (const Parameter* p)
{
    if (p == nullptr)
        return {};

    const float n = p->getNormalisedValue();

    if (p->getIndex() == 132)
        return juce::String (6.0 * (double) n - 3.0, 1) + " Octaves";

    if (p->getIndex() == 208)
    {
        double frequency;
        // The two branches meet at n = 0.2, where both give about 2756 Hz; changing the constants
        // of one alone would put a jump there. This branch doubles the frequency for every 0.2 of
        // travel and reaches 44100 at n = 1.
        if (n >= 0.2f)
            frequency = 1378.125 * std::exp2 (5.0 * (double) n);
        else
            frequency = (double) n / (0.000115580051896725 * (double) n + 4.9791640913874434e-05) + 13.05369;
        // At n = 0 the formula gives about 13, which is raised to 44.1 and shown as 44Hz, because
        // the cast below drops the fraction.
        frequency = juce::jlimit (44.1, 44100.0, frequency);
        return juce::String ((int) frequency) + "Hz";
    }

    return p->getText() + p->getUnit();
}

//==============================================================================
void DrumMachineParameterManager::changeWithGesture (StateParameter* p, bool on)
{
    if (p == nullptr)
        return;
    // The begin and end calls bracket the write so that it forms one complete gesture, and they
    // have to stay paired.
    p->beginChangeGesture();
    p->setBoolValue (on, true);
    p->endChangeGesture();
}

void DrumMachineParameterManager::applyToggleRule (int column, int instrument)
{
    if (auto* p = muteSolo[instrument][column])
        changeWithGesture (p, ! p->getBoolValue());
}

void DrumMachineParameterManager::applyExclusiveRule (int column, int instrument)
{
    auto* clicked = muteSolo[instrument][column];
    if (clicked == nullptr)
        return;

    // Counted before anything is written, as the second loop changes the very states being
    // counted.
    int numOn = 0;
    for (int k = 0; k < numInstruments; ++k)
        if (muteSolo[k][column] != nullptr && muteSolo[k][column]->getBoolValue())
            ++numOn;

    // Clicking the sole active button turns it off. Otherwise the clicked one ends up on and the
    // rest off: with 1 and 3 on, a click on 3 leaves 3 alone on.
    const bool clearAll = clicked->getBoolValue() && numOn == 1;

    for (int k = 0; k < numInstruments; ++k)
    {
        auto* p = muteSolo[k][column];
        if (p == nullptr)
            continue;
        const bool target = clearAll ? false : (k == instrument);
        // Buttons already in the right state are skipped, so no gesture is opened for them.
        if (p->getBoolValue() != target)
            changeWithGesture (p, target);
    }
}

void DrumMachineParameterManager::clickMute (int instrument, bool modifier)
{
    if (! juce::isPositiveAndBelow (instrument, numInstruments))
        return;
    // A plain click toggles one mute and the modifier makes it exclusive; clickSolo has the two
    // the other way round.
    if (modifier)
        applyExclusiveRule (0, instrument);
    else
        applyToggleRule (0, instrument);
}

void DrumMachineParameterManager::clickSolo (int instrument, bool modifier)
{
    if (! juce::isPositiveAndBelow (instrument, numInstruments))
        return;
    if (modifier)
        applyToggleRule (1, instrument);
    else
        applyExclusiveRule (1, instrument);
}

//==============================================================================
void DrumMachineParameterManager::splitChainOrder (int value, int digits[5])
{
    // Starting at 10000 gives five digits even for a smaller number: 1234 becomes 0, 1, 2, 3, 4,
    // so effect 0 in first place is not lost.
    int divisor = 10000;
    for (int i = 0; i < 5; ++i, divisor /= 10)
        digits[i] = (value / divisor) % 10;
}

int DrumMachineParameterManager::joinChainOrder (const int digits[5])
{
    int value = 0;
    for (int i = 0; i < 5; ++i)
        value = value * 10 + digits[i];
    return value;
}

int DrumMachineParameterManager::getChainEffect (int bus, int position) const
{
    auto* order = getChainOrderParameter (bus);
    // An unknown bus gives a null order, so one test covers a bad bus and a missing parameter.
    if (order == nullptr || ! juce::isPositiveAndBelow (position, (int) numChainSlots))
        return InsertNone;
    int digits[5];
    splitChainOrder (order->getIntValue(), digits);
    return digits[position];
}

int DrumMachineParameterManager::findChainPosition (int bus, int effect) const
{
    auto* order = getChainOrderParameter (bus);
    if (order == nullptr)
        return -1;
    int digits[5];
    splitChainOrder (order->getIntValue(), digits);
    for (int i = 0; i < 5; ++i)
        if (digits[i] == effect)
            return i;
    return -1;
}

namespace
{
void storeChainOrder (IntParameter* p, int order)
{
    // An exchange between the buses is no reorder, so it has to go through setOrder. A parameter
    // of another type gets the plain setter, and null is ignored.
    if (auto* chain = dynamic_cast<DrumMachineParameterManager::ChainOrderParameter*> (p))
        chain->setOrder (order, true);
    else if (p != nullptr)
        p->setIntValue (order, true);
}
} // namespace

void DrumMachineParameterManager::moveChainEffect (int bus, int effect, int position)
{
    auto* order = getChainOrderParameter (bus);
    const int from = findChainPosition (bus, effect);
    // An effect that is not on this bus gives from = -1 and is left alone, so a move cannot bring
    // in a duplicate.
    if (order == nullptr || from < 0 || from == position || ! juce::isPositiveAndBelow (position, (int) numChainSlots))
        return;

    int digits[5];
    splitChainOrder (order->getIntValue(), digits);
    // Neighbour swaps shift the effects in between by one place and keep their order: in 01234,
    // moving effect 1 to position 3 gives 02314.
    if (from < position)
        for (int i = from; i < position; ++i)
            std::swap (digits[i], digits[i + 1]);
    else
        for (int i = from; i > position; --i)
            std::swap (digits[i], digits[i - 1]);

    storeChainOrder (order, joinChainOrder (digits));
}

void DrumMachineParameterManager::swapChainEffects (int p1, int p2)
{
    if (chainOrders[0] == nullptr || chainOrders[1] == nullptr || ! juce::isPositiveAndBelow (p1, (int) numChainSlots)
        || ! juce::isPositiveAndBelow (p2, (int) numChainSlots))
        return;

    int a[5], b[5];
    splitChainOrder (chainOrders[0]->getIntValue(), a);
    splitChainOrder (chainOrders[1]->getIntValue(), b);
    // With orders 01234 and 56789, p1 = 1 and p2 = 3 give 08234 and 56719.
    std::swap (a[p1], b[p2]);
    // Between these two stores, effect 8 of that example is on both buses and effect 1 on neither,
    // so areChainOrdersConsistent gives false for a caller at that moment.
    storeChainOrder (chainOrders[0], joinChainOrder (a));
    storeChainOrder (chainOrders[1], joinChainOrder (b));
    // Read back from the stored orders, so that the selection on each bus follows the effect that
    // has just arrived there.
    setIntValue (selectedInsertBus1Index, getChainEffect (0, p1));
    setIntValue (selectedInsertBus2Index, getChainEffect (1, p2));
}

bool DrumMachineParameterManager::areChainOrdersConsistent() const
{
    if (chainOrders[0] == nullptr || chainOrders[1] == nullptr)
        return false;
    int a[5], b[5];
    splitChainOrder (chainOrders[0]->getIntValue(), a);
    splitChainOrder (chainOrders[1]->getIntValue(), b);
    // Ten digits can fill ten bits only without repeats: a second 3 leaves some other bit clear
    // and the mask short of 0x3ff.
    int mask = 0;
    for (int i = 0; i < 5; ++i)
    {
        mask |= 1 << a[i];
        mask |= 1 << b[i];
    }
    return mask == 0x3ff;
}

//==============================================================================
int BrumveltParameterManager::getMuteParameterIndex (int instrument) const
{
    // Each id is one above the same instrument's solo id.
    static const int ids[7] = { 1, 6, 11, 16, 21, 24, 27 };
    return juce::isPositiveAndBelow (instrument, 7) ? ids[instrument] : -1;
}

int BrumveltParameterManager::getSoloParameterIndex (int instrument) const
{
    static const int ids[7] = { 0, 5, 10, 15, 20, 23, 26 };
    return juce::isPositiveAndBelow (instrument, 7) ? ids[instrument] : -1;
}

int BrumveltParameterManager::getRandomAmountParameterIndex (int instrument) const
{
    // The eighth entry makes index 7 valid here, though the mute and solo lookups answer -1 for
    // it.
    static const int ids[8] = { 32, 33, 34, 35, 36, 37, 38, 341 };
    return juce::isPositiveAndBelow (instrument, 8) ? ids[instrument] : -1;
}

juce::Range<int> BrumveltParameterManager::getInstrumentParameterRange (int instrument) const
{
    // Neighbouring bounds form half-open ranges: instrument 4 gets 20 up to but not including 23.
    // The eighth bound closes the last range.
    static const int bounds[8] = { 0, 5, 10, 15, 20, 23, 26, 30 };
    if (juce::isPositiveAndBelow (instrument, 7))
        return { bounds[instrument], bounds[instrument + 1] };
    return { 0, 0 };
}
