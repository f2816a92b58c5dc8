/*
 * Runs a StepSequencer with no audio device: render cuts a stretch of samples into blocks, hands
 * each block a transport state and the MIDI input due in it, and files the output under absolute
 * sample numbers. The sample clock now is shared by input, host position and output. Tests set the
 * host state or queue input between renders, and the next blocks carry it to the sequencer.
 */
#pragma once

#include <vector>

#include "sequencer/StepSequencer.h"

namespace seqtest
{
struct Out
{
    juce::int64 sample;
    juce::MidiMessage msg;
};

// Drives a sequencer block by block, as the engine would, and collects its MIDI output.
class Rig
{
public:
    explicit Rig (double sampleRate = 44100.0, double bpm = 120.0) : sr (sampleRate), tempo (bpm)
    {
        seq.prepare (sr);
        seq.setTempo (bpm);
    }

    // Renders numSamples; the host plays from position at hostStart when hostPlays is set.
    void render (juce::int64 numSamples, int blockSize = 512)
    {
        while (numSamples > 0)
        {
            const int n = (int) juce::jmin ((juce::int64) blockSize, numSamples);
            StepSequencer::TransportInfo info;
            info.bpm = tempo;
            info.isPlaying = hostPlays;
            // Quarter notes at the block's first sample: at 120 bpm and 44100 Hz, 22050 samples
            // after hostPlay (0.0) give 22050 * 120 / (60 * 44100) = 1.0.
            info.ppqPosition = hostPlays ? hostStart + (double) (now - hostStartSample) * tempo / (60.0 * sr) : 0.0;

            juce::MidiBuffer in;
            for (auto it = pendingIn.begin(); it != pendingIn.end();)
            {
                // An event exactly at now + n belongs to the next block. One already behind now
                // matches no block and stays queued.
                if (it->sample >= now && it->sample < now + n)
                {
                    in.addEvent (it->msg, (int) (it->sample - now));
                    it = pendingIn.erase (it);
                }
                else
                    ++it;
            }

            juce::MidiBuffer out;
            seq.processBlock (n, info, in, out);
            for (const auto meta : out)
                if (keepOutput)
                    collected.push_back ({ now + meta.samplePosition, meta.getMessage() });
                else if (meta.getMessage().isNoteOn())
                    onNoteOn (now + meta.samplePosition, meta.getMessage());

            now += n;
            numSamples -= n;
        }
    }

    void hostPlay (double position)
    {
        hostPlays = true;
        hostStart = position;
        hostStartSample = now;
    }
    void hostStop() { hostPlays = false; }

    void sendAt (juce::int64 sample, const juce::MidiMessage& m) { pendingIn.push_back ({ sample, m }); }

    std::vector<Out> noteOns (int note = -1) const
    {
        std::vector<Out> r;
        for (auto& o : collected)
            if (o.msg.isNoteOn() && (note < 0 || o.msg.getNoteNumber() == note))
                r.push_back (o);
        return r;
    }

    std::vector<Out> noteOffs() const
    {
        std::vector<Out> r;
        for (auto& o : collected)
            if (o.msg.isNoteOff())
                r.push_back (o);
        return r;
    }

    SimpleStepNoteMap map;
    StepSequencer seq { map };
    double sr, tempo;
    juce::int64 now = 0;
    bool hostPlays = false;
    double hostStart = 0.0;
    juce::int64 hostStartSample = 0;
    std::vector<Out> pendingIn;
    std::vector<Out> collected;
    // When false, note-ons go to onNoteOn, which must be set by then, since calling an empty
    // std::function throws.
    bool keepOutput = true;
    std::function<void (juce::int64, const juce::MidiMessage&)> onNoteOn;
};

// In order, BD to OH are the notes the default map gives tracks 0, 1, 2, 3, 4 and 5.
constexpr int BD = 35, SD = 38, LT = 41, HT = 48, CH = 42, OH = 46, CY = 49;
} // namespace seqtest
