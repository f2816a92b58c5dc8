#include "frame/DrumMachine.h"
#include "frame/StepSequencerLink.h"
#include "frame/HostTimingRule.h"
#include "content/ContentSourceFactory.h"
#include "parameters/SafeFiles.h"
#include "parameters/SharedIdentifiers.h"
#include "parameters/BoundedXml.h"
#include "content/PresetsDirectoryContent.h"
#include <algorithm>
#include <map>

namespace
{
// Parameter indices the drum-machine layer reacts to.
constexpr int intSeqIndex = 273;
constexpr int enableMidiOutIndex = 276;
constexpr int hostLinkIndex = 279;
constexpr int sequencerModeIndex = 280;
constexpr int selectedInsertBus1Index = 282;
constexpr int selectedInstrumentStripIndex = 284;
constexpr int selectedDrumMapInstrumentIndex = 285;
constexpr int selectedPatternIndex = 286;
constexpr int drumMapLearnIndex = 292;
constexpr int firstNoteIndex = 293;
constexpr int startStopIndex = 298;
constexpr int firstRoutingIndex = 500;      // 500..512, routing order
constexpr int firstBusEnabledIndex = 550;   // 550, 551
constexpr int firstTriggerEnabledIndex = 552; // 552..554
constexpr int firstInstrumentEnabledIndex = 560; // 560..566
constexpr int chainOrderIndex[2] = { 120, 125 };

const int instrumentRanges[7][2] = { { 0, 5 }, { 5, 10 }, { 10, 15 }, { 15, 20 }, { 20, 23 }, { 23, 26 }, { 26, 30 } };
const char* const presetTypeNames[] = { "Scene Presets", "Drum Kit Presets", "Master Bus Presets", "Sequencer Patterns" };
const char* const presetTypeSuffixes[] = { "scn", "dmk", "msb", "seq" };

// On the state's scene: its names show their modified marks.
const char* const keptMarksAttribute = "marks";
const char* const keptMarksValue = "kept";

int chainDigit (int order, int position)
{
    static const int powers[] = { 10000, 1000, 100, 10, 1 };
    return (order / powers[position]) % 10;
}
} // namespace

DrumMachine::DrumMachine (ParameterManager* manager)
    : BasePlugin (manager),
      sequencer (std::make_unique<StepSequencerLink> (stepSequencer))
{
    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        lowerCaseCodes.add (getInstrumentCode (k).toLowerCase());

    for (auto& p : padTriggerRequests) p = 0;
    for (auto& r : outputRouting) r = 0;

    // The selection follows the playing pattern whether or not a window is open.
    stepSequencer.onPatternSelected = [this]
    {
        reactions.followPlayingPattern();

        if (onPlayingPatternSwitched)
            onPlayingPatternSwitched();
    };

    getPatternBank().onPatternChanged = [this] (PatternBank&, int index) { patternModified (index); };

    for (int index : { exportPatternIndex, savePatternIndex, prevPatternIndex, nextPatternIndex, patternCopyIndex, patternPasteIndex })
        getCommands().add (index);
}

DrumMachine::~DrumMachine()
{
    stopDeferredDelivery();
    getPatternBank().onPatternChanged = nullptr;
    // Its notifications reach the reactions, which go first.
    stepSequencer.stopNotifications();

    for (auto& sources : { &factorySources, &userSources })
        for (auto& source : *sources)
            if (source != nullptr)
                source->stopScheduledRefresh();

    // Sources may still flush side files through the engine: they go before the rest of it.
    for (auto& source : factorySources) source.reset();
    for (auto& source : userSources) source.reset();
}

//==============================================================================
bool DrumMachine::isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout) const
{
    for (auto& bus : layout.inputBuses)
        if (! bus.isDisabled())
            return false;

    if (layout.outputBuses.size() > numOutputBuses)
        return false;

    int enabled = 0;

    for (auto& bus : layout.outputBuses)
    {
        if (bus.isDisabled())
            continue;

        if (bus != juce::AudioChannelSet::stereo())
            return false;

        ++enabled;
    }

    return enabled >= 1;
}

int DrumMachine::readCoreLatency()
{
    auto* core = getCore();

    if (core == nullptr)
        return 0;

    return core->getBus2Latency() + core->getStripLatency() + core->getMasterLatency();
}

void DrumMachine::setSequencer (std::unique_ptr<SequencerLink> newSequencer)
{
    if (newSequencer != nullptr)
        sequencer = std::move (newSequencer);
}

void DrumMachine::setOutputRouting (int source, int outputBus) noexcept
{
    if (juce::isPositiveAndBelow (source, numRoutes))
        outputRouting[(size_t) source].exchange (juce::jlimit (0, numOutputBuses, outputBus));
}

int DrumMachine::getOutputRouting (int source) const noexcept
{
    return juce::isPositiveAndBelow (source, numRoutes) ? outputRouting[(size_t) source].load() : 0;
}

void DrumMachine::requestPadTrigger (int instrument) noexcept
{
    if (juce::isPositiveAndBelow (instrument, BRUMVELT::numInstruments))
        padTriggerRequests[(size_t) instrument].exchange (1);
}

void DrumMachine::requestAudition (int track, bool accent) noexcept
{
    auditionAccent.exchange (accent);
    auditionInstrument.exchange (track);
}

bool DrumMachine::exchangeNoteSeen (int note) noexcept
{
    return juce::isPositiveAndBelow (note, 128) && drumMap.noteSeen[(size_t) note].exchange (0) == 1;
}

int DrumMachine::getDrumMapFirstNote() const
{
    return parameterManager->getIntValue (firstNoteIndex);
}

int DrumMachine::getSelectedDrumMapInstrument() const
{
    return parameterManager->getIntValue (selectedDrumMapInstrumentIndex);
}

//==============================================================================
void DrumMachine::prepareToPlay (bool sampleRateChanged, bool blockSizeChanged)
{
    if (sampleRateChanged)
        sequencer->setSampleRate (sampleRate);

    // Room for a generous block of events, so that the audio thread rarely has to grow a buffer.
    const int midiBytes = 4096 + 16 * juce::jmax (0, blockSize);
    midiIn.ensureSize ((size_t) midiBytes);
    midiNext.ensureSize ((size_t) midiBytes);
    midiOut.ensureSize ((size_t) midiBytes);

    // No block runs while the host prepares; callers delivering to the core at once wait.
    // Playing starts from the values as they are: nothing glides into them.
    if (auto* core = getCore())
    {
        const juce::ScopedLock sl (lock);
        if (sampleRateChanged || blockSizeChanged)
            core->prepare (sampleRate != 0.0, blockSize != 0);
        core->snapSmoothedValues();
    }

    midiIn.clear();
    midiNext.clear();
    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();
}

void DrumMachine::triggerInstrument (int instrument, double velocity)
{
    if (auto* core = getCore())
        core->triggerInstrument (instrument, velocity);
}

void DrumMachine::processBlock (ProcessContext& ctx)
{
    const int numSamples = ctx.buffer->getNumSamples();
    const bool sendMidi = midiOutEnabled.load();

    takeBlockStartRequests();
    clearOutputs (ctx);
    findOutputChannels (ctx);
    takeIncomingMidi (*ctx.midi);
    followHostPosition (ctx.playHead, numSamples);
    runSamples (numSamples, ctx.bypassed);
    renderOutputs (ctx.bypassed);
    carryMidiToNextBlock (numSamples);
    handMidiToHost (*ctx.midi, sendMidi);
}

void DrumMachine::takeBlockStartRequests()
{
    midiOut.clear();
    const auto allNotesOff = juce::MidiMessage::controllerEvent (1, 123, 0);
    intSeqSwitchedOff = false;

    if (allNotesOffRequested.exchange (false))
        midiOut.addEvent (allNotesOff, 0);

    if (const bool requested = intSeqRequested.load(); requested != intSeqOn)
    {
        intSeqOn = requested;
        midiOut.addEvent (allNotesOff, 0);
        sequencer->stop();
        sequencer->setEnabled (intSeqOn);
        intSeqSwitchedOff = ! intSeqOn;

        if (intSeqSwitchedOff)
            sequencer->flushPendingNoteOffs (midiOut, 0);
    }

    if (const int requested = sequencerModeRequested.load(); requested != sequencerMode)
    {
        sequencerMode = requested;

        if (sequencer->getMode() != sequencerMode)
        {
            sequencer->setMode (sequencerMode);

            if (sequencerMode == 1)
                sequencer->stop();
        }
    }

    if (const bool requested = hostLinkRequested.load(); requested != hostLinkOn)
    {
        hostLinkOn = requested;
        sequencer->setHostLink (hostLinkOn);
    }
}

void DrumMachine::clearOutputs (ProcessContext& ctx)
{
    auto& buffer = *ctx.buffer;
    const int numChannels = juce::jmin (ctx.numOutputChannels, buffer.getNumChannels());

    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, buffer.getNumSamples());
}

void DrumMachine::findOutputChannels (ProcessContext& ctx)
{
    auto& buffer = *ctx.buffer;
    const int numChannels = juce::jmin (ctx.numOutputChannels, buffer.getNumChannels());
    outLeft.fill (nullptr);
    outRight.fill (nullptr);

    if (processor == nullptr)
    {
        for (int b = 0; b < numOutputBuses && 2 * b + 1 < numChannels; ++b)
        {
            outLeft[(size_t) b] = buffer.getWritePointer (2 * b);
            outRight[(size_t) b] = buffer.getWritePointer (2 * b + 1);
        }

        return;
    }

    int offset = 0;

    for (int b = 0; b < numOutputBuses; ++b)
    {
        auto* bus = processor->getBus (false, b);

        if (bus == nullptr)
            break;

        const int busChannels = bus->getNumberOfChannels();

        if (bus->isEnabled() && busChannels > 0 && offset < numChannels)
        {
            outLeft[(size_t) b] = buffer.getWritePointer (offset);

            if (busChannels > 1 && offset + 1 < numChannels)
                outRight[(size_t) b] = buffer.getWritePointer (offset + 1);
        }

        offset += busChannels;
    }
}

void DrumMachine::takeIncomingMidi (const juce::MidiBuffer& hostMidi)
{
    // After whatever the previous block carried over.
    for (const auto meta : hostMidi)
        if (meta.samplePosition >= 0)
            midiIn.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();
    pendingSamples = 0;
    renderedSamples = 0;
}

namespace
{
// Ardour gives its VST3 position in quarter notes rounded to its tick, 1/1920 of a quarter note.
constexpr double hostTick = Clock::hostRounding;
// A correction of the sequencer's own running smaller than this (in samples) is left alone.
constexpr double leastShiftSamples = 1.0 / 64.0;
} // namespace

bool DrumMachine::exactOutputPosition (const juce::AudioPlayHead::PositionInfo& position, double& ppq) const noexcept
{
    // The position in samples counts from the session's start (held at 0 before it) and is exact
    // where the quarter notes may be rounded to a tick. Where the two agree to within half a
    // tick (a steady tempo from the start on), the samples give the position; before the start,
    // and under a tempo map that makes them differ, the quarter notes stand.
    const auto samples = position.getTimeInSamples();

    if (! samples || *samples < 0 || ! (hostTempo > 0.0) || ! (getSampleRate() > 0.0))
        return false;

    const double fromSamples = (double) *samples * hostTempo / (60.0 * getSampleRate());

    if (! Clock::isUsablePosition (fromSamples) || ! (std::abs (fromSamples - ppq) <= 0.5 * hostTick))
        return false;

    ppq = fromSamples;
    return true;
}

void DrumMachine::followHostPosition (juce::AudioPlayHead* playHead, int numSamples)
{
    const auto position = playHead != nullptr ? playHead->getPosition() : juce::nullopt;

    if (! position)
    {
        ownPpqKnown = false;
        return;
    }

    const bool playing = position->getIsPlaying();
    const bool playingChanged = playing != hostPlaying;
    hostPlaying = playing;
    auto* core = getCore();

    if (const auto bpm = position->getBpm())
    {
        // A tempo beyond what a clock runs at is taken at the nearest end of that range; one
        // that is not a positive number is no tempo.
        const double tempo = Clock::usableTempo (*bpm);

        if (tempo > 0.0)
        {
            hostTempo = tempo;

            if (core != nullptr)
                core->setHostTempo (tempo);

            sequencer->setTempo (tempo);
        }
    }

    // Transport start and stop are followed only with a position; one too far out for a step
    // to resolve (or not a number) counts as none.
    const auto hostPpq = position->getPpqPosition();

    if (! hostPpq || ! Clock::isUsablePosition (*hostPpq))
    {
        ownPpqKnown = false;
        return;
    }

    double ppq = *hostPpq;
    bool exactPosition = false;
    const bool outputRule = hostTimingRule.load() == HostTimingRule::positionOfOutput && getSampleRate() > 0.0;

    if (outputRule)
    {
        exactPosition = exactOutputPosition (*position, ppq);

        // The input of this block sounds the latency later: in a host that reports the position
        // of the output, the block's input belongs that much further on (by the latency the host
        // was told, which is what it compensates).
        const double ahead = ppq + (double) getReportedLatency() * hostTempo / (60.0 * getSampleRate());

        if (Clock::isUsablePosition (ahead))
            ppq = ahead;
    }

    if (core != nullptr)
        core->setHostPpqPosition (ppq);

    if (playingChanged)
    {
        sequencer->setHostPlaying (playing);
        ownPpqKnown = false;

        if (playing && intSeqOn && sequencer->getMode() == 0)
        {
            // The clocks start the latency past the host's position: a point the host starts on
            // is their landing's all the same.
            sequencer->setLead (outputRule ? getReportedLatency() : 0);
            sequencer->start (ppq);
            ownPpq = ppq;
            ownPpqKnown = true;
        }
        else
        {
            sequencer->stop();
        }
    }

    if (sequencer->isHostPlaying() && sequencer->isEnabled() && sequencer->getMode() == 0)
    {
        if (sequencer->isHostLinked())
        {
            // How far ahead of the reported position the clocks run, and the loop the host plays
            // (where it says so), so that they wrap where the host will.
            double loopStart = 0.0, loopEnd = 0.0;

            if (position->getIsLooping())
                if (const auto loop = position->getLoopPoints())
                {
                    loopStart = loop->ppqStart;
                    loopEnd = loop->ppqEnd;
                }

            sequencer->setLead (outputRule ? getReportedLatency() : 0);
            sequencer->setHostLoop (loopStart, loopEnd);
            sequencer->setPpqPosition (ppq, numSamples);
            ownPpq = ppq;
        }
        else
        {
            // Running on its own from a start whose position was rounded: once the host gives an
            // exact one, a difference of less than a tick is that rounding and the clocks move
            // onto the host's grid; a larger one is the host's relocation, which without Host Link
            // the sequencer does not follow. A position the host holds (the sequencer's record of
            // its reports says so: Ardour's LV2 repeats its last one between changes) is no news.
            const bool news = sequencer->noteHostPosition (ppq, numSamples);

            if (! playingChanged && outputRule && exactPosition && news && ownPpqKnown && intSeqOn)
            {
                const double drift = ppq - ownPpq;
                const double driftSamples = std::abs (drift) * 60.0 * getSampleRate() / hostTempo;

                if (std::abs (drift) < hostTick && driftSamples >= leastShiftSamples)
                {
                    sequencer->shiftPosition (drift);
                    ownPpq = ppq;
                }
            }
        }
    }

    if (! intSeqOn || sequencer->getMode() != 0 || ! sequencer->isHostPlaying())
        ownPpqKnown = false;

    if (getSampleRate() > 0.0)
        ownPpq += (double) numSamples * hostTempo / (60.0 * getSampleRate()); // where this block's running takes it
}

void DrumMachine::runSamples (int numSamples, bool bypassed)
{
    for (int s = 0; s < numSamples; ++s)
    {
        playMidiAt (s, bypassed);

        if (intSeqOn)
        {
            runSequencerAt (s, bypassed);

            if (sequencer->isTapMode())
                takeAudition();
        }

        takePadHits (bypassed);
        ++pendingSamples;
    }
}

void DrumMachine::playMidiAt (int sample, bool bypassed)
{
    if (midiReader == midiEnd || (*midiReader).samplePosition != sample)
        return;

    renderOutputs (bypassed);

    while (midiReader != midiEnd && (*midiReader).samplePosition == sample)
    {
        const auto meta = *midiReader;
        handleMidiMessage (meta.getMessage());
        ++midiReader;
    }
}

void DrumMachine::runSequencerAt (int sample, bool bypassed)
{
    if (! sequencer->processSample())
        return;

    renderOutputs (bypassed);

    for (const auto& event : sequencer->getEvents())
    {
        if (event.isNoteOn())
        {
            const int instrument = drumMap.getInstrumentForNote (juce::jmin (127, event.getNoteNumber()));

            if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                triggerInstrument (instrument, (double) ((float) event.getVelocity() * 0.007874016f));
        }

        midiOut.addEvent (event, sample);
    }
}

void DrumMachine::takeAudition()
{
    // No render first: the tap sounds from the start of the current burst.
    const int instrument = auditionInstrument.exchange (-1);
    const bool accent = auditionAccent.load();

    if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
    {
        triggerInstrument (instrument, accent ? 1.0 : 0.5);
        sequencer->recordTap (instrument, accent);
    }
    else if (instrument == BRUMVELT::GA)
    {
        sequencer->recordTap (instrument, accent);
    }
}

void DrumMachine::takePadHits (bool bypassed)
{
    bool padHit = false;

    for (auto& request : padTriggerRequests)
        padHit = padHit || request.load() == 1;

    if (! padHit)
        return;

    renderOutputs (bypassed);

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
    {
        int expected = 1;

        if (padTriggerRequests[(size_t) i].compare_exchange_strong (expected, 0))
            triggerInstrument (i, 0.5);
    }
}

void DrumMachine::carryMidiToNextBlock (int numSamples)
{
    midiNext.clear();

    for (const auto meta : midiIn)
        if (meta.samplePosition >= numSamples)
            midiNext.addEvent (meta.data, meta.numBytes, meta.samplePosition - numSamples);

    midiIn.swapWith (midiNext);
    midiNext.clear();
    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();
}

void DrumMachine::handMidiToHost (juce::MidiBuffer& midi, bool sendMidi) const
{
    if (! sendMidi)
    {
        midi.clear();
    }
    else if (intSeqOn)
    {
        midi.clear();

        for (const auto meta : midiOut)
            if (meta.samplePosition >= 0)
                midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
    else if (intSeqSwitchedOff)
    {
        // Notes the sequencer started downstream must still be ended.
        for (const auto meta : midiOut)
            if (meta.samplePosition >= 0)
                midi.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
}

void DrumMachine::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isController())
    {
        midiControlMap.handleController (message);
    }
    else if (message.isNoteOn())
    {
        const int note = message.getNoteNumber();

        if (drumMapLearn.load())
            assignDrumMapNote (note, false);

        drumMap.noteSeen[(size_t) juce::jlimit (0, 127, note)].exchange (1);

        if (! intSeqOn || sequencer->isTapMode())
        {
            const int instrument = drumMap.getInstrumentForNote (juce::jmin (127, note));

            if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                triggerInstrument (instrument, (double) message.getFloatVelocity());
        }
    }

    if (intSeqOn)
        sequencer->handleMidiMessage (message);
}

void DrumMachine::renderOutputs (bool bypassed)
{
    auto* core = getCore();

    while (pendingSamples > 0)
    {
        // A host block longer than the prepared size is rendered in pieces the core can hold
        // (before any prepare, the size the core is built with).
        const int count = juce::jmin (pendingSamples, blockSize > 0 ? blockSize : unknownBlockSize);

        if (core != nullptr)
            core->process (count, bypassed);

        for (int b = 0; b < numOutputBuses; ++b)
        {
            auto* left = outLeft[(size_t) b];
            auto* right = outRight[(size_t) b];

            if (left == nullptr || right == nullptr)
                continue;

            if (! bypassed && core != nullptr)
            {
                for (int source = 0; source < numRoutes; ++source)
                    if (outputRouting[(size_t) source].load() == b + 1)
                        addDoubleStereoToFloat (left, right, core->getOutput (source, 0),
                                                core->getOutput (source, 1), count);
            }

            outLeft[(size_t) b] = left + count;
            outRight[(size_t) b] = right + count;
        }

        renderedSamples += count;
        pendingSamples -= count;
    }
}

void DrumMachine::addDoubleStereoToFloat (float* left, float* right, const double* sourceLeft,
                                          const double* sourceRight, int count) noexcept
{
    if (left == nullptr || right == nullptr || sourceLeft == nullptr || sourceRight == nullptr)
        return;

    int i = 0;

    for (; i + 4 <= count; i += 4)
        for (int k = i; k < i + 4; ++k)
        {
            left[k] = (float) sourceLeft[k] + left[k];
            right[k] = (float) sourceRight[k] + right[k];
        }

    for (; i < count; ++i)
    {
        left[i] = (float) sourceLeft[i] + left[i];
        right[i] = (float) sourceRight[i] + right[i];
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DrumMachine::createStateXml (int flags)
{
    const PresetWork::Scope work (presetWork);
    auto root = BasePlugin::createStateXml (flags);

    if (auto xml = drumMap.createTree().createXml())
        root->addChildElement (xml.release());

    root->addChildElement (patternImportMaps.createStateXml().release());
    return root;
}

void DrumMachine::setStateFromXml (const juce::XmlElement& element)
{
    // Only a document of ours restores a scene.
    auto* restoredScene = isValidStateXml (&element) ? findChildIgnoringCase (element.getChildByName ("ParametersState"), "Preset")
                                                     : nullptr;
    const bool sceneRestored = restoredScene != nullptr;

    // The saved scene of the restored name is read from its file before the preset work is
    // taken: the restore holds it only to apply.
    juce::String sceneName;
    SavedScenes savedScenes;

    if (sceneRestored && ! startingUp)
    {
        sceneName = restoredScene->getStringAttribute ("name");
        sceneName = sceneName.startsWithChar ('*') ? sceneName.substring (1) : sceneName;
        savedScenes = readSavedScenes (sceneName);
    }

    // Held from before the base raises its restore flag until the last part is read: no load of
    // another thread sees the flag, and none meets a half-restored scene.
    const PresetWork::Scope work (presetWork);
    restoredTypeMarks.clear();
    restoredPatternMarks.clear();
    BasePlugin::setStateFromXml (element);

    const ScopedFlag<int> applyingNow (applyingRestoredState);

    // A scene restored without an "Editor" element (saved with no view state) starts from its
    // first pattern, as a scene loaded on its own does.
    if (sceneRestored && element.getChildByName ("Editor") == nullptr)
        reactions.selectPattern (0);

    // The start-up's own states are no sessions of the user's.
    if (sceneRestored && ! startingUp)
        checkRestoredSceneAgainstSaved (std::move (savedScenes), sceneName);

    putBackRestoredMarks();

    // A restored selection that equals the one before changes no parameter: the buttons still
    // go to its bank.
    reactions.showBankOfSelectedPattern();

    // The drum map and the pattern import maps are read whatever the root says: the drum
    // machines of one maker share both formats.
    for (auto* child : element.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (SharedIdentifiers::drumMapType().toString()))
        {
            drumMap.restoreFromTree (juce::ValueTree::fromXml (*child));
            break;
        }
    }

    patternImportMaps.restoreFromStateXml (element);
}

//==============================================================================
juce::Range<int> DrumMachine::getInstrumentParameterRange (int instrument)
{
    if (! juce::isPositiveAndBelow (instrument, BRUMVELT::numInstruments))
        return {};

    return { instrumentRanges[instrument][0], instrumentRanges[instrument][1] };
}

void DrumMachine::setUpPresetTypes()
{
    auto inclusive = [] (juce::SparseSet<int>& set, int first, int last) { set.addRange ({ first, last + 1 }); };

    const juce::String version ("2.0.2");

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
    {
        juce::SparseSet<int> ids;
        ids.addRange (getInstrumentParameterRange (k));
        inclusive (ids, 1088 + 1000 * k, 1108 + 1000 * k);
        inclusive (ids, 1111 + 1000 * k, 1113 + 1000 * k);
        setPresetType (ids, getPresetNameParameterId (4 + k), 4 + k, version);
    }

    juce::SparseSet<int> kit;

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
    {
        kit.addRange (getInstrumentParameterRange (k));
        inclusive (kit, 1088 + 1000 * k, 1119 + 1000 * k);
    }

    inclusive (kit, 39, 56);
    inclusive (kit, 57, 87);
    inclusive (kit, 120, 126);
    inclusive (kit, 127, 269);
    inclusive (kit, 272, 272);
    inclusive (kit, 600, 606);

    if (! getProductKitParameterRange().isEmpty())
        kit.addRange (getProductKitParameterRange());

    setPresetType (kit, 271, 1, version);

    juce::SparseSet<int> masterBus;
    inclusive (masterBus, 57, 87);
    setPresetType (masterBus, 272, 2, version);

    auto scene = kit;
    inclusive (scene, 271, 271);
    inclusive (scene, 273, 273);
    setPresetType (scene, 270, 0, version);

    setPresetType ({}, 315, 3, {});

    for (int type = 0; type < numPublicPresetTypes; ++type)
    {
        if (type == 3)
            continue;

        changeModels[(size_t) type] = std::make_unique<TypeChangeModel> (*this, type);
        presetChangeDetectors[(size_t) type] = std::make_unique<PresetChangeDetector> (*changeModels[(size_t) type]);
    }

    juce::SparseSet<int> routing;
    inclusive (routing, 500, 512);
    inclusive (routing, 550, 554);
    inclusive (routing, 560, 566);

    juce::SparseSet<int> notPresetable = routing;

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        for (auto* suffix : { " Mute", " Solo" })
        {
            const int index = parameterManager->getIndexOf (getInstrumentCode (k) + suffix);

            if (index >= 0)
                inclusive (notPresetable, index, index);
        }

    inclusive (notPresetable, 274, 274);
    inclusive (notPresetable, 276, 277);
    setPresetType (notPresetable, -1, 29, "1.0");

    juce::SparseSet<int> view;
    inclusive (view, 278, 290);
    inclusive (view, 293, 293);
    setPresetType (view, -1, 30, "1.0");

    setPresetType (routing, -1, 11, version);

    // Starting a controller learn ends a drum-map note learn.
    midiControlMap.onLearnStarted = [this]
    {
        if (auto* learn = parameterManager->getParameter (drumMapLearnIndex))
            learn->setNormalisedValue (0.0f, true);
    };
}

juce::String DrumMachine::getPresetTypeName (int type) const
{
    if (juce::isPositiveAndBelow (type, 4))
        return presetTypeNames[type];

    if (type >= 4 && type < numPublicPresetTypes)
        return getInstrumentName (type - 4) + " Presets";

    return {};
}

int DrumMachine::getPresetTypeIndex (const juce::String& name) const
{
    for (int type = 0; type < numPublicPresetTypes; ++type)
        if (getPresetTypeName (type) == name)
            return type;

    return -1;
}

juce::String DrumMachine::getPresetFileExtension (int type) const
{
    const auto prefix = "." + getProductShortCode().toLowerCase() + "2";

    if (juce::isPositiveAndBelow (type, 4))
        return prefix + presetTypeSuffixes[type];

    if (type >= 4 && type < numPublicPresetTypes)
        return prefix + lowerCaseCodes[type - 4];

    return {};
}

int DrumMachine::getPresetNameParameterId (int type) const
{
    static const int ids[] = { 270, 271, 272, 315 };

    if (juce::isPositiveAndBelow (type, 4))
        return ids[type];

    if (type >= 4 && type < numPublicPresetTypes)
        return 600 + type - 4;

    return -1;
}

Preset* DrumMachine::getCurrentPreset (int type)
{
    if (type == 0)
        return &currentScene;

    if (type == 3 || ! juce::isPositiveAndBelow (type, numPublicPresetTypes))
        return nullptr;

    return &currentPresets[(size_t) type];
}

PresetChangeDetector* DrumMachine::getPresetChangeDetector (int type)
{
    return juce::isPositiveAndBelow (type, numPublicPresetTypes) ? presetChangeDetectors[(size_t) type].get() : nullptr;
}

int DrumMachine::findPresetTypeOfParameter (int index) const
{
    for (int type : { 4, 5, 6, 7, 8, 9, 10, 2, 1, 0 })
        if (presetTypes[(size_t) type].parameterIds.contains (index))
            return type;

    return -1;
}

void DrumMachine::capturePreset (Preset* preset, int type)
{
    const PresetWork::Scope work (presetWork);

    BasePlugin::capturePreset (preset, type);

    if (type == 0)
        if (auto* scene = dynamic_cast<ScenePreset*> (preset))
        {
            const juce::ScopedLock sl (patternBankLock);
            scene->sequencer.copyFrom (getPatternBank());
            scene->intSeqOn = parameterManager->getBoolValue (intSeqIndex);
        }
}

void DrumMachine::applyPreset (Preset* preset, int type)
{
    jassert (presetWork.isHeldByCurrentThread());

    if (preset == nullptr)
        return;

    BasePlugin::applyPreset (preset, type);

    if (type == 0)
        if (auto* scene = dynamic_cast<ScenePreset*> (preset))
        {
            // The scene's patterns are what each slot's last load brought (a pattern's Reload).
            const juce::ScopedLock sl (patternBankLock);
            getPatternBank().copyFrom (scene->sequencer);
            patternsBackup.copyFrom (scene->sequencer);
            patternsBackup.removeModifiedMarks();
        }

    if (type == 0 || type == 1)
    {
        parameterManager->renotifySelectedInstrumentStrip();
        restoreBusEffectSelection();
    }
    else if (type >= 4 && type < numPublicPresetTypes
             && parameterManager->getIntValue (selectedInstrumentStripIndex) == type - 4)
    {
        parameterManager->renotifySelectedInstrumentStrip();
    }
}

void DrumMachine::beginPresetLoad (int type)
{
    jassert (presetWork.isHeldByCurrentThread());

    BasePlugin::beginPresetLoad (type);

    auto suspend = [this] (int t)
    {
        if (auto* detector = getPresetChangeDetector (t))
            detector->setSuspended (true);
    };

    if (type == 0)
        for (int t = 1; t < numPublicPresetTypes; ++t)
            suspend (t);

    if (type == 1)
        for (int t : { 2, 4, 5, 6, 7, 8, 9, 10 })
            suspend (t);

    if (type == 0 || type == 1)
        saveBusEffectSelection();
}

void DrumMachine::endPresetLoad (Preset& preset, int type, bool updateCurrent)
{
    jassert (presetWork.isHeldByCurrentThread());

    // Before the current presets are captured, so they carry it.
    for (int t : containedPresetTypes (type))
        updateContainedMetadata (t);

    if (type == 0)
    {
        if (updateCurrent)
            for (int t = 1; t < numPublicPresetTypes; ++t)
                updateCurrentPreset (t);

        for (int t = numPublicPresetTypes - 1; t >= 1; --t)
            stripModifiedMark (t);

        {
            const juce::ScopedLock sl (patternBankLock);
            getPatternBank().removeModifiedMarks();
        }
        requestAllNotesOff();
    }
    else if (type == 1)
    {
        if (updateCurrent)
            for (int t : { 2, 4, 5, 6, 7, 8, 9, 10 })
                updateCurrentPreset (t);

        for (int t : { 4, 5, 6, 7, 8, 9, 10, 2 })
            stripModifiedMark (t);
    }

    BasePlugin::endPresetLoad (preset, type, updateCurrent);

    // A scene starts from its first pattern. A restored state brings its own selection in its
    // "Editor" element (see setStateFromXml), a browser rewriting its items selects nothing, and
    // a load that only brings back what was there (a saved scene, a Cancel) keeps the selection.
    if (type == 0 && restoring.load() == 0 && bulkLoading.load() == 0 && keepingPlace.load() == 0)
        reactions.selectPattern (0);

    if (juce::isPositiveAndBelow (type, numPublicPresetTypes) && type != 0 && type != 3)
    {
        Preset loaded;
        BasePlugin::capturePreset (&loaded, type);
        auto& own = ownLoads[(size_t) type];
        own.known = true;
        own.name = loaded.name;
        own.values = std::move (loaded.values);
        own.metadata = getCurrentMetadata (type);
    }

    reportLatency (getLatencySamples());
}

std::function<void()> DrumMachine::keepLoadedState (int type)
{
    const PresetWork::Scope work (presetWork);

    if (type == 3)
        return keepLoadedSlot();

    auto putBack = BasePlugin::keepLoadedState (type);

    if (! putBack)
        return {};

    auto own = std::make_shared<decltype (ownLoads)> (ownLoads);
    std::vector<std::pair<int, juce::String>> patternMarks;
    // What the slots' Reload gives, which a scene's load sets.
    auto loadedPatterns = std::make_shared<PatternBank> ("PatternsBackup");

    {
        const juce::ScopedLock sl (patternBankLock);
        loadedPatterns->copyFrom (patternsBackup);

        if (type == 0)
            for (int i = 0; i < PatternBank::numPatterns; ++i)
                if (const auto& name = getPatternBank().pattern (i).name; name.endsWithChar ('*'))
                    patternMarks.emplace_back (i, name);
    }

    return [this, putBack, own, patternMarks, loadedPatterns]
    {
        const PresetWork::Scope putBackWork (presetWork);
        putBack();
        ownLoads = *own;

        {
            const juce::ScopedLock sl (patternBankLock);
            patternsBackup.copyFrom (*loadedPatterns);
        }

        if (patternMarks.empty())
            return;

        {
            const juce::ScopedLock sl (patternBankLock);

            for (const auto& [index, name] : patternMarks)
                if (auto& pattern = getPatternBank().pattern (index); pattern.name == name.dropLastCharacters (1))
                    pattern.name = name;
        }

        notifyContentChanged (3);
    };
}

std::function<void()> DrumMachine::keepLoadedSlot()
{
    jassert (presetWork.isHeldByCurrentThread());

    // The slot the loads go into stays the kept one until the put-back (a rewrite's item loads
    // into it in between), whatever slot is chosen meanwhile on another thread.
    struct Kept
    {
        Kept (DrumMachine& e, int slot) : pinned (e, slot) {}
        PinnedPatternSlot pinned;
        SlotContent content;
        std::uint64_t heldLoad = 0;
    };

    const int index = getPatternLoadSlot();

    if (! PatternBank::isValidIndex (index))
        return {};

    auto kept = std::make_shared<Kept> (*this, index);
    copySlot (index, kept->content);
    kept->heldLoad = getHeldLoad (3);

    return [this, kept, index]
    {
        const PresetWork::Scope putBackWork (presetWork);
        putBackSlot (index, kept->content);

        // The instance holds the kept load again (see BasePlugin::keepLoadedState).
        heldLoads[3].store (kept->heldLoad);
    };
}

bool DrumMachine::holdsCaptured (const Preset& captured, int type)
{
    const PresetWork::Scope work (presetWork);

    if (! BasePlugin::holdsCaptured (captured, type))
        return false;

    auto* scene = type == 0 ? dynamic_cast<const ScenePreset*> (&captured) : nullptr;

    if (scene == nullptr)
        return true;

    const juce::ScopedLock sl (patternBankLock);
    // The patterns alone: the two banks have names of their own.
    const auto patterns = [] (const PatternBank& bank) { return bank.writeToValueTree().getChildWithName ("Patterns"); };
    return patterns (getPatternBank()).isEquivalentTo (patterns (scene->sequencer));
}

void DrumMachine::adoptAsLoaded (Preset& saved, int type)
{
    jassert (presetWork.isHeldByCurrentThread());

    // The names a load of the file would strip, stripped in what Reload brings back too.
    const auto contained = containedPresetTypes (type);

    for (int t : contained)
        for (auto& v : saved.values)
            if (v.index == getPresetTypeInfo (t).nameParameterId && v.text.startsWithChar ('*'))
                v.text = v.text.substring (1);

    auto* scene = type == 0 ? dynamic_cast<ScenePreset*> (&saved) : nullptr;

    if (scene != nullptr)
        scene->sequencer.removeModifiedMarks();

    // Each contained type's part of the saved item: what its own Reload brings back.
    std::vector<std::pair<int, Preset>> parts;

    for (int t : contained)
    {
        if (auto* detector = getPresetChangeDetector (t))
            detector->setSuspended (true);

        const auto& info = getPresetTypeInfo (t);
        Preset part;

        if (info.version.isNotEmpty())
            part.version = info.version;

        for (const auto& v : saved.values)
        {
            if (info.parameterIds.contains (v.index))
                part.addParameterValue (v.index, v.text);

            if (v.index == info.nameParameterId)
                part.name = v.text;
        }

        const auto& own = ownLoads[(size_t) t];
        part.metadata = own.known && part.name == own.name && part.values == own.values ? own.metadata : ItemMetadata();
        currentMetadata[(size_t) t] = part.metadata;

        if (auto* current = getCurrentPreset (t))
            *current = part;

        parts.emplace_back (t, std::move (part));
    }

    // The contained before those that contain them (the instruments before the kit), each check
    // held until its own strip: a name stripped is a value of the types around it.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        stripModifiedMark (part->first);

    if (scene != nullptr)
    {
        {
            // What a load of the saved scene brings into the slots: their Reload gives it.
            const juce::ScopedLock sl (patternBankLock);
            getPatternBank().removeModifiedMarks();
            patternsBackup.copyFrom (scene->sequencer);
        }

        // The patterns are the saved scene's, a load of the pattern type as a load of the scene is.
        stripModifiedMark (3);
    }

    BasePlugin::adoptAsLoaded (saved, type);

    // After the generations moved on: a contained type whose values moved since the capture.
    for (const auto& [t, part] : parts)
        if (auto* detector = getPresetChangeDetector (t); detector != nullptr && ! BasePlugin::holdsCaptured (part, t))
            detector->markPresetModified();

    if (juce::isPositiveAndBelow (type, numPublicPresetTypes) && type != 0 && type != 3)
    {
        auto& own = ownLoads[(size_t) type];
        own.known = true;
        own.name = saved.name;
        own.values = saved.values;
        own.metadata = getCurrentMetadata (type);
    }
}

juce::Array<int> DrumMachine::containedPresetTypes (int type)
{
    if (type == 0)
        return { 1, 2, 4, 5, 6, 7, 8, 9, 10 };

    if (type == 1)
        return { 2, 4, 5, 6, 7, 8, 9, 10 };

    return {};
}

void DrumMachine::updateContainedMetadata (int type)
{
    Preset now;
    BasePlugin::capturePreset (&now, type);
    const auto& own = ownLoads[(size_t) type];
    currentMetadata[(size_t) type] = own.known && now.name == own.name && now.values == own.values ? own.metadata : ItemMetadata();
}

void DrumMachine::currentMetadataReplaced (int type)
{
    if (juce::isPositiveAndBelow (type, numPublicPresetTypes))
        ownLoads[(size_t) type].metadata = getCurrentMetadata (type);
}

void DrumMachine::saveBusEffectSelection()
{
    for (int bus = 0; bus < 2; ++bus)
    {
        const int order = parameterManager->getIntValue (chainOrderIndex[bus]);
        const int selected = parameterManager->getIntValue (selectedInsertBus1Index + bus);
        savedBusSelection[(size_t) bus] = -1;

        for (int position = 0; position < 5; ++position)
            if (chainDigit (order, position) == selected)
            {
                savedBusSelection[(size_t) bus] = position;
                break;
            }
    }
}

void DrumMachine::restoreBusEffectSelection()
{
    for (int bus = 0; bus < 2; ++bus)
    {
        const int order = parameterManager->getIntValue (chainOrderIndex[bus]);
        int position = savedBusSelection[(size_t) bus];

        if (position < 0)
        {
            // The selection was not in the chain: keep it if the new chain holds it, else the first slot.
            const int selected = parameterManager->getIntValue (selectedInsertBus1Index + bus);
            position = 0;

            for (int p = 0; p < 5; ++p)
                if (chainDigit (order, p) == selected)
                    position = p;
        }

        parameterManager->setIntValue (selectedInsertBus1Index + bus, chainDigit (order, juce::jlimit (0, 4, position)));
    }
}

int DrumMachine::getSelectedPatternIndex() const
{
    const int index = parameterManager->getIntValue (selectedPatternIndex);
    return PatternBank::isValidIndex (index) ? index : -1;
}

int DrumMachine::getPatternLoadSlot() const
{
    jassert (presetWork.isHeldByCurrentThread());
    return pinDepth > 0 ? pinnedPatternSlot : getSelectedPatternIndex();
}

DrumMachine::PinnedPatternSlot::PinnedPatternSlot (DrumMachine& e, int slot) : engine (e)
{
    jassert (engine.presetWork.isHeldByCurrentThread());

    if (engine.pinDepth++ == 0)
        engine.pinnedPatternSlot = PatternBank::isValidIndex (slot) ? slot : -1;
}

DrumMachine::PinnedPatternSlot::~PinnedPatternSlot()
{
    if (--engine.pinDepth == 0)
        engine.pinnedPatternSlot = -1;
}

bool DrumMachine::loadPatternIntoCurrentSlot (const Pattern& pattern)
{
    const PresetWork::Scope work (presetWork);
    return loadPatternIntoSlot (getPatternLoadSlot(), pattern);
}

bool DrumMachine::loadPatternIntoSlot (int index, const Pattern& pattern)
{
    const PresetWork::Scope work (presetWork);

    if (! PatternBank::isValidIndex (index))
        return false;

    writeSlot (index, pattern, pattern);
    return true;
}

void DrumMachine::copySlot (int index, SlotContent& into)
{
    const PresetWork::Scope work (presetWork);

    if (PatternBank::isValidIndex (index))
    {
        const juce::ScopedLock sl (patternBankLock);
        into.pattern.copyFrom (getPatternBank().pattern (index));
        into.loaded.copyFrom (patternsBackup.pattern (index));
    }
}

void DrumMachine::putBackSlot (int index, const SlotContent& content)
{
    writeSlot (index, content.pattern, content.loaded);
}

void DrumMachine::writeSlot (int index, const Pattern& pattern, const Pattern& loaded)
{
    const PresetWork::Scope work (presetWork);

    if (! PatternBank::isValidIndex (index))
        return;

    {
        const juce::ScopedLock sl (patternBankLock);
        getPatternBank().pattern (index).copyFrom (pattern);
        patternsBackup.pattern (index).copyFrom (loaded);
    }

    // A new load of the pattern type, into whichever slot.
    moveLoadGeneration (3);

    // The scene shows as modified once the check runs.
    if (auto* detector = getPresetChangeDetector (0))
        detector->parameterChanged (getPresetTypeInfo (0).nameParameterId);

    notifyContentChanged (3);
}

void DrumMachine::reloadCurrentPreset (int type)
{
    if (type != 3)
    {
        BasePlugin::reloadCurrentPreset (type);
        return;
    }

    const PresetWork::Scope work (presetWork);

    // The pattern edits noted before the Reload (a learnt controller's on the audio thread) come
    // first: delivered after it, they would move the reloaded pattern again.
    if (juce::MessageManager::existsAndIsCurrentThread() && patternEditing.hasPending())
        patternEditing.deliver();

    const int index = getPatternLoadSlot();

    if (! PatternBank::isValidIndex (index))
        return;

    Pattern loaded;

    {
        const juce::ScopedLock sl (patternBankLock);
        loaded.copyFrom (patternsBackup.pattern (index));
    }

    loaded.name = loaded.getNameWithoutModifiedMark();
    loadPatternIntoSlot (index, loaded);
}

void DrumMachine::setCurrentPatternMetadata (const ItemMetadata& metadata)
{
    const PresetWork::Scope work (presetWork);

    const int index = getSelectedPatternIndex();

    if (index < 0)
        return;

    {
        const juce::ScopedLock sl (patternBankLock);
        getPatternBank().pattern (index).metadata = metadata;
        patternsBackup.pattern (index).metadata = metadata;
    }

    notifyContentChanged (3);
}

int DrumMachine::EnginePatternHost::copySelectedPattern (Pattern& target)
{
    // Within a piece of work that pinned a slot (a rewrite's item), the slot it loads into.
    const PresetWork::Scope work (engine.presetWork);
    const int index = engine.getPatternLoadSlot();

    if (index < 0)
        return -1;

    const juce::ScopedLock sl (engine.patternBankLock);
    target.copyFrom (engine.getPatternBank().pattern (index));
    return index;
}

bool DrumMachine::EnginePatternHost::adoptSavedPattern (const Pattern& kept, const juce::String& itemName, std::uint64_t generation,
                                                        int slot)
{
    return engine.adoptSavedPattern (kept, itemName, generation, slot);
}

bool DrumMachine::adoptSavedPattern (const Pattern& kept, const juce::String& itemName, std::uint64_t generation, int slot)
{
    const PresetWork::Scope work (presetWork);
    const int index = slot;

    // A pattern load came after the copy (into this slot or another, a host's restore): the
    // slots keep it. Another slot chosen meanwhile is no load: the slot copied takes the item.
    if (! PatternBank::isValidIndex (index) || getLoadGeneration (3) != generation)
        return false;

    {
        // What a load of the saved file gives, named after it; the steps the slot holds stay
        // (a tap or an edit since the copy), and show the mark when they moved.
        const juce::ScopedLock sl (patternBankLock);
        Pattern saved;
        saved.copyFrom (kept);
        saved.name = itemName;
        patternsBackup.pattern (index).copyFrom (saved);

        auto& slot = getPatternBank().pattern (index);
        const bool moved = slot.toXmlText (false) != saved.toXmlText (false);
        slot.name = moved ? itemName + "*" : itemName;
        slot.metadata = saved.metadata;
    }

    moveLoadGeneration (3);

    // The scene holds the slot's name: it shows as modified once the check runs.
    if (auto* detector = getPresetChangeDetector (0))
        detector->parameterChanged (getPresetTypeInfo (0).nameParameterId);

    notifyContentChanged (3);
    return true;
}

bool DrumMachine::EnginePatternHost::remapImportedPatternTree (const juce::String& productCode, juce::ValueTree& tree)
{
    const int product = PatternProducts::getProductIndexFromCode (productCode);

    if (product < 0 || product == engine.getProductIndex())
        return false;

    tree = engine.remapImportedTracks (product, tree);
    return true;
}

juce::ValueTree DrumMachine::remapImportedTracks (int product, const juce::ValueTree& tree)
{
    // A restore rewrites the maps.
    const PresetWork::Scope work (presetWork);
    return patternImportMaps.get (product).remapTracks (tree);
}

void DrumMachine::beginBulkLoad()
{
    // The commands' suspension waits for a command acting on the message thread, which may be
    // waiting for the preset work: never called while holding it.
    jassert (! presetWork.isHeldByCurrentThread());
    bulkLoading.exchange (1);
    getCommands().suspend();
}

void DrumMachine::endBulkLoad() noexcept
{
    getCommands().resume();
    bulkLoading.exchange (0);
}

void DrumMachine::commandPressed (int index)
{
    // Pattern edits noted before the press (a setting, a slot chosen) are applied first, in the
    // order they came: their delivery may be paced behind the press, and must not act on what
    // the command put in the slot.
    {
        const PresetWork::Scope work (presetWork);

        if (patternEditing.hasPending())
            patternEditing.deliver();
    }

    // The clipboard needs no window.
    if (index == patternCopyIndex)
        copyPatternToClipboard();
    else if (index == patternPasteIndex)
        pastePatternText (juce::SystemClipboard::getTextFromClipboard());
    else
        BasePlugin::commandPressed (index);
}

void DrumMachine::commandWithoutWindow (int index)
{
    if (index == prevPatternIndex || index == nextPatternIndex)
    {
        if (patternEditing.getPattern() != nullptr)
            stepPreset (3, index == prevPatternIndex ? -1 : 1);
        return;
    }

    BasePlugin::commandWithoutWindow (index);
}

void DrumMachine::getLoadedItem (int type, juce::String& location, juce::String& name) const
{
    if (findDeliveredItem (type, location, name))
        return;

    const PresetWork::Scope work (presetWork);

    if (type != 3)
    {
        BasePlugin::getLoadedItem (type, location, name);
        return;
    }

    LoadedItem item;
    readLoadedItem (type, item);
    location = item.location;
    name = item.name;
}

void DrumMachine::readLoadedItem (int type, LoadedItem& item) const
{
    if (type != 3)
    {
        BasePlugin::readLoadedItem (type, item);
        return;
    }

    // The slot read once: the place and the name are of the pattern in it.
    const PresetWork::Scope work (presetWork);
    item.slot = getSelectedPatternIndex();
    item.location = {};
    item.name = {};

    if (item.slot < 0)
        return;

    const juce::ScopedLock sl (patternBankLock);
    const auto& pattern = getPatternBank().pattern (item.slot);
    item.location = pattern.metadata.location;
    item.name = pattern.getNameWithoutModifiedMark();
}

bool DrumMachine::applyIntoLoaded (int type, const LoadedItem& from, const std::function<bool()>& apply)
{
    if (type != 3)
        return apply();

    const PresetWork::Scope work (presetWork);
    const PinnedPatternSlot pinned (*this, from.slot);
    return apply();
}

bool DrumMachine::copyPatternToClipboard()
{
    juce::String text;

    {
        // The clipboard is written after the lock is released.
        const PresetWork::Scope work (presetWork);
        auto* pattern = patternEditing.getPattern();

        if (pattern == nullptr)
            return false;

        const juce::ScopedLock sl (patternBankLock);
        text = pattern->toXmlText (true);
    }

    juce::SystemClipboard::copyTextToClipboard (text);
    return true;
}

bool DrumMachine::pastePatternText (const juce::String& text)
{
    // The text is parsed before the preset work is taken.
    const auto tree = PatternImportMaps::parsePastedText (text);
    const PresetWork::Scope work (presetWork);

    if (patternEditing.getPattern() == nullptr)
        return false;

    Pattern pattern;
    return patternImportMaps.readPattern (tree, PatternImportMaps::getTreeKind (tree), tree.getProperty ("name").toString(), pattern)
        && loadPatternIntoCurrentSlot (pattern);
}

juce::File DrumMachine::getPatternImportFolder (int productIndex) const
{
    const auto userData = getUserDataFolder ("UserData");
    const auto code = PatternProducts::getProductCode (productIndex);

    if (userData.isEmpty() || code.isEmpty())
        return {};

    return juce::File (userData).getChildFile ("." + code.toLowerCase() + "import");
}

//==============================================================================
juce::File DrumMachine::getUserPresetsFolder (int type) const
{
    const auto store = getUserDataFolder ("UserStore");
    const auto name = getPresetTypeName (type);

    if (store.isEmpty() || name.isEmpty())
        return {};

    return juce::File (store).getChildFile (name);
}

ContentSource* DrumMachine::getFactoryContent (int type)
{
    return juce::isPositiveAndBelow (type, numPublicPresetTypes) ? factorySources[(size_t) type].get() : nullptr;
}

ContentSource* DrumMachine::getUserContent (int type)
{
    return juce::isPositiveAndBelow (type, numPublicPresetTypes) ? userSources[(size_t) type].get() : nullptr;
}

void DrumMachine::createContentSources()
{
    auto factoryFolder = getFactoryPresetsFolder();

    // An installation keeps its packages in "Presets" under the common data folder. A build run
    // from its build tree (developers, tests) uses the packages it signed when none are there,
    // or when those there were signed by another build (an earlier installation) and so
    // cannot be read.
    if (factoryFolder == juce::File() || SafeFiles::listFolder (factoryFolder, SafeFiles::Entries::files, "*.k48pkg").isEmpty()
        || ContentSourceFactory::isInstalledByAnotherBuild (factoryFolder))
    {
        const auto built = ContentSourceFactory::getBuildFactoryFolder();

        if (built.isDirectory() && ! SafeFiles::listFolder (built, SafeFiles::Entries::files, "*.k48pkg").isEmpty())
            factoryFolder = built;
    }

    for (int type = 0; type < numPublicPresetTypes; ++type)
        addUserDataFolder (getPresetTypeName (type), getUserPresetsFolder (type).getFullPathName(), true);

    static constexpr int order[] = { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 3 };

    for (int type : order)
        userSources[(size_t) type] = ContentSourceFactory::createUserSource (getContentHost(), &patternHost, type,
                                                                              getUserPresetsFolder (type));

    for (int type : order)
        factorySources[(size_t) type] = factoryFolder == juce::File()
                                            ? nullptr
                                            : ContentSourceFactory::createFactorySource (getContentHost(), &patternHost, type, factoryFolder);

    for (int product = 0; product < PatternProducts::numProducts; ++product)
    {
        const auto folder = getPatternImportFolder (product);

        if (folder != juce::File() && ! folder.isDirectory())
            folder.createDirectory();
    }
}

std::unique_ptr<juce::XmlElement> DrumMachine::createParametersStateXml()
{
    ScenePreset scene;
    capturePreset (&scene, 0);
    auto xml = scene.createXml (presetNames.get(), true);

    // The names in it carry their modified marks as they show: a restore puts them back.
    if (xml != nullptr)
        xml->setAttribute (keptMarksAttribute, keptMarksValue);

    return xml;
}

void DrumMachine::restoreParametersState (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    ScenePreset scene;

    if (! scene.readFromXml (element, presetNames.get(), false))
        return;

    if (element->getStringAttribute (keptMarksAttribute) == keptMarksValue)
        collectRestoredMarks (scene);

    loadPreset (scene, 0);
}

void DrumMachine::collectRestoredMarks (const ScenePreset& scene)
{
    restoredTypeMarks.clear();
    restoredPatternMarks.clear();

    if (scene.name.startsWithChar ('*'))
        restoredTypeMarks.emplace_back (0, scene.name);

    // The contained types' names are values of the scene.
    for (const int type : containedPresetTypes (0))
        for (const auto& v : scene.values)
            if (v.index == getPresetTypeInfo (type).nameParameterId && v.text.startsWithChar ('*'))
                restoredTypeMarks.emplace_back (type, v.text);

    for (int i = 0; i < PatternBank::numPatterns; ++i)
        if (const auto& name = scene.sequencer.pattern (i).name; name.endsWithChar ('*'))
            restoredPatternMarks.emplace_back (i, name);
}

void DrumMachine::putBackRestoredMarks()
{
    if (restoredTypeMarks.empty() && restoredPatternMarks.empty())
        return;

    // Names only: no change check takes them for an edit (a kit's name is a value of the scene),
    // and one that came from the restore's own values is dropped with them.
    for (auto& detector : presetChangeDetectors)
        if (detector != nullptr)
            detector->setSuspended (true);

    // A name that is no longer the saved one less its mark (the scene found edited against its
    // saved file has its mark already) is left as it is.
    for (const auto& [type, name] : restoredTypeMarks)
        if (getPresetName (type) == name.substring (1))
            setPresetName (name, type);

    {
        const juce::ScopedLock sl (patternBankLock);

        for (const auto& [index, name] : restoredPatternMarks)
            if (auto& pattern = getPatternBank().pattern (index); pattern.name == name.dropLastCharacters (1))
                pattern.name = name;
    }

    for (auto& detector : presetChangeDetectors)
    {
        if (detector != nullptr)
        {
            detector->cancelPendingChange();
            detector->setSuspended (false);
        }
    }

    restoredTypeMarks.clear();
    restoredPatternMarks.clear();
    notifyContentChanged (3);
}

//==============================================================================
void DrumMachine::assignDrumMapNote (int note, bool fromGui)
{
    drumMap.assignNote (note, fromGui);
}

void DrumMachine::applyMuteSolo()
{
    bool soloActive = false;
    std::array<bool, BRUMVELT::numInstruments> solo {}, mute {};

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
    {
        solo[(size_t) k] = parameterManager->getBoolValue (parameterManager->getIndexOf (getInstrumentCode (k) + " Solo"));
        mute[(size_t) k] = parameterManager->getBoolValue (parameterManager->getIndexOf (getInstrumentCode (k) + " Mute"));
        soloActive = soloActive || solo[(size_t) k];
    }

    int audible = 0;

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        if (soloActive ? solo[(size_t) k] : ! mute[(size_t) k])
            audible |= 1 << k;

    sendToCore (CoreRequest::ofKind (CoreRequest::Kind::instrumentsEnabled, audible));
}

void DrumMachine::parameterChanged (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    mirrorParameter (*parameter);
    reactions.parameterChanged (*parameter);
    const int index = parameter->getIndex();

    const bool deferred = isRenderingBlock();

    // The audio thread's pattern edits wait for the 25 ms relay.
    if (patternEditing.noteChange (*parameter) && ! deferred)
        askForNoticeDelivery();

    for (int type = 0; type < numPublicPresetTypes; ++type)
    {
        if (auto* detector = presetChangeDetectors[(size_t) type].get())
        {
            if (! presetTypes[(size_t) type].parameterIds.contains (index))
                continue;

            if (! deferred)
                detector->parameterChanged (index);
            else if (! parameterManager->isLocked (index) && detector->noteChange())
                detectorPending[(size_t) type].exchange (1);
        }
    }

    BasePlugin::parameterChanged (parameter);
}

bool DrumMachine::hasNotedEdits() const noexcept
{
    for (const auto& pending : detectorPending)
        if (pending.load() != 0)
            return true;

    return patternEditing.hasPending();
}

void DrumMachine::deliverNotedEdits()
{
    jassert (presetWork.isHeldByCurrentThread());

    for (int type = 0; type < numPublicPresetTypes; ++type)
        if (detectorPending[(size_t) type].exchange (0) == 1)
            if (auto* detector = presetChangeDetectors[(size_t) type].get())
                detector->markNotedChange();

    patternEditing.deliver();
}

void DrumMachine::contentChangeDelivered (int type)
{
    // A scene or a pattern came in: the settings' parameters show the edited pattern.
    if (type == 0 || type == 3)
        patternEditing.reloadPatternSettings();
}

void DrumMachine::patternModified (int index)
{
    patternEditing.patternModified (index);

    // Hosts that take a state notice as an edit of the project hear of it; Live's versions
    // (host types 1 to 7) are left alone.
    noteStateChange();

    if (auto* detector = getPresetChangeDetector (0))
        detector->markPresetModified();
}

void DrumMachine::mirrorParameter (Parameter& changed)
{
    auto* parameter = &changed;
    auto* core = getCore();

    if (core != nullptr)
        sendToCore (CoreRequest::parameterChanged (changed));

    const int index = parameter->getIndex();
    const auto& name = parameter->getName();

    if (index < instrumentRanges[6][1] && (name.endsWith (" Mute") || name.endsWith (" Solo")))
        applyMuteSolo();
    else if (index >= firstRoutingIndex && index < firstRoutingIndex + numRoutes)
        setOutputRouting (index - firstRoutingIndex, parameter->getIntValue());
    else if (index >= firstBusEnabledIndex && index < firstInstrumentEnabledIndex + BRUMVELT::numInstruments)
    {
        int source = -1;

        if (index >= firstInstrumentEnabledIndex)
            source = EngineCore::FirstInstrumentSource + index - firstInstrumentEnabledIndex;
        else if (index >= firstTriggerEnabledIndex && index < firstTriggerEnabledIndex + BRUMVELT::numTriggers)
            source = EngineCore::Trigger1Source + index - firstTriggerEnabledIndex;
        else if (index < firstBusEnabledIndex + 2)
            source = EngineCore::Bus1Source + index - firstBusEnabledIndex;

        if (source >= 0 && core != nullptr)
        {
            auto request = CoreRequest::ofKind (CoreRequest::Kind::routingEnabled, source);
            request.boolValue = parameter->getBoolValue();
            sendToCore (request);
        }
    }
    else if (index == intSeqIndex)
        requestIntSeq (parameter->getBoolValue());
    else if (index == hostLinkIndex)
        requestHostLink (parameter->getBoolValue());
    else if (index == sequencerModeIndex)
        requestSequencerMode (parameter->getIntValue());
    else if (index == startStopIndex)
    {
        if (parameter->getBoolValue())
            sequencer->requestStartStop();
    }
    else if (index == enableMidiOutIndex)
        setMidiOutEnabled (parameter->getBoolValue());
    else if (index == drumMapLearnIndex)
        setDrumMapLearn (parameter->getBoolValue());
}

void DrumMachine::mirrorAllParameters()
{
    auto mirror = [this] (Parameter* p)
    {
        if (p != nullptr)
            mirrorParameter (*p);
    };

    for (int k = 0; k < BRUMVELT::numInstruments; ++k)
        for (auto* suffix : { " Mute", " Solo" })
            mirror (parameterManager->getParameterByName (getInstrumentCode (k) + suffix));

    for (int index : { intSeqIndex, enableMidiOutIndex, hostLinkIndex, sequencerModeIndex, drumMapLearnIndex })
        mirror (parameterManager->getParameter (index));

    for (int index = firstRoutingIndex; index < firstRoutingIndex + numRoutes; ++index)
        mirror (parameterManager->getParameter (index));

    for (int index = firstBusEnabledIndex; index < firstInstrumentEnabledIndex + BRUMVELT::numInstruments; ++index)
        mirror (parameterManager->getParameter (index));
}

void DrumMachine::bringCoreUpToDate()
{
    pushAllParametersToCore();
    mirrorAllParameters();

    if (prepared)
        if (auto* core = getCore())
        {
            const juce::ScopedLock sl (lock);
            core->prepare (sampleRate != 0.0, blockSize != 0);
        }
}

bool DrumMachine::sceneDiffersFrom (const ScenePreset& saved)
{
    // What loading the saved scene would set: its values, and the defaults of the scene's
    // values it lacks. Each against the parameter's, through the parameter's own reading of the
    // text, so a differently written number is no edit.
    std::map<int, juce::String> expected;

    for (const auto& v : saved.values)
        expected[v.index] = v.text;

    const auto& ids = getPresetTypeInfo (0).parameterIds;

    for (int r = 0; r < ids.getNumRanges(); ++r)
    {
        const auto range = ids.getRange (r);

        for (int index = range.getStart(); index < range.getEnd(); ++index)
        {
            auto* p = parameterManager->getParameter (index);

            if (p == nullptr || parameterManager->isLocked (index))
                continue;

            const auto it = expected.find (index);

            if (it == expected.end() && ! parameterManager->hasDefaultText (index))
                continue;

            std::unique_ptr<Parameter> probe (p->clone (index, p->getName()));
            probe->setText (it != expected.end() ? it->second : parameterManager->getDefaultText (index), false);

            if (probe->getText() != p->getText())
                return true;
        }
    }

    const juce::ScopedLock sl (patternBankLock);

    for (int i = 0; i < PatternBank::numPatterns; ++i)
        if (saved.sequencer.pattern (i).toXmlText (false) != getPatternBank().pattern (i).toXmlText (false))
            return true;

    return false;
}

DrumMachine::SavedScenes DrumMachine::readSavedScenes (const juce::String& name)
{
    SavedScenes saved;

    if (name.isEmpty())
        return saved;

    for (auto* source : { getFactoryContent (0), getUserContent (0) })
    {
        auto* scenes = dynamic_cast<SceneContent*> (source);

        if (scenes == nullptr || source->findItemExactly (name) == nullptr)
            continue;

        auto scene = scenes->loadScenePreset (name);

        // An item that no longer reads is left out.
        if (! scene.values.empty())
        {
            scene.name = name;
            scene.metadata.location = source->name + "/" + name;
            saved.emplace_back (std::move (scene), source->name);
        }
    }

    return saved;
}

void DrumMachine::checkRestoredSceneAgainstSaved (SavedScenes saved, const juce::String& readFor)
{
    // The restore stripped the mark: what the state holds is the scene as it was, edits and all.
    const auto name = getPresetName (0);

    if (name.isEmpty())
        return;

    // The saved scenes of that name; a new instance's start-up scene counts as saved too (its
    // values are the factory default state's, which need not be its package's).
    if (name != readFor)
        saved.clear();

    if (startupScene.name == name && ! startupScene.values.empty())
        saved.emplace_back (startupScene, juce::String());

    if (saved.empty())
        return;

    // Reload and the browsers go back to the saved scene the restored one equals, else to the
    // first, and then the scene shows as modified.
    auto found = std::find_if (saved.begin(), saved.end(), [this] (const auto& s) { return ! sceneDiffersFrom (s.first); });
    const bool differs = found == saved.end();
    const auto& reference = differs ? saved.front().first : found->first;

    // The restored description stays (a save gives back what was restored); the location
    // names the saved scene.
    currentScene = reference;
    currentMetadata[0].location = reference.metadata.location;

    if (differs)
        setPresetName ("*" + name, 0);
}

void DrumMachine::finishInitialisation()
{
    // The audio thread's mirrors start in step with the parameters; the core hears
    // every value once in BasePlugin, so only the mirrors are set here.
    mirrorAllParameters();
    {
        const ScopedFlag<bool> starting (startingUp);
        BasePlugin::finishInitialisation();
    }
    startupScene = currentScene;

    // Start-up values are no edits of the current presets.
    for (int type = 0; type < numPublicPresetTypes; ++type)
        if (auto* detector = presetChangeDetectors[(size_t) type].get())
            detector->cancelPendingChange();

    // The start-up states end all notes, but none has sounded yet: the host gets no stray
    // controller 123 in the first block.
    allNotesOffRequested.exchange (false);
}
