#pragma once

#include <juce_core/juce_core.h>

// Bits of one pattern step.
namespace StepFlags
{
enum : int
{
    On = 1,
    Accent = 2,
    Flam = 4,
    SubSteps2 = 8,
    SubSteps3 = 16,
    SubSteps4 = 32,

    ArticulationMask = Flam | SubSteps2 | SubSteps3 | SubSteps4
};

// One-character text form. The on bit is not tested when writing.
inline juce::juce_wchar toChar (int value) noexcept
{
    if (value == 0)
        return '.';

    const bool accent = (value & Accent) != 0;

    if ((value & Flam) != 0)      return accent ? 'X' : 'x';
    if ((value & SubSteps2) != 0) return accent ? '@' : '2';
    if ((value & SubSteps3) != 0) return accent ? '#' : '3';
    if ((value & SubSteps4) != 0) return accent ? '$' : '4';
    return accent ? 'O' : 'o';
}

// Characters outside the table read as 0.
inline int fromChar (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case 'o': return 1;
        case 'O': return 3;
        case 'x': return 5;
        case 'X': return 7;
        case '2': return 9;
        case '@': return 11;
        case '3': return 17;
        case '#': return 19;
        case '4': return 33;
        case '$': return 35;
        default:  return 0;
    }
}
} // namespace StepFlags
