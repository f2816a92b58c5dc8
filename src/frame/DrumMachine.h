#pragma once

#include "frame/BasePlugin.h"
#include "parameters/InstrumentNames.h"
#include "parameters/InstrumentTypes.h"
#include "frame/DrumMap.h"
#include "frame/DrumMachineReactions.h"
#include "frame/PatternEditing.h"
#include "frame/SequencerLink.h"
#include "frame/StepSequencerLink.h"
#include "content/ScenePreset.h"
#include "sequencer/PatternBank.h"
#include "sequencer/PatternImportMap.h"
#include "sequencer/StepSequencer.h"

// The drum-machine layer of the engine: MIDI input and the drum map, the sequencer
// link, rendering in bursts and routing to the sixteen output buses.
class DrumMachine : public BasePlugin,
                    public DrumMap::Owner
{
public:
    static constexpr int numOutputBuses = 16;
    static constexpr int numRoutes = EngineCore::numSources;

    static constexpr int numPublicPresetTypes = 11;

    explicit DrumMachine (ParameterManager* manager = nullptr);
    ~DrumMachine() override;

    // Vocabulary: stateless conversions between instrument/effect indices and their texts.
    static juce::String getInstrumentName (int instrument) { return InstrumentNames::getInstrumentName (instrument); }
    static juce::String getTrackShortName (int track) { return InstrumentNames::getTrackShortName (track); }
    static juce::String getInstrumentCode (int instrument) { return InstrumentNames::getInstrumentCode (instrument); }
    static juce::String getTrackCode (int track) { return InstrumentNames::getTrackCode (track); }
    static int getInstrumentIndexFromCode (const juce::String& code) { return InstrumentNames::getInstrumentIndexFromCode (code); }
    static juce::String getInsertEffectName (int effect) { return InstrumentNames::getInsertEffectName (effect); }

    // Lower-case codes, the file-extension suffixes of the instrument preset types.
    const juce::StringArray& getLowerCaseInstrumentCodes() const noexcept { return lowerCaseCodes; }

    // One answer for the engine and the drum map.
    juce::String getPluginName() const override { return BasePlugin::getPluginName(); }
    juce::String getProductShortCode() const override { return BasePlugin::getProductShortCode(); }

    //==============================================================================
    bool producesMidi() const override { return true; }
    bool hasHostAutomationMap() const override { return true; }
    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout&) const override;
    void prepareToPlay (bool sampleRateChanged, bool blockSizeChanged) override;
    void processBlock (ProcessContext&) override;
    int getNumDrumMapKeys() const override { return 49; }
    int getDrumMapFirstNote() const override;
    int getSelectedDrumMapInstrument() const override;

    std::unique_ptr<juce::XmlElement> createStateXml (int flags) override;
    void setStateFromXml (const juce::XmlElement& element) override;
    std::unique_ptr<juce::XmlElement> createParametersStateXml() override;
    void restoreParametersState (const juce::XmlElement* element) override;

    // Parameter listening: core dispatch, mirrors for the audio thread, mute and solo.
    void parameterChanged (Parameter* parameter) override;
    void finishInitialisation() override;
    void contentChangeDelivered (int type) override;
    // The audio thread's change marks and the pattern edits, delivered with the content changes.
    bool hasNotedEdits() const noexcept override;
    void deliverNotedEdits() override;
    // Message thread: a pattern of the working bank took an edit (its name has the mark now).
    void patternModified (int index);

    // The pattern bar's commands: "Export Pattern", "Save Pattern", "Prev Pattern", "Next
    // Pattern", "Pattern Copy" and "Pattern Paste".
    enum CommandIndex
    {
        exportPatternIndex = 334,
        savePatternIndex = 335,
        prevPatternIndex = 336,
        nextPatternIndex = 337,
        patternCopyIndex = 339,
        patternPasteIndex = 340
    };
    // Copy and paste go through the system clipboard, window or not; the arrows step through the
    // pattern lists from the selected slot's pattern (the editor's pattern browser when it
    // exists); export and save need the editor.
    void commandPressed (int index) override;
    // The selected slot's pattern: its location and its name without the modified mark.
    void getLoadedItem (int type, juce::String& location, juce::String& name) const override;
    // The pattern type's item with the slot it is in (read once).
    void readLoadedItem (int type, LoadedItem& item) const override;
    // A pattern step loads into the slot it stepped from (PinnedPatternSlot).
    bool applyIntoLoaded (int type, const LoadedItem& from, const std::function<bool()>& apply) override;
    // The pattern type's Reload: the slot the pattern loads go into takes again what its last
    // load brought (the backup bank: the file's pattern, a scene's, the saved one), unmarked.
    void reloadCurrentPreset (int type) override;

    // "Pattern Copy": the edited pattern's text to the clipboard. "Pattern Paste": the clipboard's
    // pattern into the selected slot. Nothing while the internal sequencer is off.
    bool copyPatternToClipboard();
    bool pastePatternText (const juce::String& text);

    // Preset types 0 to 10 and the internal types 11, 29 and 30.
    void setUpPresetTypes();
    bool usesDefaultPresetType() const override { return false; }
    int getNumPresetTypes() const override { return numPublicPresetTypes; }
    juce::String getPresetTypeName (int type) const override;
    int getPresetTypeIndex (const juce::String& name) const override;
    juce::String getInitPresetName (int type) const override { return type == 3 ? "- Empty -" : "- Init -"; }
    juce::String getPresetFileExtension (int type) const override;
    int getPresetNameParameterId (int type) const override;
    Preset* getCurrentPreset (int type) override;
    PresetChangeDetector* getPresetChangeDetector (int type) override;
    int findPresetTypeOfParameter (int index) const override;
    void capturePreset (Preset* preset, int type) override;
    // The base's, and what only the drum machine has: what each type's own last load set, and
    // the patterns' modified marks (a scene's load strips them).
    std::function<void()> keepLoadedState (int type) override;
    // The pattern type's: the slot loads go into, as it is (see PinnedPatternSlot).
    std::function<void()> keepLoadedSlot();
    virtual juce::Range<int> getProductKitParameterRange() const { return { 0, 0 }; }
    static juce::Range<int> getInstrumentParameterRange (int instrument);

    // Bus effect selection kept on its chain position across a preset load.
    void saveBusEffectSelection();
    void restoreBusEffectSelection();

    // The sequencer's working bank and its backup, both indexed by "Selected Pattern".
    PatternBank& getPatternBank() noexcept { return stepSequencer.getBank(); }
    const PatternBank& getPatternBank() const noexcept { return stepSequencer.getBank(); }
    // Held while pattern names and metadata are copied; the audio thread never takes it
    // (it reads only the patterns' atomic playing data).
    juce::CriticalSection& getPatternBankLock() noexcept { return patternBankLock; }
    StepSequencer& getStepSequencer() noexcept { return stepSequencer; }
    // The reactions to the sequencer's and the views' parameters, run with or without a window.
    DrumMachineReactions& getReactions() noexcept { return reactions; }
    // The editing of the selected pattern by its parameters, run with or without a window.
    PatternEditing& getPatternEditing() noexcept { return patternEditing; }
    // Message thread: after the sequencer switched the pattern it plays (and the selection
    // followed it in Host mode). The editor redraws its pattern buttons.
    std::function<void()> onPlayingPatternSwitched;
    // Read and edited under the preset work: a restore rewrites them.
    PatternImportMaps& getPatternImportMaps() noexcept { return patternImportMaps; }
    // A sibling product's pattern tree with its tracks remapped by the map of that product (read
    // under the preset work; the file is read before).
    juce::ValueTree remapImportedTracks (int product, const juce::ValueTree& tree);
    PatternBank& getPatternsBackup() noexcept { return patternsBackup; }
    // The selected pattern, or -1 when "Selected Pattern" points past the bank.
    int getSelectedPatternIndex() const;
    // Within the preset work: the slot the pattern loads of this piece of work go into. The
    // pinned one while a PinnedPatternSlot holds it, else the selected one.
    int getPatternLoadSlot() const;
    // Within the preset work, for its scope: every pattern load goes into one slot (a step's: the
    // slot it stepped from; a browser's own load: the slot selected as it began), whatever slot
    // a host, automation or a controller chooses meanwhile on its own thread. Nested, the
    // outermost holds.
    class PinnedPatternSlot
    {
    public:
        PinnedPatternSlot (DrumMachine& engine, int slot);
        ~PinnedPatternSlot();
        int getSlot() const noexcept { return engine.pinnedPatternSlot; }

    private:
        DrumMachine& engine;
        JUCE_DECLARE_NON_COPYABLE (PinnedPatternSlot)
    };
    // Copies a pattern into the slot the loads go into (getPatternLoadSlot), of both banks; false
    // (banks untouched) past the bank. The scene's change check and the pattern type's content
    // notice follow a copy.
    bool loadPatternIntoCurrentSlot (const Pattern& pattern);
    // The same into the given slot.
    bool loadPatternIntoSlot (int index, const Pattern& pattern);
    // A slot as it is (its pattern, and what its last load brought) and the same put back as a
    // load of the pattern type (a pattern browser's Cancel). Within the preset work.
    struct SlotContent
    {
        Pattern pattern, loaded;
    };
    void copySlot (int index, SlotContent& into);
    void putBackSlot (int index, const SlotContent& content);
    void setCurrentPatternMetadata (const ItemMetadata& metadata);
    // A pattern saved from a slot becomes that slot's loaded pattern (PatternHost::adoptSavedPattern).
    bool adoptSavedPattern (const Pattern& kept, const juce::String& itemName, std::uint64_t generation, int slot);
    // ".ksimport", ".bvimport", ".qvimport" in the "UserData" folder; empty without it.
    juce::File getPatternImportFolder (int productIndex) const;
    int getProductIndex() const { return PatternProducts::getProductIndexFromCode (getProductShortCode()); }
    // ".ks2seq;.qv2seq" and ".bv2seq;.bvptr;.ks2seq;.qv2seq".
    static juce::String getImportablePatternExtensions() { return PatternProducts::getImportablePatternExtensions(); }
    static juce::String getPatternFileExtensions() { return PatternProducts::getPatternFileExtensions(); }
    PatternHost* getPatternHost() noexcept { return &patternHost; }

    //==============================================================================
    // Content sources of the preset types 0 to 10.
    void createContentSources() override;
    ContentSource* getFactoryContent (int type) override;
    ContentSource* getUserContent (int type) override;
    juce::File getUserPresetsFolder (int type) const override;

    DrumMap& getDrumMap() noexcept { return drumMap; }
    SequencerLink& getSequencer() noexcept { return *sequencer; }
    // Attaches the step sequencer; call before audio runs.
    void setSequencer (std::unique_ptr<SequencerLink> newSequencer);

    // Mirrors of the routing and sequencer parameters, read by the audio thread.
    void setOutputRouting (int source, int outputBus) noexcept;
    int getOutputRouting (int source) const noexcept;
    void setMidiOutEnabled (bool on) noexcept { midiOutEnabled.exchange (on); }
    void requestIntSeq (bool on) noexcept { intSeqRequested.exchange (on); }
    void requestHostLink (bool on) noexcept { hostLinkRequested.exchange (on); }
    void requestSequencerMode (int mode) noexcept { sequencerModeRequested.exchange (mode); }
    void requestAllNotesOff() noexcept { allNotesOffRequested.exchange (true); }
    // HostTimingRule::Rule: whether the host's position is that of the block's input or of its
    // output (then the sequencer runs ahead of it by the reported latency).
    void setHostTimingRule (int rule) noexcept { hostTimingRule.store (rule); }
    int getHostTimingRule() const noexcept { return hostTimingRule.load(); }
    void requestPadTrigger (int instrument) noexcept override;
    void requestAudition (int track, bool accent) noexcept;
    void setDrumMapLearn (bool on) noexcept { drumMapLearn.exchange (on); }

    // Read and clear by the editor's timer.
    bool exchangeNoteSeen (int note) noexcept;

    bool isIntSeqOn() const noexcept { return intSeqOn; }

    // Set while a browser loads and saves every item of a source in turn (any thread): those
    // scene loads select no pattern.
    std::atomic<int> bulkLoading { 0 };
    // Any thread but the audio thread, around such a rewrite: sets the flag and suspends the
    // commands (their rises are dropped meanwhile; one acting now ends before this returns).
    void beginBulkLoad();
    void endBulkLoad() noexcept;

    // Adds two double channels into two float channels (each sample rounded to float first).
    static void addDoubleStereoToFloat (float* left, float* right, const double* sourceLeft,
                                        const double* sourceRight, int count) noexcept;

protected:
    void applyPreset (Preset* preset, int type) override;
    void beginPresetLoad (int type) override;
    void endPresetLoad (Preset& preset, int type, bool updateCurrent) override;
    void commandWithoutWindow (int index) override;
    // A scene holds its patterns as well.
    bool holdsCaptured (const Preset& captured, int type) override;
    // A saved scene or kit is adopted with what it contains, as a load of its file leaves them:
    // the contained types' and the patterns' names without marks, what their Reload brings back.
    void adoptAsLoaded (Preset& saved, int type) override;
    // After a restore: the scene's saved preset, when its sources hold it, becomes the current
    // preset, and the scene shows as modified when the restored values differ from it.
    // The saved scenes of the name are read beforehand, without the preset work held (readFor
    // is the name they were read for; another name restored compares only with start-up's).
    using SavedScenes = std::vector<std::pair<ScenePreset, juce::String>>;
    SavedScenes readSavedScenes (const juce::String& name);
    void checkRestoredSceneAgainstSaved (SavedScenes saved, const juce::String& readFor);
    // Whether the scene's values or patterns differ from the saved scene's.
    bool sceneDiffersFrom (const ScenePreset& saved);
    // The modified marks a restored scene was saved with (names of the types and of the
    // patterns, as they showed), which its load strips; put back once the whole state is read.
    // Empty for a state saved without them (it restores unmarked, as it always did).
    void collectRestoredMarks (const ScenePreset& scene);
    void putBackRestoredMarks();

    // The sum of the core's Bus 2 chain, strip look-ahead and master latencies.
    int readCoreLatency() override;

    // The steps of one block, in order.
    void takeBlockStartRequests();
    void clearOutputs (ProcessContext& context);
    void findOutputChannels (ProcessContext& context);
    void takeIncomingMidi (const juce::MidiBuffer& hostMidi);
    void followHostPosition (juce::AudioPlayHead* playHead, int numSamples);
    bool exactOutputPosition (const juce::AudioPlayHead::PositionInfo& position, double& ppq) const noexcept;
    void runSamples (int numSamples, bool bypassed);
    void carryMidiToNextBlock (int numSamples);
    void handMidiToHost (juce::MidiBuffer& hostMidi, bool sendMidi) const;

    // One sample of the walk through the block; each renders what is pending before its events.
    void playMidiAt (int sample, bool bypassed);
    void runSequencerAt (int sample, bool bypassed);
    void takeAudition();
    void takePadHits (bool bypassed);

    void handleMidiMessage (const juce::MidiMessage& message);
    void renderOutputs (bool bypassed);
    // Audio thread only: it holds the core during its block.
    void triggerInstrument (int instrument, double velocity);

public:
    // Teaches the drum map one note for "Selected Instrument Drum Map".
    void assignDrumMapNote (int note, bool fromGui);
    // The types whose values a load of the given type sets as well (a scene holds the kit,
    // the master bus and the instruments; a kit the master bus and the instruments).
    static juce::Array<int> containedPresetTypes (int type);

protected:
    void applyMuteSolo();
    // Core dispatch and the audio thread's mirrors of one parameter.
    void mirrorParameter (Parameter& parameter);
    // The engine's mirrors (mute, solo, routing, sequencer requests) for every parameter that has one.
    void mirrorAllParameters();
    // A core that replaces another: every value, the mirrors and, when prepared, its preparation.
    void bringCoreUpToDate();

    void currentMetadataReplaced (int type) override;
    // A type's metadata after a load of a type that contains it: what its own last load gave it
    // while its values are still those of that load, otherwise none (what the containing load
    // put there has no metadata of its own).
    void updateContainedMetadata (int type);

    DrumMap drumMap { *this };
    DrumMapNoteMap sequencerNoteMap { drumMap };
    StepSequencer stepSequencer { sequencerNoteMap };
    std::unique_ptr<SequencerLink> sequencer;
    PatternImportMaps patternImportMaps;
    DrumMachineReactions reactions { *parameterManager, stepSequencer };
    PatternEditing patternEditing { *parameterManager, stepSequencer.getBank(), juce::Random::getSystemRandom().nextInt64(),
                                    getPresetWork() };

    // What each slot's last load brought: what the pattern's Reload gives back.
    PatternBank patternsBackup { "PatternsBackup" };
    // Under the preset work (see PinnedPatternSlot).
    int pinnedPatternSlot = -1, pinDepth = 0;
    // Slot index of both banks takes pattern and loaded: a load of the pattern type.
    void writeSlot (int index, const Pattern& pattern, const Pattern& loaded);
    ScenePreset currentScene;
    std::array<Preset, numPublicPresetTypes> currentPresets;
    std::array<std::unique_ptr<TypeChangeModel>, numPublicPresetTypes> changeModels;
    std::array<std::unique_ptr<PresetChangeDetector>, numPublicPresetTypes> presetChangeDetectors;
    std::array<int, 2> savedBusSelection { { -1, -1 } };
    juce::CriticalSection patternBankLock;
    std::array<std::atomic<int>, numPublicPresetTypes> detectorPending {};

    // What a type's own last load set: its name, its values and the item's metadata.
    struct OwnLoad
    {
        bool known = false;
        juce::String name;
        std::vector<PresetValue> values;
        ItemMetadata metadata;
    };
    std::array<OwnLoad, numPublicPresetTypes> ownLoads;

private:
    // The engine as the pattern sources see it.
    struct EnginePatternHost : PatternHost
    {
        explicit EnginePatternHost (DrumMachine& e) : engine (e) {}
        void loadPatternIntoCurrentSlot (const Pattern& pattern) override { engine.loadPatternIntoCurrentSlot (pattern); }
        void setCurrentPatternMetadata (const ItemMetadata& metadata) override { engine.setCurrentPatternMetadata (metadata); }
        int copySelectedPattern (Pattern& target) override;
        bool adoptSavedPattern (const Pattern& kept, const juce::String& itemName, std::uint64_t generation, int slot) override;
        bool remapImportedPatternTree (const juce::String& productCode, juce::ValueTree& tree) override;
        DrumMachine& engine;
    };

    EnginePatternHost patternHost { *this };
    std::array<std::unique_ptr<ContentSource>, numPublicPresetTypes> userSources, factorySources;

    juce::StringArray lowerCaseCodes;

    std::array<std::atomic<int>, BRUMVELT::numInstruments> padTriggerRequests;
    std::atomic<int> auditionInstrument { -1 };
    std::atomic<bool> auditionAccent { false };

    std::array<std::atomic<int>, numRoutes> outputRouting;
    std::atomic<bool> midiOutEnabled { true }, drumMapLearn { false };
    std::atomic<bool> intSeqRequested { true }, hostLinkRequested { false }, allNotesOffRequested { false };
    std::atomic<int> sequencerModeRequested { 0 };
    std::atomic<int> hostTimingRule { 0 };

    // Audio thread only.
    bool intSeqOn = true, hostLinkOn = false, hostPlaying = false;
    double hostTempo = 120.0;

    // Under the host timing rule positionOfOutput: where the host's position (the output's, in
    // quarter notes) is at the start of the next block by the sequencer's own running since it
    // started. What the host reported before is the sequencer's record (noteHostPosition).
    double ownPpq = 0.0;
    bool ownPpqKnown = false;
    int sequencerMode = 0;
    std::array<float*, numOutputBuses> outLeft {}, outRight {};
    int pendingSamples = 0, renderedSamples = 0;
    juce::MidiBuffer midiIn, midiNext, midiOut;
    juce::MidiBufferIterator midiReader { nullptr }, midiEnd { nullptr };
    bool intSeqSwitchedOff = false;
    // Set while finishInitialisation applies the start-up states.
    std::atomic<bool> startingUp { false };
    // The scene the instance started with (the factory default state's, or the user's).
    ScenePreset startupScene;
    // Of the state being restored (under its preset work): type and name, slot and name.
    std::vector<std::pair<int, juce::String>> restoredTypeMarks, restoredPatternMarks;
};
