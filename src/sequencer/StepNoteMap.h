#pragma once

#include <array>
#include <atomic>

// What the sequencer needs of the engine's drum map: the note of each instrument and the
// instrument of each note. Read on the audio thread, so implementations must not lock.
class StepNoteMap
{
public:
    virtual ~StepNoteMap() = default;

    // First note of instrument 0..6, or -1 when it has none.
    virtual int getFirstNote (int instrument) const noexcept = 0;

    // Instrument 0..6 assigned to a note 0..127, or -1.
    virtual int getInstrumentForNote (int note) const noexcept = 0;
};

// A plain table map, filled with the product's factory assignments; used headless and in tests.
class SimpleStepNoteMap : public StepNoteMap
{
public:
    SimpleStepNoteMap()
    {
        for (auto& n : noteTable)
            n.store (-1);
        for (auto& n : firstNotes)
            n.store (-1);

        const int pairs[][2] = { { 35, 0 }, { 36, 0 }, { 38, 1 }, { 40, 1 }, { 41, 2 }, { 43, 2 },
                                 { 48, 3 }, { 50, 3 }, { 42, 4 }, { 44, 4 }, { 46, 5 }, { 49, 6 }, { 51, 6 },
                                 { 52, 6 }, { 59, 6 } };
        for (auto& p : pairs)
            assign (p[0], p[1]);
    }

    void assign (int note, int instrument)
    {
        if (note < 0 || note > 127)
            return;
        noteTable[(size_t) note].store (instrument);
        recomputeFirstNotes();
    }

    void clear()
    {
        for (auto& n : noteTable)
            n.store (-1);
        recomputeFirstNotes();
    }

    int getFirstNote (int instrument) const noexcept override
    {
        return (instrument >= 0 && instrument < 7) ? firstNotes[(size_t) instrument].load() : -1;
    }

    int getInstrumentForNote (int note) const noexcept override
    {
        return (note >= 0 && note < 128) ? noteTable[(size_t) note].load() : -1;
    }

private:
    void recomputeFirstNotes()
    {
        for (int i = 0; i < 7; ++i)
        {
            int first = -1;
            for (int n = 0; n < 128 && first < 0; ++n)
                if (noteTable[(size_t) n].load() == i)
                    first = n;
            firstNotes[(size_t) i].store (first);
        }
    }

    std::array<std::atomic<int>, 128> noteTable;
    std::array<std::atomic<int>, 7> firstNotes;
};
