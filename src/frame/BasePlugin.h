#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <thread>
#include <utility>

#include "frame/PresetWork.h"
#include "frame/SoftwareDesignation.h"
#include "frame/ProcessContext.h"
#include "parameters/EngineCore.h"
#include "frame/PresetTypeInfo.h"
#include "frame/ManagerPresetNames.h"
#include "content/Preset.h"
#include "content/PresetChangeDetector.h"
#include "parameters/MidiControlMap.h"
#include "content/ContentHost.h"
#include "content/ContentSource.h"
#include "frame/PluginFolders.h"
#include "parameters/GuardedCallbacks.h"
#include "frame/EditorHandle.h"
#include "frame/RequestQueue.h"
#include "frame/MomentaryCommands.h"
#include "frame/LoadedItem.h"

class EnumParameter;

// The engine object of one plug-in instance; the host glue forwards every call here.
// Raises a flag for the life of a scope and lowers it however the scope ends, a thrown
// exception included (the processor's state calls catch them, and a flag left up would
// silence the host notices for good).
template <typename Value>
class ScopedFlag
{
public:
    explicit ScopedFlag (std::atomic<Value>& f) : flag (f) { flag.store (Value (1)); }
    ~ScopedFlag() { flag.store (Value (0)); }

    ScopedFlag (const ScopedFlag&) = delete;
    ScopedFlag& operator= (const ScopedFlag&) = delete;

private:
    std::atomic<Value>& flag;
};

// The same for a flag that scopes may raise inside one another: it stays up until the
// outermost one ends.
class ScopedCount
{
public:
    explicit ScopedCount (std::atomic<int>& c) : count (c) { count.fetch_add (1); }
    ~ScopedCount() { count.fetch_sub (1); }

    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;

private:
    std::atomic<int>& count;
};

class BasePlugin : public SoftwareDesignation,
                   public Parameter::Listener
{
public:
    static constexpr int maxHostSlots = 512;
    static constexpr int maxPresetTypes = 32;
    static constexpr int realtimeQualityIndex = 100009;
    static constexpr int offlineQualityIndex = 100010;

    // Takes ownership of the manager (a plain one when null); loads its parameter table.
    explicit BasePlugin (ParameterManager* manager);
    ~BasePlugin() override;

    ParameterManager& getParameterManager() noexcept { return *parameterManager; }
    PresetParameterNames& getPresetParameterNames() noexcept { return *presetNames; }
    // What the content sources see of this engine (their owner).
    ContentHost* getContentHost() noexcept { return &contentHost; }
    MidiControlMap& getMidiControlMap() noexcept { return midiControlMap; }
    virtual juce::String getParameterName (int index) const;

    // Parameter listening: the engine hears every parameter synchronously.
    void listenToAllParameters();
    void parameterChanged (Parameter* parameter) override;
    void gestureBegan (Parameter* parameter) override;
    void gestureEnded (Parameter* parameter) override;
    void applyProcessingQuality();

    //==============================================================================
    // Host notices. A change of the scene's values, of the values the state keeps apart from
    // presets (types 29 and 30) or of the processing quality is state the host does not see as
    // a parameter: it hears a "non-parameter state changed" notice, with or without a window.
    // Noted on any thread (atomics only) and sent on the message thread; several changes before
    // it runs give one notice. Nothing is noted while a state is being restored.
    bool changesNonParameterState (int index) const;
    void noteStateChange() noexcept;
    // JUCE's host types 1 to 7 are the Ableton Live versions, which take a state notice for an
    // edit of the project: they get none.
    static bool hostAcceptsStateNotices (int hostType) noexcept { return hostType < 1 || hostType > 7; }
    void setHostTypeForNotices (int type) noexcept { hostTypeForNotices.store (type); }

    //==============================================================================
    // The preset bar's and the other momentary command parameters. Each rise is acted on once
    // on the message thread: by the editor when one exists (it has the browsers and dialogs),
    // else by the instance itself as far as it can without a window.
    MomentaryCommands& getCommands() noexcept { return commands; }
    // Message thread: a command parameter rose.
    virtual void commandPressed (int index);
    // Message thread, as a user's action there begins (a click or a key in a browser's list),
    // made at madeAtMs (on the clock of juce::Time::getMillisecondCounterHiRes): the presses made
    // before it (a learnt controller's on the audio thread, whose delivery may not have come yet)
    // act first, after the edits noted before them, as the relay would have them act; those made
    // after it act after it, in their delivery: what the user does acts in the order done, also
    // when the message thread was busy while both were made.
    void actOnPressesMadeBefore (double madeAtMs);
    // Loads the item of the type's factory source named as the type's init preset; false without one.
    bool loadInitPreset (int type);
    // The same item read, its apply left to the caller (empty without one).
    ContentSource::ReadItem readInitPreset (int type);
    // Loads the item before (step -1) or after (+1) the loaded one in the list of the type's
    // sources (factory, then user; the results order). From an item not listed: the first. The
    // first and the last stay where they are. False when nothing was loaded.
    bool stepPreset (int type, int step);
    // Every move to a neighbour, window or not: the preset bar's Previous and Next, their learnt
    // presses and the results list's arrow keys (the browsers step through their results). The
    // item step places before or after the loaded item in a list of the type's items (from an
    // item the list does not hold: the first; nothing when that is the loaded item's place; past
    // an end: the end when clampAtEnds, else nothing) is read with no lock held, then applied only
    // while the load the step began from is still the last (its generation). After a restore (or
    // any load) meanwhile the step is taken again from the newly loaded item's place. The item
    // applied; null when nothing was loaded. Message thread (or a thread of its own), never
    // within the preset work.
    // applyWith, when given, runs the neighbour's apply (within the hold that decides it), so
    // that a caller's own bookkeeping of the load is made in the same piece of preset work.
    using ApplyWith = std::function<bool (const std::function<bool()>& apply)>;
    ContentItem::Ptr stepThrough (int type, int step, const juce::Array<ContentItem::Ptr>& items, bool clampAtEnds = true,
                                  const ApplyWith& applyWith = {});
    // A step whose loaded item changes again and again while its neighbour is read gives up.
    static constexpr int maxStepAttempts = 4;
    // What identifies the item loaded for a type: its location and its name; the lists mark
    // and step from that item. Asked from a content-change callback, it is what the delivery
    // found, with no turn of the preset work of its own.
    virtual void getLoadedItem (int type, juce::String& location, juce::String& name) const;
    // The same with the load's generation and the selected slot: the one record every decision
    // about what is loaded asks (see LoadedItem).
    LoadedItem getLoadedItem (int type) const;
    // The generation of the type's loaded item alone (any thread, the audio thread included:
    // an atomic load).
    std::uint64_t getLoadGeneration (int type) const noexcept;
    // The generation of the load whose state the instance holds for the type: its generation,
    // except after a rewrite's item put back what it kept (keepLoadedState), when it is the kept
    // load's again. What a save captured becomes the loaded item only while it is the same.
    std::uint64_t getHeldLoad (int type) const noexcept;

    //==============================================================================
    // Start-up, folders and shut-down. The adapter calls setUpFoldersAndContent, makes the
    // host parameters, then createContentSources, finishInitialisation and
    // initialisationFinished; at shut-down it writes the dump before deleting the engine.
    void setUpFoldersAndContent (const PluginFolders::Roots& roots = PluginFolders::Roots::fromEnvironment());
    // The last start-up steps: the core hears every value, the factory default state, the
    // user's settings file, initial values, current presets and (host.exe) the dump.
    virtual void finishInitialisation();

    // Null until setUpFoldersAndContent.
    const PluginFolders* getFolders() const noexcept { return folders.get(); }
    juce::File getMakerDataFolder (const juce::String& subPath) const;
    static juce::String getMakerSubfolder (const juce::String& suffix) { return PluginFolders::getMakerSubfolder (suffix); }
    bool addUserDataFolder (const juce::String& key, const juce::String& path, bool create);
    juce::String getUserDataFolder (const juce::String& key) const;
    juce::File getInstanceTempFolder() const;
    static bool isHostExeProcess() { return PluginFolders::isHostExeProcess(); }
    bool isDeveloperModeEnabled() const;
    juce::FileLogger* getDeveloperLog() const noexcept { return logger.get(); }

    virtual juce::File getSettingsFile() const;
    virtual bool isValidSettingsXml (const juce::XmlElement* element) const;
    virtual bool isStateDumpEnabled() const { return false; }
    // The dump runs when the engine asks for it or inside "host.exe".
    bool usesStateDump() const { return isStateDumpEnabled() || isHostExeProcess(); }
    juce::File getStateDumpFile() const;

    // The factory default state compiled into the program; null and 0 when there is none.
    virtual const void* getDefaultStateData() const { return nullptr; }
    virtual int getDefaultStateSize() const { return 0; }
    virtual void defaultStateLoaded() {}
    virtual void settingsStateLoaded() {}

    void loadDefaultState();
    void restoreStateDump();
    void writeStateDump();
    // The "Save default state" and "Restore default state" commands.
    bool saveDefaultState();
    void restoreDefaultState();

    //==============================================================================
    // Content sources: per preset type a "User" folder source and a "Factory" package source.
    virtual void createContentSources() {}
    virtual ContentSource* getFactoryContent (int type) { return type == 0 ? defaultFactorySource.get() : nullptr; }
    virtual ContentSource* getUserContent (int type) { return type == 0 ? defaultUserSource.get() : nullptr; }
    ContentSource* findContentForFile (const juce::String& itemName, int type);
    ContentItem::Ptr findContentItemForFile (const juce::String& itemName, int type);
    // The last step by which every preset source applies a preset it has read.
    void loadPresetFromContent (Preset& preset, int type, bool skipWhenCurrent);
    // The folder of a type's packages: "Presets" in the "AppData" folder.
    juce::File getFactoryPresetsFolder() const;

    // Identity
    virtual juce::String getPluginName() const { return "BasePlugin"; }
    virtual juce::String getProductShortCode() const { return "XX"; }
    virtual juce::String getProductCode() const = 0;

    juce::String getProductName() const override { return getPluginName(); }

    // The JUCE wrapper type (juce::AudioProcessor::WrapperType) the instance runs under.
    void setWrapperType (int type) noexcept { wrapperType = type; }
    int getWrapperType() const noexcept { return wrapperType; }

    juce::String getWrapperTypeName() const;
    juce::String getVersionInfoText() const;
    // The about window's scrolling credits; this product shows none.
    virtual bool showsCredits() const { return false; }
    virtual juce::String getCreditsText() const { return {}; }

    static juce::String wrapperTypeName (int wrapperType);

    //==============================================================================
    // Host glue
    void setProcessor (juce::AudioProcessor* p) noexcept { processor = p; }
    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    virtual bool producesMidi() const { return false; }
    // The core's latency as last published by whoever held the core; any thread.
    int getLatencySamples() const noexcept { return publishedLatency.load(); }
    // The latency the host was last told (through the processor); any thread.
    int getReportedLatency() const noexcept { return reportedLatency.load(); }
    // Tells the host a latency through the processor, on the thread that may.
    void reportLatency (int latency);
    virtual bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout&) const { return true; }
    virtual bool hasHostAutomationMap() const { return false; }
    virtual void prepareToPlay (bool sampleRateChanged, bool blockSizeChanged) {}
    virtual void releaseResources() {}
    virtual void processBlock (ProcessContext&) {}
    virtual void initialisationFinished() {}
    // The sound core; null for an engine without one.
    virtual EngineCore* getCore() { return nullptr; }

    // The adapter's prepare step: stores block size and rate and tells which changed. From
    // here on the audio thread holds the core. The block size stored is the size the core is
    // prepared for (preparedBlockSize); longer host blocks render in pieces of it. When the
    // engine's prepare throws, nothing of this prepare is kept: the next one prepares afresh.
    void prepareFromHost (double sampleRate, int blockSize, bool nonRealtime);

    // What the core is prepared for, whatever the host announces: a size of 0 or less says
    // nothing (the core's usual size), and what the core holds per sample of its block (about
    // a kilobyte) stays bounded for any announced size.
    static constexpr int unknownBlockSize = 2048;
    static constexpr int maxPreparedBlockSize = 4096;
    static int preparedBlockSize (int announced) noexcept
    {
        return announced <= 0 ? unknownBlockSize : juce::jmin (announced, maxPreparedBlockSize);
    }
    // The adapter's release step: the core goes back to its callers, with every waiting request.
    void releaseFromHost();

    // One host block: quality switch, context, FTZ/DAZ around processBlock.
    void processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    // The prepared size (preparedBlockSize of the host's), 0 before a prepare.
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    // From the host's prepare until its release; the editor's poll reads it on its own thread.
    bool isPrepared() const noexcept { return running.load() != 0; }

    std::atomic<int> running { 0 };
    std::atomic<int> offline { 0 };

    // Taken by callers that reach the core while no audio runs; the audio thread never takes it.
    juce::CriticalSection& getLock() noexcept { return lock; }

    // The instance's preset work (a restore or a save of the state on the host's thread, and the
    // loads, saves, captures and commands of the message thread and of the browsers' worker
    // threads): each whole operation holds it from its entry (PresetWork.h for the rules).
    const PresetWork& getPresetWork() const noexcept { return presetWork; }

    // One request of another thread to the sound core. A parameter change carries the values
    // the core reads, taken when it was sent, so a request that waited delivers what was sent.
    struct CoreRequest
    {
        enum class Kind
        {
            parameterChanged,
            instrumentsEnabled, // index: bit k set when instrument k is audible
            routingEnabled,     // index: the source; boolValue
            beginPresetLoad,    // index: the preset type
            endPresetLoad,
            snapSmoothedValues  // after a restored state
        };

        static CoreRequest parameterChanged (Parameter& parameter);
        static CoreRequest ofKind (Kind kind, int index) noexcept;

        Kind kind = Kind::parameterChanged;
        int index = -1;
        Parameter* parameter = nullptr; // read only when the request is delivered at once
        float value = 0.0f, normalised = 0.0f;
        int intValue = 0;
        bool boolValue = false;
    };

    // Room for several whole-scene loads between two blocks.
    static constexpr int coreRequestCapacity = 8192;

    // Hands a request to the core. The audio thread during its block, and any thread while no
    // audio runs (before the first prepare, after a release), deliver it at once; otherwise it
    // goes into the request queue, which the audio thread empties at the start of its next
    // block, in the order sent. A full queue keeps the request waiting: see RequestQueue.
    void sendToCore (const CoreRequest& request);

    // Requests held back by a full queue. The relay moves them on; tests look.
    int getNumWaitingCoreRequests() const noexcept { return coreRequests.getNumWaiting(); }
    // A smaller queue (tests of a full one). Only while no audio runs.
    void setCoreRequestCapacity (int capacity);

    // True on a thread that is inside processHostBlock. Work that may lock or allocate
    // (host latency, change marks, drum-map notices) is then left to the message thread.
    static bool isRenderingBlock() noexcept;
    // Message thread: delivers what the audio thread left behind (also run by a 25 ms timer).
    virtual void deliverDeferredNotifications();
    // The 25 ms relay starts once the whole instance is built (the adapter starts it after
    // initialisationFinished), never from a layer's constructor: its callback is virtual.
    void startDeferredDelivery();
    // Any thread: stops the relay and the content-change delivery, waiting for a callback that is
    // running. The adapter's destructor and every layer's destructor call it first.
    void stopDeferredDelivery();
    bool isDeferredDeliveryRunning() const noexcept { return deferredRelay.isRunning(); }

    //==============================================================================
    // Host automation slots
    int getNumHostSlots() const noexcept { return numSlots; }
    void setNumHostSlots (int n) noexcept { numSlots = juce::jlimit (0, maxHostSlots, n); }
    Parameter* getHostSlotParameter (int slot) const;
    int getHostSlotOfParameter (int parameterIndex) const;
    // The same answer without a lock, for any thread (the audio thread included).
    int findHostSlotOfParameter (const Parameter* parameter) const noexcept;

    float getHostSlotValue (int slot) const;
    void setHostSlotValue (int slot, float value);
    float getHostSlotDefault (int slot) const;
    juce::String getHostSlotName (int slot) const;
    juce::String getHostSlotText (int slot) const;
    float getHostSlotValueForText (int slot, const juce::String& text) const;
    bool isHostSlotMeta (int slot) const;
    bool isHostWriting (int slot) const noexcept;

    bool assignHostAutomationSlot (int slot, Parameter* parameter, bool notifyHost);
    void releaseHostAutomationSlot (Parameter* parameter);
    void updateHostParameterInfo();
    juce::ValueTree createHostAutomationMapTree() const;
    void restoreHostAutomationMap (const juce::ValueTree& tree);

    // The values the host last wrote to the empty slots ("HostValues"; an assigned slot's value
    // is its parameter's, saved with it). A document without the element leaves them as they are.
    std::unique_ptr<juce::XmlElement> createHostValuesXml() const;
    void restoreHostValues (const juce::XmlElement& element);

    // Hands each slot's value (or one slot's) to the host where its format does not read them back
    // by itself (LV2: a restore or an assignment changes a slot's value without the host asking).
    void tellHostSlotValues (int onlySlot = -1);

    // Template files of the host-automation map (".bvautomap").
    juce::String getHostAutomationTemplateExtension() const;
    bool saveHostAutomationTemplate (const juce::File& file) const;
    // False (slots unchanged) for a missing, oversized, malformed or foreign file.
    bool loadHostAutomationTemplate (const juce::File& file);

    // Parses text that came from outside (chunks, files): null for malformed text, a DTD,
    // a missing end or nesting deeper than any document we write.
    static std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

    //==============================================================================
    // State
    std::unique_ptr<juce::XmlElement> createRootXml (const juce::String& tag) const;
    virtual bool isValidStateXml (const juce::XmlElement* element) const;
    virtual std::unique_ptr<juce::XmlElement> createStateXml (int flags);
    virtual void setStateFromXml (const juce::XmlElement& element);

    virtual std::unique_ptr<juce::XmlElement> createParametersStateXml();
    virtual void restoreParametersState (const juce::XmlElement* element);
    std::unique_ptr<juce::XmlElement> createPresetXml (int type);
    void loadPresetXml (const juce::XmlElement* element, int type);

    // The internal preset type of the editor-view parameters, carried in the "Editor" element.
    static constexpr int editorViewPresetType = 30;
    // The first child with the tag, compared ignoring case; null without one.
    static const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement* parent, const juce::String& tag);
    // Puts the current view values into an "Editor" element, in place of the ones it holds.
    void writeEditorViewPreset (juce::XmlElement& editorXml);

    std::atomic<int> restoring { 0 };
    // Raised while a load only brings back a state that is there already (the item just saved,
    // selected after its save) or that was there before (a browser's Cancel): such a load moves
    // nothing of what is being edited, such as the selected pattern. Raised with ScopedCount.
    std::atomic<int> keepingPlace { 0 };
    // Raised by a layer while it applies its own part of a restored state (after the base's):
    // those changes are the restore's too, and the host hears no state notice for them.
    std::atomic<int> applyingRestoredState { 0 };
    std::atomic<int> numStateSaves { 0 };
    std::atomic<int> numStateRestores { 0 };

    //==============================================================================
    // Preset types
    virtual bool usesDefaultPresetType() const = 0;
    virtual int getNumPresetTypes() const { return usesDefaultPresetType() ? 1 : 0; }
    virtual juce::String getPresetsFolderName() const { return "Presets"; }
    virtual juce::String getPresetTypeName (int type) const { return getPresetsFolderName(); }
    virtual int getPresetTypeIndex (const juce::String& name) const { return name == getPresetsFolderName() ? 0 : -1; }
    virtual bool resetsMissingPresetValues (int type) const { return true; }
    virtual juce::String getInitPresetName (int type) const { return {}; }
    virtual juce::String getPresetFileExtension (int type) const { return {}; }
    virtual int getPresetNameParameterId (int type) const { return type == 0 ? 100000 : -1; }
    virtual juce::File getUserPresetsFolder (int type) const;
    juce::File getPresetSettingsFolder (int type) const;
    virtual Preset* getCurrentPreset (int type);
    virtual PresetChangeDetector* getPresetChangeDetector (int type);
    virtual int findPresetTypeOfParameter (int index) const;
    juce::SparseSet<int> getMainPresetParameterIds() const { return presetTypes[0].parameterIds; }

    // A capture is whole by itself: it holds the preset work.
    virtual void capturePreset (Preset* preset, int type);
    // One preset load, whole: holds the preset work and runs beginPresetLoad, applyPreset and
    // endPresetLoad (updating the current preset). Every load of the frame goes through it.
    void loadPreset (Preset& preset, int type);
    // Who the instance is for a preset type, kept now: the values of the type, the names of
    // every preset type with their modified marks (a mark still on its way counts), the loaded
    // items' places and the current presets. The returned call makes the instance that again in
    // one piece of preset work: one load that moves nothing of what is being edited, then the
    // rest as it was kept. A browser's rewrite keeps it around each item.
    virtual std::function<void()> keepLoadedState (int type);
    // The item just saved from the captured preset becomes the loaded one (see
    // ContentHost::adoptSavedPreset) unless a load or a restore came after the capture (the
    // type's held load moved on, getHeldLoad): the item's name and place, a new generation,
    // Reload bringing back what was captured (what the file holds), and the mark when values
    // moved since the capture (a controller, automation). The values the instance holds stay as
    // they are.
    bool adoptSavedPreset (Preset& captured, int type, const juce::String& itemName, const juce::String& location,
                           std::uint64_t capturedLoad);
    // Whether the type's loaded item has an edit whose mark has not been set yet (noted on the
    // message thread or on the audio thread).
    bool hasUnmarkedEdit (int type);
    void setPresetName (const juce::String& name, int type);
    juce::String getPresetName (int type) const;
    void updateCurrentPreset (int type);
    // Loads the type's current preset again: what its item holds (undoes the edits since).
    virtual void reloadCurrentPreset (int type);
    void stripModifiedMark (int type);
    // Moves the type's generation on: a new load of it (see LoadedItem). Made within the preset
    // work; the held load becomes the new one in the same atomic step, and a move never takes it
    // back behind a newer one.
    void moveLoadGeneration (int type) noexcept;
    void notifyContentChanged (int type);
    void revertParameterToPreset (int id);

    void setPresetType (const juce::SparseSet<int>& ids, int nameParameterId, int type, const juce::String& version);
    const PresetTypeInfo& getPresetTypeInfo (int type) const;
    const ItemMetadata& getCurrentMetadata (int type) const;

    // Called on the message thread once per preset type whose content changed (in one delivery
    // for every type that changed since the last).
    std::function<void (int)> contentChangeCallback;

protected:
    // The three steps of a load, run by loadPreset with the preset work held; they take no lock.
    virtual void applyPreset (Preset* preset, int type);
    virtual void beginPresetLoad (int type);
    virtual void endPresetLoad (Preset& preset, int type, bool updateCurrent);

    // Whether the instance still holds what was captured for the type (values and name).
    virtual bool holdsCaptured (const Preset& captured, int type);
    // The adoption of a saved item, with the preset work held: saved (the capture its file was
    // written from, with the item's name and place) becomes what is loaded for the type, with
    // no value set.
    virtual void adoptAsLoaded (Preset& saved, int type);

    // A command the editor did not take (there is none): what the instance does by itself.
    virtual void commandWithoutWindow (int index);

    // Message thread: a type's content changed, before the content callback hears of it.
    virtual void contentChangeDelivered (int) {}
    // Edits a layer noted on any thread for the message thread (the audio thread's change marks,
    // pattern edits): whether some wait, and their delivery, with the preset work held, before
    // the content changes of the same delivery.
    virtual bool hasNotedEdits() const noexcept { return false; }
    virtual void deliverNotedEdits() {}
    // The type's loaded item as the instance holds it now (place, name and, for a type with
    // slots, the slot selected; not the generation), read within the preset work.
    virtual void readLoadedItem (int type, LoadedItem& item) const;
    // Applies what a step read (within the hold that decided it) into the place the step began
    // from: a type with slots loads into the slot from.slot, whatever slot is chosen meanwhile.
    virtual bool applyIntoLoaded (int /*type*/, const LoadedItem& /*from*/, const std::function<bool()>& apply) { return apply(); }
    // True, with the item, on the thread that runs the content-change callbacks while they run.
    bool findDeliveredItem (int type, juce::String& location, juce::String& name) const;
    bool findDeliveredItem (int type, LoadedItem& item) const;
    // Any thread but the audio thread: asks for the notices' delivery (noted edits wait for it).
    void askForNoticeDelivery();
    // A content source replaced the type's current metadata (an item's tags, author or
    // description were rewritten).
    virtual void currentMetadataReplaced (int type) {}

    // Every parameter's current value to the core (start-up, a new core).
    void pushAllParametersToCore();

    // For a time in which no block can run (preparation, release, replacing the core) the
    // caller takes the core back from the audio thread: requests still waiting reach it
    // first, and until it is handed back every request is delivered at once. Returns
    // whether the audio thread held it.
    bool takeCoreBack();
    // Leaves the core with the audio thread (true) or with its callers; publishes the latency.
    void handCoreOver (bool toAudioThread);

    // The core's latency read by its holder; published for every other thread.
    virtual int readCoreLatency() { return 0; }
    void publishCoreLatency() noexcept;

    // Applies a whole state document given as text (factory default, settings file, dump).
    bool applyStateText (const juce::String& text);

    // The editor's "Editor" element of the last state brought in: while no editor exists the
    // element is kept as it came and written back in its place; an editor gets it when made.
    std::unique_ptr<juce::XmlElement> keptEditorState;
    juce::CriticalSection editorStateLock; // the host's state thread and the settings commands

public:
    // The editor, made through the registered factory when create is true and this is the
    // message thread; null without one.
    EditorHandle* getEditor (bool create);
    // Stops and deletes the editor, keeping its state (message thread, or under its lock).
    void releaseEditor();
    // A copy of the editor state kept for the next editor; null when there is none.
    std::unique_ptr<juce::XmlElement> copyKeptEditorState();

protected:
    std::unique_ptr<EditorHandle> editorHandle; // guarded by editorStateLock

    // Fills a preset from the manager / applies a preset's values through it.
    void storeValues (Preset& preset, const juce::SparseSet<int>& ids);
    void applyValues (const Preset& preset, const juce::SparseSet<int>& ids, bool resetOthers);

    // Watches one preset type for the change detector.
    class TypeChangeModel : public PresetChangeDetector::Model
    {
    public:
        TypeChangeModel (BasePlugin& e, int t) : engine (e), type (t) {}
        bool isParameterLocked (int index) const override;
        bool hasNameParameter() const override;
        juce::String getPresetNameText() const override;
        void setPresetNameText (const juce::String& text) override;
        void runExclusively (const std::function<void()>& work) override { engine.presetWork.run (work); }
        std::uint64_t getLoadGeneration() const override { return engine.getLoadGeneration (type); }

    private:
        BasePlugin& engine;
        const int type;
    };

    std::unique_ptr<ParameterManager> parameterManager;
    std::unique_ptr<ManagerPresetNames> presetNames;
    MidiControlMap midiControlMap;
    EnumParameter* processingQuality = nullptr;
    EnumParameter* realtimeQuality = nullptr;
    EnumParameter* offlineQuality = nullptr;
    std::array<PresetTypeInfo, maxPresetTypes> presetTypes;
    std::array<ItemMetadata, maxPresetTypes> currentMetadata;
    // Per type, the generation of its loaded item: moved on (with the preset work held) as a load
    // ends, before the type's change check watches again.
    std::array<std::atomic<std::uint64_t>, maxPresetTypes> loadGenerations {};
    // See getHeldLoad.
    std::array<std::atomic<std::uint64_t>, maxPresetTypes> heldLoads {};
    Preset defaultTypePreset;
    std::unique_ptr<TypeChangeModel> defaultTypeModel;
    std::unique_ptr<PresetChangeDetector> defaultTypeDetector;

    juce::AudioProcessor* processor = nullptr;
    ProcessContext context;
    juce::CriticalSection lock;
    PresetWork presetWork;
    int blockSize = 0;
    double sampleRate = 44100.0;
    // Set by the first prepare and kept: the core has buffers for the rate and block size.
    std::atomic<bool> prepared { false };

private:
    // The engine as its content sources see it.
    struct EngineContentHost : ContentHost
    {
        explicit EngineContentHost (BasePlugin& e) : engine (e) {}
        PresetParameterNames* getPresetParameterNames() override { return engine.presetNames.get(); }
        juce::File getPresetSettingsFolder (int type) override { return engine.getPresetSettingsFolder (type); }
        juce::String getPresetTypeVersion (int type) override { return engine.getPresetTypeInfo (type).version; }
        void capturePreset (Preset& preset, int type) override { engine.capturePreset (&preset, type); }
        void loadPresetFromContent (Preset& preset, int type, bool skip) override { engine.loadPresetFromContent (preset, type, skip); }
        ItemMetadata getCurrentPresetMetadata (int type) override;
        void setCurrentPresetMetadata (int type, const ItemMetadata& metadata) override;
        void runExclusively (const std::function<void()>& work) override { engine.presetWork.run (work); }
        std::function<void()> keepLoadedState (int type) override { return engine.keepLoadedState (type); }
        bool adoptSavedPreset (Preset& p, int type, const juce::String& n, const juce::String& l, std::uint64_t g) override { return engine.adoptSavedPreset (p, type, n, l, g); }
        std::uint64_t getLoadGeneration (int type) override { return engine.getLoadGeneration (type); }
        std::uint64_t getHeldLoad (int type) override { return engine.getHeldLoad (type); }
        BasePlugin& engine;
    };

    void emptyHostSlots();
    void updateLatency();

    // Core requests: delivery with the live parameter (at once) or with the values sent
    // (queued); the audio thread's taking at block start; a caller's taking with no audio.
    void deliverNow (const CoreRequest& request);
    void deliverAsSent (EngineCore& core, const CoreRequest& request) noexcept;
    void takeCoreRequests() noexcept;
    void deliverWaitingRequests();
    void createDefaultTypeSources();

    // The destructor removes the temporary folder and then the log before anything else;
    // the sources go before the host object they call.
    std::unique_ptr<PluginFolders> folders;
    std::unique_ptr<juce::FileLogger> logger;
    EngineContentHost contentHost { *this };
    std::unique_ptr<ContentSource> defaultUserSource, defaultFactorySource;
    std::atomic<int> latencyPending { 0 };
    std::atomic<int> publishedLatency { 0 };
    std::atomic<int> reportedLatency { 0 };

    RequestQueue<CoreRequest> coreRequests { coreRequestCapacity };
    // True from prepareFromHost to releaseFromHost: only the audio thread touches the core.
    std::atomic<bool> coreWithAudio { false };
    // The parameter the core reads for a queued change (made here: it allocates when built).
    std::unique_ptr<Parameter> sentParameter;
    std::array<std::atomic<int>, maxPresetTypes> contentChangedFlags {};
    // The notices' delivery: the content changes and the edits a layer noted, in one turn of the
    // preset work. Asked for once while pending (noticesAsked), however many restores or edits
    // come meanwhile; what comes while one delivers waits for the next, posted by the timer
    // thread a few milliseconds later and paced with the commands (DeliveryPacing), so the
    // message thread's queue runs empty in between. One asked for on another thread (a host's
    // restore, which may come right after a delivery ended) is paced the same way; one asked
    // for on the message thread (a load, a command) comes at once.
    bool hasPendingNotices() const noexcept;
    void deliverContentChanges();
    void deliverAskedNotices();
    // A following delivery: now, or when the pacing lets it (see DeliveryPacing).
    void deliverPacedNotices();
    std::atomic<bool> noticesAsked { false };
    // The loaded items as the delivery found them, for its callbacks (message thread only).
    std::array<LoadedItem, maxPresetTypes> deliveredItems;
    std::atomic<std::thread::id> callbacksThread {};
    std::atomic<bool> noticesStopped { false };
    static constexpr int nextNoticeDeliveryMs = 5;
    GuardedTimer deferredRelay { [this] { deliverDeferredNotifications(); } };
    std::atomic<bool> noticesAskedElsewhere { false };
    GuardedAsyncUpdater contentChangeNotificator { [this] { if (noticesAskedElsewhere.exchange (false)) deliverPacedNotices(); else deliverAskedNotices(); } };
    GuardedTimer nextNoticeDelivery { [this] { nextNoticeDelivery.stop(); deliverPacedNotices(); } };
    MomentaryCommands commands { [this] (int index) { commandPressed (index); } };
    std::atomic<int> stateNoticePending { 0 };
    std::atomic<int> hostTypeForNotices { (int) juce::PluginHostType().type };
    void deliverStateNotice();
    GuardedAsyncUpdater stateNotifier { [this] { deliverStateNotice(); } };

    int wrapperType = 0;

    // Writers take slotLock to check and fill a slot; readers (the host's audio and
    // automation threads) only load the atomic entry.
    mutable juce::CriticalSection slotLock, slotMapLock;
    std::array<std::atomic<Parameter*>, maxHostSlots> hostSlots {};
    juce::HashMap<int, int> hostSlotOfParameter;
    std::array<std::atomic<float>, maxHostSlots> hostValues;
    std::array<std::atomic<int>, maxHostSlots> hostWriting;
    int numSlots = 0;

    JUCE_DECLARE_NON_COPYABLE (BasePlugin)
};
