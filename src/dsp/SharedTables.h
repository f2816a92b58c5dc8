#pragma once

#include "dsp/LookupTable.h"

// Read-only tables that every instance would otherwise build and hold for itself: built
// once, on first use (from a constructor, never on the audio thread), then shared.
namespace shared_tables
{
// tanh over [-6, 6) as LookupTable::buildTanh builds it.
const LookupTable& tanh();
// 10^(dB / 20) over [-320, 100) dB, 1000 entries per dB.
const LookupTable& decibelsToGain();
} // namespace shared_tables
