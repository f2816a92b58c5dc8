/*
 * Pins the mapping between plain values and normalised 0..1 positions for the parameter classes,
 * by comparing chosen points in both directions and by watching which of the two a setter stores.
 * Table-based parameters borrow a wrapper whose tables are built first. The remaining tests cover
 * note names, tempo-sync factors and the padlock, where text or indices become numbers and
 * out-of-range input has a fixed answer. The padlock test drains the message queue before it
 * counts listener calls.
 */
#include <gtest/gtest.h>

#include "parameters/CommonFloatParameters.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/NoteNames.h"
#include "parameters/ParameterPadlock.h"
#include "parameters/TempoSync.h"
#include "MessagePump.h"

using namespace CommonFloatParameters;
using DM = DrumMachineParameterManager;

TEST (CommonCurves, AttDec1To500Points)
{
    AttDec1To500 p (1, "Attack", 1.0f, 500.0f, 3.0f);
    const std::pair<float, float> points[] = { { 3.0f, 0.19634f }, { 10.0f, 0.39097f }, { 50.0f, 0.64288f }, { 100.0f, 0.75054f } };
    for (auto [ms, n] : points)
        EXPECT_NEAR (p.valueToNormalised (ms), n, 1e-5) << ms;

    // The tolerance grows with the value, a thousandth of it: 0.001 ms at 1 ms but 0.5 ms at 500
    // ms, so both ends of the curve are held equally tightly in relative terms.
    const std::pair<float, float> forward[] = { { 0.0f, 1.0f }, { 0.25f, 4.153f }, { 0.5f, 20.0f }, { 0.75f, 99.65f }, { 1.0f, 500.0f } };
    for (auto [n, ms] : forward)
        EXPECT_NEAR (p.normalisedToValue (n), ms, ms * 1e-3) << n;

    EXPECT_NEAR (p.getNormalisedValue(), 0.19634f, 1e-5);
    p.setValue (20.0f, false);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.5f);
    p.setNormalisedValue (0.5f, false);
    EXPECT_NEAR (p.getValue(), 20.0f, 1e-4);

    // The caller owns what clone returns. The cast shows that the copy keeps its derived type, and
    // the exact comparison that it keeps the same curve, not merely a near one.
    std::unique_ptr<Parameter> clone (p.clone (2, "Copy"));
    auto* c = dynamic_cast<AttDec1To500*> (clone.get());
    ASSERT_NE (c, nullptr);
    for (float n : { 0.1f, 0.33f, 0.8f })
        EXPECT_EQ (c->normalisedToValue (n), p.normalisedToValue (n));
}

TEST (CommonCurves, OutputVolume)
{
    // The points fit 40 * log10 (2n) held to -320..12: 0.25 gives 40 * log10 (0.5) = -12.0412, and
    // -320 sits at 10^-8 / 2 = 5e-9.
    OutputVolume p (1, "Vol", 0.0f);
    EXPECT_EQ (p.getMin(), -320.0f);
    EXPECT_EQ (p.getMax(), 12.0f);
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 0.5f);
    EXPECT_NEAR (p.normalisedToValue (0.25f), -12.0412f, 1e-3);
    EXPECT_NEAR (p.valueToNormalised (-320.0f), 5e-9f, 1e-10);

    p.setValue (12.0f, false);
    EXPECT_NEAR (p.getNormalisedValue(), 0.99763f, 1e-5);
    // Position 1.0 works out at 12.0412, which is held to 12. That equals the value already set,
    // so the setter stores nothing and the position stays at 0.99763, where 12 itself maps.
    p.setNormalisedValue (1.0f, false);
    EXPECT_EQ (p.getValue(), 12.0f);
    EXPECT_NEAR (p.getNormalisedValue(), 0.99763f, 1e-5); // value unchanged: old position kept

    // Starting from 0 the same call does change the value, so position 1.0 is stored. One value
    // can therefore belong to several positions, and which one is reported depends on the order of
    // the calls.
    OutputVolume q (2, "Vol2", 0.0f);
    q.setNormalisedValue (1.0f, false);
    EXPECT_EQ (q.getValue(), 12.0f);
    EXPECT_EQ (q.getNormalisedValue(), 1.0f);
    q.setValue (12.0f, false);
    EXPECT_EQ (q.getNormalisedValue(), 1.0f); // same value: nothing new stored
    q.setNormalisedValue (0.0f, false);
    EXPECT_EQ (q.getValue(), -320.0f);
}

TEST (CommonCurves, AttDec1To1000AndFreq2To22kHz)
{
    // These points fit a square law, 1 + 999 * n * n: 0.5 gives 1 + 249.75 = 250.75, and 100 maps
    // back to sqrt (99 / 999) = 0.3148.
    AttDec1To1000 t (1, "Hold", 1.0f, 1000.0f, 100.0f);
    EXPECT_FLOAT_EQ (t.normalisedToValue (0.5f), 250.75f);
    EXPECT_NEAR (t.getNormalisedValue(), 0.31480f, 1e-5);

    Freq2To22kHz f (2, "Freq", 2.0f, 22000.0f, 2000.0f);
    EXPECT_NEAR (f.getNormalisedValue(), 0.49999961f, 2e-7);
    EXPECT_NEAR (f.normalisedToValue (0.25f), 183.47f, 0.01);
    EXPECT_NEAR (f.normalisedToValue (0.5f), 2000.005f, 0.01);
    EXPECT_NEAR (f.normalisedToValue (0.75f), 8130.36f, 0.05);
    EXPECT_EQ (f.normalisedToValue (0.0f), 2.0f);
    EXPECT_NEAR (f.normalisedToValue (1.0f), 22000.0f, 0.01);
    EXPECT_NEAR (f.valueToNormalised (1000.0f), 0.40913f, 1e-5);
    EXPECT_NEAR (f.valueToNormalised (5000.0f), 0.65168f, 1e-5);
    EXPECT_EQ (f.valueToNormalised (2.0f), 0.0f);
}

TEST (DrumMachineCurves, FixedPoints)
{
    DM::StripLevelParameter level (113, "Level", 0.0f);
    EXPECT_NEAR (level.getNormalisedValue(), 0.5f, 1e-6);
    level.setNormalisedValue (1.0f, false);
    EXPECT_EQ (level.getValue(), 24.0f);
    // The lowest level sits slightly above position 0. The points fit 80 * log10 (2n), so -320
    // falls at 10^-4 / 2 = 0.00005; 0.0001 is already louder, while 0.00004 would be below the
    // range and is held at -320.
    DM::StripLevelParameter send (119, "Send Amount", -320.0f);
    EXPECT_NEAR (send.getNormalisedValue(), 0.00005f, 1e-6);
    send.setNormalisedValue (0.0001f, false);
    EXPECT_GT (send.getValue(), -320.0f);
    send.setNormalisedValue (0.00004f, false);
    EXPECT_EQ (send.getValue(), -320.0f);

    DM::EQFrqParameter eq (95, "Freq", 1000.0f);
    EXPECT_NEAR (eq.getNormalisedValue(), 0.5f, 1e-5);
    EXPECT_NEAR (eq.valueToNormalised (20.0f), 0.0f, 1e-5);
    EXPECT_NEAR (eq.valueToNormalised (16000.0f), 1.0f, 1e-5);

    // A reversed parameter: the widest value, 4, is at position 0 and the narrowest, 0.5, at
    // position 1.
    DM::EQBandwidthParameter width (96, "Width", 2.0f);
    EXPECT_NEAR (width.getNormalisedValue(), 0.5f, 1e-6);
    EXPECT_NEAR (width.valueToNormalised (4.0f), 0.0f, 1e-6);
    EXPECT_NEAR (width.valueToNormalised (0.5f), 1.0f, 1e-6);
    EXPECT_TRUE (width.isReversed());
    EXPECT_FALSE (eq.isReversed());

    DM::EQGainParameter gain (97, "Gain", 0.0f);
    EXPECT_NEAR (gain.getNormalisedValue(), 0.5f, 1e-6);

    // The middle is the geometric one: sqrt (0.125 * 8) = 1, so 1 lies at 0.5.
    DM::DistortionGapParameter gap (132, "Gap", 0.125f, 8.0f, 1.0f);
    EXPECT_NEAR (gap.getNormalisedValue(), 0.5f, 1e-6);
    EXPECT_NEAR (gap.valueToNormalised (0.125f), 0.0f, 1e-6);
    EXPECT_NEAR (gap.valueToNormalised (8.0f), 1.0f, 1e-6);

    DM::AttenuationParameter colour (183, "Color", 20.0f, 22000.0f, 22000.0f);
    EXPECT_NEAR (colour.getNormalisedValue(), 1.0f, 1e-4);
    EXPECT_NEAR (colour.valueToNormalised (2000.0f), 0.5f, 1e-4);

    DM::EarlySizeParameter early (181, "Early", 1.1f, 20.5f, 1.47f);
    EXPECT_NEAR (early.getNormalisedValue(), 0.0878f, 1e-3);
    DM::LateSizeParameter late (185, "Late", 5.1f, 51.1f, 12.12f);
    EXPECT_NEAR (late.getNormalisedValue(), 0.3772f, 1e-3);
}

TEST (DrumMachineCurves, TableBasedFrequencies)
{
    // The wrapper is declared before the parameter that points to it, so it is destroyed after it,
    // and its tables are filled before any lookup.
    DM::LFOFrequencyWrapper lfo;
    lfo.buildTables();
    DM::LFOFrequencyParameter rate (265, "Rate", 0.01f, 20.0f, 0.5f, &lfo);
    EXPECT_NEAR (rate.getNormalisedValue(), 0.5f, 0.01);
    // Position 0 yields 0.0125, not the 0.01 passed as the lower limit, so the range given to the
    // constructor does not tell what the ends of the curve produce.
    rate.setNormalisedValue (0.0f, false);
    EXPECT_NEAR (rate.getValue(), 0.0125f, 1e-4);
    rate.setNormalisedValue (1.0f, false);
    EXPECT_NEAR (rate.getValue(), 20.0f, 1e-3);

    DM::DelayFilterFrequencyWrapper delay;
    delay.buildTables();
    DM::DelayFilterFrequencyParameter cutoff (171, "Cutoff", 10.0f, 16000.0f, 8000.0f, &delay);
    cutoff.setNormalisedValue (0.5f, false);
    EXPECT_NEAR (cutoff.getValue(), 1000.0f, 5.0f);
    EXPECT_NEAR (cutoff.valueToNormalised (1000.0f), 0.5f, 2e-3);

    // The clone points to the same wrapper and gets no tables of its own, so the wrapper has to
    // outlive the copies as well.
    std::unique_ptr<Parameter> copy (cutoff.clone (1171, "BD Cutoff"));
    auto* c = dynamic_cast<DM::DelayFilterFrequencyParameter*> (copy.get());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getWrapper(), &delay);

    // Lookups end exactly at the tabulated end points.
    const auto& table = lfo.getForwardTable();
    // NaN compares false with both bounds, so a lookup has to deal with it before computing an
    // index; here it gives the first entry, as a position below 0 does.
    EXPECT_EQ (table.lookup (-1.0f), table.firstY);
    EXPECT_EQ (table.lookup (std::numeric_limits<float>::quiet_NaN()), table.firstY);
    EXPECT_EQ (table.lookup (2.0f), table.lastY);
    EXPECT_EQ (table.getSize(), 1000);
    EXPECT_EQ (delay.getInverseTable().getSize(), 2048);
}

TEST (NoteNamesTest, NamesAndParsing)
{
    // The octave is the number divided by 12, and octave ten is written H: 61 is 5 * 12 + 1,
    // "C#5", and 120 is "C-H". Numbers outside 0..127 give an empty name.
    EXPECT_EQ (NoteNames::noteNumberToName (0), "C-0");
    EXPECT_EQ (NoteNames::noteNumberToName (12), "C-1");
    EXPECT_EQ (NoteNames::noteNumberToName (60), "C-5");
    EXPECT_EQ (NoteNames::noteNumberToName (61), "C#5");
    EXPECT_EQ (NoteNames::noteNumberToName (120), "C-H");
    EXPECT_EQ (NoteNames::noteNumberToName (127), "G-H");
    EXPECT_EQ (NoteNames::noteNumberToName (128), "");
    EXPECT_EQ (NoteNames::noteNumberToName (-1), "");

    // A sharp on E or B adds nothing: "E#5" is 60 + 4 = 64. Names past the top are held at 127, as
    // "B-H" would be 120 + 11 = 131. Lower case, a missing separator or an unknown octave gives
    // -1.
    const std::pair<const char*, int> parsed[] = { { "C-5", 60 }, { "C#5", 61 }, { "E#5", 64 }, { "B#0", 11 }, { "c-5", -1 },
                                                   { "C5", -1 },  { "C-H", 120 }, { "B-H", 127 }, { "G#H", 127 }, { "C+5", -1 },
                                                   { "C-X", -1 }, { "", -1 } };
    for (auto [text, note] : parsed)
        EXPECT_EQ (NoteNames::parseNoteName (text), note) << text;

    for (int n = 0; n <= 127; ++n)
        EXPECT_EQ (NoteNames::parseNoteName (NoteNames::noteNumberToName (n)), n);

    NoteParameter note (1, "Note", 60);
    EXPECT_EQ (note.getText(), "C-5");
    // "D#2" is 2 * 12 + 3 = 27. The text "1" then moves the parameter to 127; it does not keep the
    // old note.
    note.setText ("D#2", false);
    EXPECT_EQ (note.getIntValue(), 27);
    note.setText ("1", false);
    EXPECT_EQ (note.getIntValue(), 127);
}

TEST (TempoSyncTest, NoteValuesAndUpdate)
{
    // A beat is a quarter note, so index 8 is one cycle per beat and the listed points fit
    // 2^(index - 8): index 0 is 64 whole notes, 256 beats, and index 12 gives 16 cycles. Past the
    // list the name is empty and the rate 0.
    EXPECT_EQ (tempoSyncNoteValueName (0), "64/1");
    EXPECT_EQ (tempoSyncNoteValueName (8), "1/4");
    EXPECT_EQ (tempoSyncNoteValueName (12), "1/64");
    EXPECT_EQ (tempoSyncNoteValueName (13), "");
    EXPECT_EQ (tempoSyncCyclesPerBeat (13), 0.0);
    EXPECT_EQ (tempoSyncCyclesPerBeat (0), 1.0 / 256.0);
    EXPECT_EQ (tempoSyncCyclesPerBeat (12), 16.0);

    TempoSyncValue value;
    // The pair holds a rate index and a modifier index: 10 gives 4 cycles per beat, modifier 2
    // multiplies by 1.5, product 6. Modifier 1 multiplies by 2/3. Repeating a pair returns false,
    // which tells the caller that nothing changed.
    const int pair[2] = { 10, 2 };
    EXPECT_TRUE (value.update (pair));
    EXPECT_EQ (value.rate, 4.0);
    EXPECT_EQ (value.factor, 1.5);
    EXPECT_EQ (value.product.load(), 6.0);
    EXPECT_FALSE (value.update (pair));
    const int dotted[2] = { 10, 1 };
    EXPECT_TRUE (value.update (dotted));
    EXPECT_NEAR (value.product.load(), 4.0 * 2.0 / 3.0, 1e-12);
}

TEST (PadlockTest, RangeIgnoresEngagementAndNotifiesOnChange)
{
    struct Listener : ParameterPadlock::Listener
    {
        void padlockChanged (ParameterPadlock*) override { ++calls; }
        int calls = 0;
    } listener;

    // Both ends of the range are inclusive, so this one covers the single index 273.
    ParameterPadlockRange padlock (273, 273);
    padlock.addListener (&listener);
    EXPECT_TRUE (padlock.isIndexLocked (273));
    EXPECT_FALSE (padlock.isIndexLocked (272));
    EXPECT_FALSE (padlock.isParameterLocked (nullptr));

    // Setting the same state twice must count as one change. The queue is drained before the count
    // is read, so a call still waiting there cannot be missed.
    padlock.setActive (true);
    padlock.setActive (true);
    EXPECT_TRUE (padlock.isActive());
    parameters_test::pumpMessages();
    EXPECT_EQ (listener.calls, 1);
    padlock.setActive (false);
    parameters_test::pumpMessages();
    EXPECT_EQ (listener.calls, 2);
    EXPECT_TRUE (padlock.isIndexLocked (273));
}
