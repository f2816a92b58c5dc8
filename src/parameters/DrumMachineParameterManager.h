/*
 * Declares the drum machine's parameter store and the value curves it hands out. The manager's
 * factories choose a class for a parameter as it is created, the hook after loading caches raw
 * pointers, and the getters, the proxy synchronisation and the mute, solo and effect-order methods
 * then work from that cache. The curve classes convert between position and value, some of them
 * through tables that the manager holds. BrumveltParameterManager supplies the parameter numbering
 * that the base leaves pure virtual.
 */
#pragma once

#include "parameters/InterpolatedFloatParameterWrapper.h"
#include "parameters/ParameterManager.h"
#include "parameters/ParameterPadlock.h"

#include <functional>

// A forward declaration is enough, since the class stores and returns a pointer and does not need
// the full type here.
class BasePlugin;

// The drum machine's parameter manager: table curves and item lists, per-instrument strip
// copies behind the proxies 88..119, output routings, padlock, mute/solo and chain orders.
class DrumMachineParameterManager : public ParameterManager,
                                    public ParameterFormatter
{
public:
    // Lookups, change routing and array offsets are computed from these ids, so they have to agree
    // with the numbering in the parameter table.
    enum Ids
    {
        proxyFirst = 88,
        proxyLast = 119,
        // Both ends belong to the range, hence the + 1: 119 - 88 + 1 = 32.
        numProxies = proxyLast - proxyFirst + 1,
        bus1ChainOrderIndex = 120,
        bus2ChainOrderIndex = 125,
        intSeqIndex = 273,
        intSeqPadlockIndex = 274,
        enableMidiOutIndex = 276,
        hostLinkIndex = 279,
        sequencerModeIndex = 280,
        selectedInsertBus1Index = 282,
        selectedInsertBus2Index = 283,
        selectedStripIndex = 284,
        selectedDrumMapInstrumentIndex = 285,
        selectedPatternIndex = 286,
        drumMapLearnIndex = 292,
        outputRoutingFirst = 500,
        // Six fixed outputs plus one for each of the seven instruments, taking ids 500 to 512.
        numOutputRoutings = 13,
        // The two buses use 550 and 551, so the triggers can start at 552; their three ids end
        // well before the instruments' 560.
        busRoutingEnabledFirst = 550,
        triggerRoutingEnabledFirst = 552,
        instrumentRoutingEnabledFirst = 560,
        instrumentPresetFirst = 600,
        // Several arrays and getters below spell the 7 out, so a change here has to reach them
        // too.
        numInstrumentsHere = 7,
        numChainSlots = 5
    };

    //==============================================================================
    // Value curves of the drum machine's float parameters.
    class StripLevelParameter : public FloatParameter
    {
    public:
        // There is no min or max here, so createFloatParameter does not pass on the range it was
        // given. The same holds for the three EQ classes.
        StripLevelParameter (int index, const juce::String& name, float value);
        // Takes a new index and name because one proxy is cloned into seven strip copies, which
        // need ids and names of their own.
        StripLevelParameter (const StripLevelParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class EQGainParameter : public FloatParameter
    {
    public:
        EQGainParameter (int index, const juce::String& name, float value);
        EQGainParameter (const EQGainParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class DistortionGapParameter : public FloatParameter
    {
    public:
        DistortionGapParameter (int index, const juce::String& name, float min, float max, float value);
        DistortionGapParameter (const DistortionGapParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class EQFrqParameter : public FloatParameter
    {
    public:
        EQFrqParameter (int index, const juce::String& name, float value);
        EQFrqParameter (const EQFrqParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;

    private:
        void setCoefficients();
        double a = 0.0, b = 0.0, c = 0.0;
    };

    class EQBandwidthParameter : public FloatParameter
    {
    public:
        EQBandwidthParameter (int index, const juce::String& name, float value);
        EQBandwidthParameter (const EQBandwidthParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        bool isReversed() const override { return true; }
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    // The manager calls buildTables on its instance in its constructor, before a parameter can
    // refer to it.
    class LFOFrequencyWrapper : public InterpolatedFloatParameterWrapper
    {
    public:
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class DelayFilterFrequencyWrapper : public InterpolatedFloatParameterWrapper
    {
    public:
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    // A float parameter that converts through a wrapper's tables.
    class TableFloatParameter : public FloatParameter
    {
    public:
        TableFloatParameter (int index, const juce::String& name, float min, float max, float value,
                             const InterpolatedFloatParameterWrapper* wrapper);
        TableFloatParameter (const TableFloatParameter& other, int index, const juce::String& name);
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
        const InterpolatedFloatParameterWrapper* getWrapper() const noexcept { return wrapper; }

    private:
        // Not owned. createFloatParameter passes the address of a manager member, and several
        // parameters may share it.
        const InterpolatedFloatParameterWrapper* wrapper;
    };

    class LFOFrequencyParameter : public TableFloatParameter
    {
    public:
        using TableFloatParameter::TableFloatParameter;
        // The constructors are inherited, but clone has to be written for each concrete class, or
        // a copy would not keep its type.
        Parameter* clone (int index, const juce::String& name) const override;
    };

    class DelayFilterFrequencyParameter : public TableFloatParameter
    {
    public:
        using TableFloatParameter::TableFloatParameter;
        Parameter* clone (int index, const juce::String& name) const override;
    };

    class EarlySizeParameter : public FloatParameter
    {
    public:
        EarlySizeParameter (int index, const juce::String& name, float min, float max, float value);
        EarlySizeParameter (const EarlySizeParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class LateSizeParameter : public FloatParameter
    {
    public:
        LateSizeParameter (int index, const juce::String& name, float min, float max, float value);
        LateSizeParameter (const LateSizeParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    class AttenuationParameter : public FloatParameter
    {
    public:
        AttenuationParameter (int index, const juce::String& name, float min, float max, float value);
        AttenuationParameter (const AttenuationParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;
        float normalisedToValue (float n) const override;
        float valueToNormalised (float v) const override;
    };

    // A bus's five-digit effect order. Controllers and hosts may only reorder the bus's
    // own effects; stored texts must name five different effects; anything else is ignored.
    class ChainOrderParameter : public IntParameter
    {
    public:
        ChainOrderParameter (int index, const juce::String& name, int min, int max, int value);
        ChainOrderParameter (const ChainOrderParameter& other, int index, const juce::String& name);
        Parameter* clone (int index, const juce::String& name) const override;

        // A new order can arrive as a float, a position, an int, a bool, a text or from another
        // parameter, so these routes are overridden one by one to bring them under the same rule.
        void setValue (float value, bool notify) override;
        void setNormalisedValue (float normalised, bool notify) override;
        void setIntValue (int value, bool notify) override;
        void setBoolValue (bool value, bool notify) override;
        void setText (const juce::String& text, bool notify) override;
        void setValueFrom (const Parameter& source, bool notify) override;

        // The manager's own rewrites (swaps between the buses) bypass the reorder rule.
        void setOrder (int order, bool notify);

        // Order 01234 is held as the int 1234, so the leading zero has to count as effect 0, as it
        // does in splitChainOrder.
        static bool hasFiveDifferentEffects (int order) noexcept;
        // A swap between the buses brings in a digit that the current order lacks, which is why
        // the manager uses setOrder for it.
        static bool isReorderOf (int order, int current) noexcept;

    private:
        void offerReorder (int candidate, bool notify);
    };

    //==============================================================================
    explicit DrumMachineParameterManager (BasePlugin* owner, std::function<bool()> isOwnerRestoringState = {});
    ~DrumMachineParameterManager() override;

    // The engine's answer to "is a state document being restored right now?".
    void setStateRestoreQuery (std::function<bool()> query) { restoringStateQuery = std::move (query); }
    // The owner is stored as given, and the manager does not delete it.
    BasePlugin* getOwner() const noexcept { return owner; }

    // Start-up in the engine's order: table, default snapshot, then the derived parameters.
    void buildParameters();

    // Handles the padlock switch, the strip selector, the proxies and the strip copies, and
    // ignores other ids. It may run on the audio thread, so additions must not lock or allocate.
    void parameterChanged (Parameter* parameter) override;
    // Gives false during a restore even when the padlock is on.
    bool isLocked (int index) override;
    // This test and the two after it accept null and answer false.
    bool isOrdinaryParameter (const Parameter* parameter) override;
    bool isNonNavigationParameter (const Parameter* parameter) override;
    bool isContinuousParameter (const Parameter* parameter) override;
    // The answer for a proxy depends on the strip selected at the time of the call, so do not keep
    // it across a change of selection.
    Parameter* resolveParameter (Parameter* parameter) override;
    const Parameter* resolveParameter (const Parameter* parameter) override;
    FloatParameter* createFloatParameter (int index, const juce::String& name, float min, float max, float value,
                                          const juce::String& subtype) override;
    EnumParameter* createEnumParameter (int index, const juce::String& name, const juce::String& items,
                                        const juce::String& value, const juce::String& subtype) override;
    IntParameter* createIntParameter (int index, const juce::String& name, int min, int max, int value) override;
    ParameterFormatter* getFormatterFor (int index) override;
    void parameterTableLoaded() override;

    // Instruments count from 0. The product's manager gives -1 for an instrument out of range, so
    // check the result before using it as an id.
    virtual int getMuteParameterIndex (int instrument) const = 0;
    virtual int getSoloParameterIndex (int instrument) const = 0;
    virtual int getRandomAmountParameterIndex (int instrument) const = 0;
    // The end is exclusive, as in juce::Range, and the product's manager gives an empty range for
    // an unknown instrument.
    virtual juce::Range<int> getInstrumentParameterRange (int instrument) const = 0;

    // Null gives an empty text. Ids 132 and 208 have scales of their own; the rest show their text
    // followed by the unit.
    juce::String formatText (const Parameter* parameter) override;

    // Derived parameters
    void addInstrumentStripParameters();
    void addOutputRoutingParameters();
    void addRoutingEnabledParameters();
    void addInstrumentPresetParameters();

    // Mute and solo
    void clickMute (int instrument, bool modifier);
    // The modifier works the opposite way to clickMute: without it a solo is exclusive, with it
    // the one solo toggles alone.
    void clickSolo (int instrument, bool modifier);

    // Chain orders (bus 0 is Bus 1, bus 1 is Bus 2)
    int getChainEffect (int bus, int position) const;
    // Gives -1 when the effect is not on that bus or the bus has no order parameter. Positions
    // count from 0 at the leftmost digit.
    int findChainPosition (int bus, int effect) const;
    // Reorders within one bus and does nothing for an effect on the other; swapChainEffects moves
    // effects across.
    void moveChainEffect (int bus, int effect, int position);
    void swapChainEffects (int positionOnBus1, int positionOnBus2);
    // The caller must provide room for five ints, since the size written in an array parameter is
    // not enforced by the language.
    static void splitChainOrder (int value, int digits[5]);
    static int joinChainOrder (const int digits[5]);
    // True when the two buses together hold each of the ten effects exactly once.
    bool areChainOrdersConsistent() const;

    // Cached parameters
    EnumParameter* getSelectedStripParameter() const noexcept { return selectedStrip; }
    // These pointers are null until parameterTableLoaded has run, and stay null if the table lacks
    // the parameter, so callers have to test them.
    EnumParameter* getSelectedDrumMapInstrumentParameter() const noexcept { return selectedDrumMapInstrument; }
    BoolParameter* getMidiOutParameter() const noexcept { return midiOut; }
    BoolParameter* getHostLinkParameter() const noexcept { return hostLink; }
    EnumParameter* getSequencerModeParameter() const noexcept { return sequencerMode; }
    // The range check makes an invalid bus give null instead of reading past the array. The other
    // getters that take an index do the same.
    IntParameter* getChainOrderParameter (int bus) const noexcept { return juce::isPositiveAndBelow (bus, 2) ? chainOrders[bus] : nullptr; }
    StateParameter* getEffectSwitch (int effect) const noexcept { return juce::isPositiveAndBelow (effect, 10) ? effectSwitches[effect] : nullptr; }
    EnumParameter* getOutputRouting (int i) const noexcept { return juce::isPositiveAndBelow (i, (int) numOutputRoutings) ? outputRoutings[i] : nullptr; }
    StateParameter* getInstrumentRoutingEnabled (int i) const noexcept { return juce::isPositiveAndBelow (i, 7) ? instrumentRoutingEnabled[i] : nullptr; }
    StateParameter* getTriggerRoutingEnabled (int i) const noexcept { return juce::isPositiveAndBelow (i, 3) ? triggerRoutingEnabled[i] : nullptr; }
    StateParameter* getBusRoutingEnabled (int i) const noexcept { return juce::isPositiveAndBelow (i, 2) ? busRoutingEnabled[i] : nullptr; }
    BoolParameter* getDrumMapLearnParameter() const noexcept { return drumMapLearn; }
    IntParameter* getSelectedPatternParameter() const noexcept { return selectedPattern; }
    StateParameter* getMuteParameter (int instrument) const noexcept { return juce::isPositiveAndBelow (instrument, 7) ? muteSolo[instrument][0] : nullptr; }
    StateParameter* getSoloParameter (int instrument) const noexcept { return juce::isPositiveAndBelow (instrument, 7) ? muteSolo[instrument][1] : nullptr; }
    // Semicolon-separated in instrument order, the form in which createEnumParameter passes items
    // on.
    const juce::String& getInstrumentCodes() const noexcept { return instrumentCodes; }
    const juce::String& getInstrumentCodesWithNone() const noexcept { return instrumentCodesWithNone; }
    // Returned as a non-const reference, so a caller can change the padlock itself.
    ParameterPadlockRange& getPadlock() noexcept { return padlock; }
    const LFOFrequencyWrapper& getLFOFrequencyWrapper() const noexcept { return lfoFrequencyWrapper; }
    const DelayFilterFrequencyWrapper& getDelayFilterFrequencyWrapper() const noexcept { return delayFilterWrapper; }

    // Static because a name depends on the index alone. An index outside 0 to 12 gives an empty
    // text.
    static juce::String getOutputRoutingName (int i);

private:
    int getSelectedInstrument() const noexcept;
    // The column is 0 for mute and 1 for solo. The instrument is not checked here or in
    // applyToggleRule; the click methods do that first.
    void applyExclusiveRule (int column, int instrument);
    void applyToggleRule (int column, int instrument);
    static void changeWithGesture (StateParameter* p, bool on);

    BasePlugin* owner;
    // May be empty, in which case isLocked takes it that no restore is running.
    std::function<bool()> restoringStateQuery;

    EnumParameter* selectedStrip = nullptr;
    EnumParameter* selectedDrumMapInstrument = nullptr;
    BoolParameter* midiOut = nullptr;
    BoolParameter* hostLink = nullptr;
    EnumParameter* sequencerMode = nullptr;
    IntParameter* chainOrders[2] {};
    // Indexed by effect number 0 to 9, in the order of the id list in parameterTableLoaded.
    StateParameter* effectSwitches[10] {};
    // An entry stays null where addParameter refused the routing.
    EnumParameter* outputRoutings[numOutputRoutings] {};
    StateParameter* instrumentRoutingEnabled[7] {};
    StateParameter* triggerRoutingEnabled[3] {};
    StateParameter* busRoutingEnabled[2] {};
    BoolParameter* drumMapLearn = nullptr;
    IntParameter* selectedPattern = nullptr;
    // The first index is the instrument, the second is 0 for mute and 1 for solo.
    StateParameter* muteSolo[7][2] {};
    // Filled in the constructor, so that both lists are ready when createEnumParameter needs them.
    juce::String instrumentCodes;
    juce::String instrumentCodesWithNone;
    // Starts with its end below its start, until the constructor body sets both ends to 273.
    ParameterPadlockRange padlock { 0, -1 };
    // Parameters hold the address of this member or the next one, so the manager has to stay at
    // one place in memory while they are in use.
    LFOFrequencyWrapper lfoFrequencyWrapper;
    DelayFilterFrequencyWrapper delayFilterWrapper;

    // Lock-free proxy synchronisation (also on the audio thread).
    Parameter* proxies[numProxies] {};
    // The row is the instrument and the column is the proxy id less 88: copy 3095 sits at [2][7]
    // and pairs with proxies[7].
    Parameter* stripCopies[7][numProxies] {};
};

// The product's manager: answers the product's parameter numbering.
class BrumveltParameterManager : public DrumMachineParameterManager
{
public:
    using DrumMachineParameterManager::DrumMachineParameterManager;

    int getMuteParameterIndex (int instrument) const override;
    int getSoloParameterIndex (int instrument) const override;
    int getRandomAmountParameterIndex (int instrument) const override;
    juce::Range<int> getInstrumentParameterRange (int instrument) const override;
};
