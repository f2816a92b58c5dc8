/*
 * Fills each source's stereo output with a constant and logs the calls it receives into vectors
 * sized at construction. A prepare must come before process, since it sets the capacity that
 * limits every block. Process advances the rendered count, which triggerInstrument stores as the
 * trigger's position. Entries that no longer fit a log are dropped.
 */
#include "frame/StandInCore.h"
#include "parameters/Parameter.h"

#include <new>
#include <utility>

// The block size is kept by reference, so the caller's variable must outlive this object; prepare
// reads its value at that moment.
StandInCore::StandInCore (const int& maxBlock)
    : maximumBlockSize (maxBlock),
      triggers ((size_t) maxTriggers),
      bursts ((size_t) maxBursts),
      parameterRecord ((size_t) maxParameterCalls),
      presetLoadEvents ((size_t) maxPresetLoadEvents)
{
    instrumentEnabled.fill (true);
    routingEnabled.fill (true);
}

void StandInCore::prepare (bool, bool)
{
    // The exchange clears the flag as it reads it, so one request fails one prepare and the next
    // succeeds.
    if (std::exchange (prepareFails, false))
        throw std::bad_alloc();

    ++numPrepares;
    capacity = juce::jmax (1, maximumBlockSize);
    outputs.setSize (2 * numSources, capacity);
    outputs.clear();
    rendered = 0;
}

void StandInCore::beginPresetLoad (int presetType)
{
    if (numPresetLoadEvents < maxPresetLoadEvents)
        presetLoadEvents[(size_t) numPresetLoadEvents++] = presetType;
}

void StandInCore::endPresetLoad (int presetType)
{
    // The offset of one keeps an end of type 0 (-1) apart from its begin (0); type 2 is stored as
    // -3 and read back as -1 - (-3) = 2.
    if (numPresetLoadEvents < maxPresetLoadEvents)
        presetLoadEvents[(size_t) numPresetLoadEvents++] = -1 - presetType;
}

juce::String StandInCore::getPresetLoadLog() const
{
    juce::String log;

    for (int i = 0; i < numPresetLoadEvents; ++i)
    {
        const int event = presetLoadEvents[(size_t) i];
        log << (event >= 0 ? "begin " : "end ") << (event >= 0 ? event : -1 - event) << ";";
    }

    return log;
}

void StandInCore::parameterChanged (Parameter& parameter)
{
    if (parameterCalls < maxParameterCalls)
        parameterRecord[(size_t) parameterCalls] = { parameter.getIndex(), parameter.getValue(), parameter.getNormalisedValue() };

    // Counts on even when the record is full, so the total may exceed the entries stored.
    ++parameterCalls;
}

bool StandInCore::isFlushingDenormals() noexcept
{
    return juce::FloatVectorOperations::areDenormalsDisabled();
}

void StandInCore::process (int numSamples, bool bypassed)
{
    jassert (numSamples <= capacity);
    // Before the first prepare the capacity is 0, so nothing is written and the burst is logged as
    // 0.
    numSamples = juce::jlimit (0, capacity, numSamples);
    denormalsFlushed = isFlushingDenormals();
    lastBypassed = bypassed;

    for (int s = 0; s < numSources; ++s)
        for (int c = 0; c < 2; ++c)
        {
            // Source 3, for example, owns channels 6 and 7. Writing starts at sample 0, so each
            // block overwrites the last.
            auto* d = outputs.getWritePointer (2 * s + c);
            std::fill (d, d + numSamples, constants[(size_t) s]);
        }

    if (numBursts < maxBursts)
        bursts[(size_t) numBursts++] = numSamples;

    rendered += numSamples;
}

void StandInCore::triggerInstrument (int instrument, double velocity)
{
    if (numTriggers < maxTriggers)
        triggers[(size_t) numTriggers++] = { instrument, velocity, rendered };
}

const double* StandInCore::getOutput (int source, int channel) const
{
    if (source < 0 || source >= numSources || channel < 0 || channel > 1 || outputs.getNumSamples() == 0)
        return nullptr;

    return outputs.getReadPointer (2 * source + channel);
}

void StandInCore::setInstrumentEnabled (int instrument, bool enabled)
{
    if (instrument >= 0 && instrument < 7)
        instrumentEnabled[(size_t) instrument] = enabled;
}

void StandInCore::setRoutingEnabled (int source, bool enabled)
{
    if (source >= 0 && source < numSources)
        routingEnabled[(size_t) source] = enabled;
}

void StandInCore::setConstantOutput (int source, double value) noexcept
{
    if (source >= 0 && source < numSources)
        constants[(size_t) source] = value;
}

// Old entries stay in place and are overwritten later; the rendered count, parameter calls and
// preset events are kept.
void StandInCore::clearRecord() noexcept
{
    numTriggers = 0;
    numBursts = 0;
}
