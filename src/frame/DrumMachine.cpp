#include "frame/DrumMachine.h"

namespace
{
const char* const instrumentNames[] = { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom",
                                        "Closed Hi Hat", "Open Hi Hat", "Cymbal" };
const char* const trackShortNames[] = { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom",
                                        "Closed HH", "Open HH", "Cymbal", "Global Acc" };
const char* const instrumentCodes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };
const char* const effectNames[] = { "Distortion", "EQ 1", "EQ 2", "Delay", "Reverb",
                                    "Chorus", "Bit Crusher", "Dynamics 1", "Dynamics 2", "Filter" };
} // namespace

DrumMachine::DrumMachine()
    : sequencer (std::make_unique<SequencerLink>())
{
    for (auto* code : instrumentCodes)
        lowerCaseCodes.add (juce::String (code).toLowerCase());

    for (auto& n : noteSeen) n = 0;
    for (auto& p : padTriggerRequests) p = 0;
    for (auto& r : outputRouting) r = 0;

    drumMap.numKeys = getNumDrumMapKeys();
}

DrumMachine::~DrumMachine() = default;

juce::String DrumMachine::getInstrumentName (int instrument)
{
    if (instrument == BRUMVELT::NoInstrument)
        return "None";

    if (instrument < 0 || instrument >= BRUMVELT::numInstruments)
        return {};

    return instrumentNames[instrument];
}

juce::String DrumMachine::getTrackShortName (int track)
{
    if (track < 0 || track >= BRUMVELT::numTracks)
        return {};

    return trackShortNames[track];
}

juce::String DrumMachine::getInstrumentCode (int instrument)
{
    if (instrument == BRUMVELT::NoInstrument)
        return "--";

    if (instrument < 0 || instrument >= BRUMVELT::numInstruments)
        return {};

    return instrumentCodes[instrument];
}

juce::String DrumMachine::getTrackCode (int track)
{
    if (track == BRUMVELT::GA)
        return "GA";

    return getInstrumentCode (track);
}

int DrumMachine::getInstrumentIndexFromCode (const juce::String& code)
{
    if (code == "--")
        return BRUMVELT::NoInstrument;

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
        if (code == instrumentCodes[i])
            return i;

    if (code == "GA" || code == "AC")
        return BRUMVELT::GA;

    return BRUMVELT::NoInstrument;
}

juce::String DrumMachine::getInsertEffectName (int effect)
{
    if (effect == InsertNone)
        return "InsertNone";

    if (effect < 0 || effect >= numInsertEffects)
        return {};

    return effectNames[effect];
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

int DrumMachine::getLatencySamples() const
{
    auto* core = const_cast<DrumMachine*> (this)->getCore();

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
    return juce::isPositiveAndBelow (note, 128) && noteSeen[(size_t) note].exchange (0) == 1;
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

    if (sampleRateChanged || blockSizeChanged)
        if (auto* core = getCore())
        {
            const juce::ScopedLock sl (lock);
            core->prepare (sampleRate != 0.0, blockSize != 0);
        }

    midiIn.clear();
    midiNext.clear();
    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();
}

void DrumMachine::triggerLocked (int instrument, double velocity)
{
    if (auto* core = getCore())
    {
        const juce::ScopedLock sl (lock);
        core->triggerInstrument (instrument, velocity);
    }
}

void DrumMachine::processBlock (ProcessContext& ctx)
{
    auto& buffer = *ctx.buffer;
    auto& midi = *ctx.midi;
    const int numSamples = buffer.getNumSamples();
    const bool bypassed = ctx.bypassed;
    const bool sendMidi = midiOutEnabled.load();

    // 1. Requests left by other threads.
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

    // 2. and 3. Clear the outputs and find each enabled output bus's channels.
    const int numChannels = juce::jmin (ctx.numOutputChannels, buffer.getNumChannels());

    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    outLeft.fill (nullptr);
    outRight.fill (nullptr);

    if (processor != nullptr)
    {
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
    else
    {
        for (int b = 0; b < numOutputBuses && 2 * b + 1 < numChannels; ++b)
        {
            outLeft[(size_t) b] = buffer.getWritePointer (2 * b);
            outRight[(size_t) b] = buffer.getWritePointer (2 * b + 1);
        }
    }

    // 4. Incoming MIDI after whatever the previous block carried over.
    for (const auto meta : midi)
        if (meta.samplePosition >= 0)
            midiIn.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();
    pendingSamples = 0;
    renderedSamples = 0;

    // 5. Host tempo, position and transport.
    if (ctx.playHead != nullptr)
    {
        if (const auto position = ctx.playHead->getPosition())
        {
            const bool playing = position->getIsPlaying();
            const bool playingChanged = playing != hostPlaying;
            hostPlaying = playing;

            if (const auto bpm = position->getBpm())
            {
                if (auto* core = getCore())
                {
                    const juce::ScopedLock sl (lock);
                    core->setHostTempo (*bpm);
                }

                sequencer->setTempo (*bpm);
            }

            if (const auto ppq = position->getPpqPosition())
            {
                if (auto* core = getCore())
                {
                    const juce::ScopedLock sl (lock);
                    core->setHostPpqPosition (*ppq);
                }

                if (playingChanged)
                {
                    sequencer->setHostPlaying (playing);

                    if (playing && intSeqOn && sequencer->getMode() == 0)
                        sequencer->start (*ppq);
                    else
                        sequencer->stop();
                }

                if (sequencer->isHostPlaying() && sequencer->isEnabled() && sequencer->isHostLinked()
                    && sequencer->getMode() == 0)
                    sequencer->setPpqPosition (*ppq);
            }
        }
    }

    // 6. Sample by sample: events first render what is pending, then take effect.
    for (int s = 0; s < numSamples; ++s)
    {
        if (midiReader != midiEnd && (*midiReader).samplePosition == s)
        {
            renderOutputs (bypassed);

            while (midiReader != midiEnd && (*midiReader).samplePosition == s)
            {
                const auto meta = *midiReader;
                handleMidiMessage (meta.getMessage());
                ++midiReader;
            }
        }

        if (intSeqOn)
        {
            if (sequencer->processSample())
            {
                renderOutputs (bypassed);

                for (const auto& event : sequencer->getEvents())
                {
                    if (event.isNoteOn())
                    {
                        const int instrument = drumMap.getInstrumentForNote (juce::jmin (127, event.getNoteNumber()));

                        if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                            triggerLocked (instrument, (double) ((float) event.getVelocity() * 0.007874016f));
                    }

                    midiOut.addEvent (event, s);
                }
            }

            if (sequencer->isTapMode())
            {
                const int instrument = auditionInstrument.exchange (-1);
                const bool accent = auditionAccent.load();

                if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                {
                    triggerLocked (instrument, accent ? 1.0 : 0.5);
                    sequencer->recordTap (instrument, accent);
                }
                else if (instrument == BRUMVELT::GA)
                {
                    sequencer->recordTap (instrument, accent);
                }
            }
        }

        bool padHit = false;

        for (auto& request : padTriggerRequests)
            padHit = padHit || request.load() == 1;

        if (padHit)
        {
            renderOutputs (bypassed);

            for (int i = 0; i < BRUMVELT::numInstruments; ++i)
            {
                int expected = 1;

                if (padTriggerRequests[(size_t) i].compare_exchange_strong (expected, 0))
                    triggerLocked (i, 0.5);
            }
        }

        ++pendingSamples;
    }

    // 7. The rest of the block.
    renderOutputs (bypassed);

    // 8. Events beyond this block move to the next one.
    midiNext.clear();

    for (const auto meta : midiIn)
        if (meta.samplePosition >= numSamples)
            midiNext.addEvent (meta.data, meta.numBytes, meta.samplePosition - numSamples);

    midiIn.swapWith (midiNext);
    midiNext.clear();
    midiReader = midiIn.cbegin();
    midiEnd = midiIn.cend();

    // 9. MIDI handed back to the host.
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
        midi.addEvent (allNotesOff, 0);
    }
}

void DrumMachine::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isController())
    {
        // The MIDI controller map takes controllers once it is attached.
    }
    else if (message.isNoteOn())
    {
        const int note = message.getNoteNumber();

        if (drumMapLearn.load())
            assignDrumMapNote (note, false);

        noteSeen[(size_t) juce::jlimit (0, 127, note)].exchange (1);

        if (! intSeqOn || sequencer->isTapMode())
        {
            const int instrument = drumMap.getInstrumentForNote (juce::jmin (127, note));

            if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                triggerLocked (instrument, (double) message.getFloatVelocity());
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
        // A host block longer than the prepared size is rendered in pieces the core can hold.
        const int count = blockSize > 0 ? juce::jmin (pendingSamples, blockSize) : pendingSamples;

        if (core != nullptr)
        {
            const juce::ScopedLock sl (lock);
            core->process (count, bypassed);
        }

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
    auto root = BasePlugin::createStateXml (flags);

    if (auto xml = drumMap.createTree().createXml())
        root->addChildElement (xml.release());

    // Pattern import maps join here once they exist; the element is always written.
    root->createNewChildElement ("PatternImport");
    return root;
}

void DrumMachine::setStateFromXml (const juce::XmlElement& element)
{
    BasePlugin::setStateFromXml (element);

    // Another product's document must not replace this instance's maps.
    if (! isValidStateXml (&element))
        return;

    if (auto* map = element.getChildByName ("DrumMap"))
        drumMap.restoreFromTree (juce::ValueTree::fromXml (*map));
}
