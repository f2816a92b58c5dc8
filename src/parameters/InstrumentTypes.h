#pragma once

namespace BRUMVELT
{
// Instruments in the fixed order of the sound engine, the drum map and the pattern rows.
enum InstrumentType : int
{
    NoInstrument = -1,
    BD = 0, // Bass Drum
    SD,     // Snare Drum
    LT,     // Low Tom
    HT,     // Hi Tom
    CH,     // Closed Hi Hat
    OH,     // Open Hi Hat
    CY,     // Cymbal
    GA,     // global-accent track of a pattern, never an instrument
};

constexpr int numInstruments = 7;
constexpr int numTracks = 8;
constexpr int numTriggers = 3;
} // namespace BRUMVELT

// Insert effects; also the digits of a bus's chain order and the items of the bus selectors.
enum InsertEffectType : int
{
    InsertNone = -1,
    InsertDistortion = 0,
    InsertEQ1,
    InsertEQ2,
    InsertDelay,
    InsertReverb,
    InsertChorus,
    InsertBitCrusher,
    InsertDynamics1,
    InsertDynamics2,
    InsertFilter,
};

constexpr int numInsertEffects = 10;
