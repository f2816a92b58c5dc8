#pragma once

#include "frame/BasePlugin.h"
#include "frame/InstrumentTypes.h"
#include "frame/DrumMap.h"
#include "frame/SequencerLink.h"

// The drum-machine layer of the engine: MIDI input and the drum map, the sequencer
// link, rendering in bursts and routing to the sixteen output buses.
class DrumMachine : public BasePlugin
{
public:
    static constexpr int numOutputBuses = 16;
    static constexpr int numRoutes = EngineCore::numSources;

    DrumMachine();
    ~DrumMachine() override;

    // Vocabulary: stateless conversions between instrument/effect indices and their texts.
    static juce::String getInstrumentName (int instrument);
    static juce::String getTrackShortName (int track);
    static juce::String getInstrumentCode (int instrument);
    static juce::String getTrackCode (int track);
    static int getInstrumentIndexFromCode (const juce::String& code);
    static juce::String getInsertEffectName (int effect);

    // Lower-case codes, the file-extension suffixes of the instrument preset types.
    const juce::StringArray& getLowerCaseInstrumentCodes() const noexcept { return lowerCaseCodes; }

    //==============================================================================
    bool producesMidi() const override { return true; }
    bool hasHostAutomationMap() const override { return true; }
    bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout&) const override;
    int getLatencySamples() const override;
    void prepareToPlay (bool sampleRateChanged, bool blockSizeChanged) override;
    void processBlock (ProcessContext&) override;
    virtual int getNumDrumMapKeys() const { return 49; }

    std::unique_ptr<juce::XmlElement> createStateXml (int flags) override;
    void setStateFromXml (const juce::XmlElement& element) override;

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
    void requestPadTrigger (int instrument) noexcept;
    void requestAudition (int track, bool accent) noexcept;
    void setDrumMapLearn (bool on) noexcept { drumMapLearn.exchange (on); }

    // Read and clear by the editor's timer.
    bool exchangeNoteSeen (int note) noexcept;

    bool isIntSeqOn() const noexcept { return intSeqOn; }

    // Adds two double channels into two float channels (each sample rounded to float first).
    static void addDoubleStereoToFloat (float* left, float* right, const double* sourceLeft,
                                        const double* sourceRight, int count) noexcept;

protected:
    void handleMidiMessage (const juce::MidiMessage& message);
    void renderOutputs (bool bypassed);
    void triggerLocked (int instrument, double velocity);
    virtual void assignDrumMapNote (int note, bool fromGui) {}

    DrumMap drumMap { *this };
    std::unique_ptr<SequencerLink> sequencer;

private:
    juce::StringArray lowerCaseCodes;

    std::array<std::atomic<int>, 128> noteSeen;
    std::array<std::atomic<int>, BRUMVELT::numInstruments> padTriggerRequests;
    std::atomic<int> auditionInstrument { -1 };
    std::atomic<bool> auditionAccent { false };

    std::array<std::atomic<int>, numRoutes> outputRouting;
    std::atomic<bool> midiOutEnabled { true }, drumMapLearn { false };
    std::atomic<bool> intSeqRequested { true }, hostLinkRequested { false }, allNotesOffRequested { false };
    std::atomic<int> sequencerModeRequested { 0 };

    // Audio thread only.
    bool intSeqOn = true, hostLinkOn = false, hostPlaying = false;
    int sequencerMode = 0;
    std::array<float*, numOutputBuses> outLeft {}, outRight {};
    int pendingSamples = 0, renderedSamples = 0;
    juce::MidiBuffer midiIn, midiNext, midiOut;
    juce::MidiBufferIterator midiReader { nullptr }, midiEnd { nullptr };
    bool intSeqSwitchedOff = false;
};
