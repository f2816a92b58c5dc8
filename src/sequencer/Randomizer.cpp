/*
 * Draws random steps from a seed and writes them into the target pattern. nextSequence() moves
 * along the seed history, generate() replays the current seed into values and kinds, and
 * applyRow() compares the stored values with a row's amount to set its steps. A changed amount
 * reuses the stored draw, while a changed choice of kinds shows from the next generate().
 */
#include "sequencer/Randomizer.h"

Randomizer::Randomizer (juce::int64 seed) : seedGenerator (seed)
{
    for (auto& row : kinds)
        for (auto& k : row)
            k.store (0);
}

// Kinds are StepFlags values with the on bit included: 9 is On | SubSteps2. Kind 0 is a real
// choice, so -1 marks an index that is no articulation.
int Randomizer::kindOfArticulationIndex (int index)
{
    switch (index)
    {
        case noArticulationIndex: return 0;
        case flamIndex: return 5;
        case subStep2Index: return 9;
        case subStep3Index: return 17;
        case subStep4Index: return 33;
        default: return -1;
    }
}

void Randomizer::parameterChanged (int index, float value)
{
    const bool on = value > 0.5f;

    if (index >= firstAmountIndex && index <= lastAmountIndex)
    {
        amounts[(size_t) (index - firstAmountIndex)] = value;
        applyRow (index - firstAmountIndex, true);
    }
    else if (index == accentAmountIndex)
    {
        amounts[7] = value;
        applyRow (7, true);
    }
    else if (index == drawNextIndex)
    {
        if (on)
            nextSequence();
    }
    else if (index == drawPrevIndex)
    {
        if (on && historyPosition > 0)
        {
            --historyPosition;
            generate();
        }
    }
    else if (index == normalIndex || index == accentIndex)
    {
        const int kind = index == normalIndex ? 1 : 3;
        if (on)
            allowedVelocities.addIfNotAlreadyThere (kind);
        else
            allowedVelocities.removeFirstMatchingValue (kind);
    }
    else if (const int kind = kindOfArticulationIndex (index); kind >= 0)
    {
        if (on)
            allowedArticulations.addIfNotAlreadyThere (kind);
        else
            allowedArticulations.removeFirstMatchingValue (kind);
    }
}

void Randomizer::nextSequence()
{
    if (historyPosition < seedHistory.size() - 1)
    {
        ++historyPosition;
    }
    else
    {
        // With 64 seeds held, the add makes 65 and dropping the oldest shifts the rest down, so
        // position 63 stays and now points at the new seed.
        seedHistory.add (seedGenerator.nextInt64());
        if (seedHistory.size() <= maxHistory)
            ++historyPosition;
        else
            seedHistory.remove (0);
    }

    generate();
}

void Randomizer::generate()
{
    const bool inHistory = historyPosition >= 0 && historyPosition < seedHistory.size();
    valueGenerator.setSeed (inHistory ? seedHistory[historyPosition] : 0);

    const int numVelocities = allowedVelocities.size();
    const int numArticulations = allowedArticulations.size();

    for (int row = 0; row < 8; ++row)
    {
        for (int step = 0; step < 64; ++step)
        {
            values[(size_t) row][(size_t) step] = valueGenerator.nextFloat();
            // nextInt() needs a range of at least 1; for an empty list the draw is 0, which fails
            // the size test below and gives kind 0.
            const int a = valueGenerator.nextInt (juce::jmax (1, numVelocities));
            const int b = valueGenerator.nextInt (juce::jmax (1, numArticulations));
            const int velocity = a < numVelocities ? allowedVelocities[a] : 0;
            const int articulation = b < numArticulations ? allowedArticulations[b] : 0;
            // Velocity 3 with articulation 9 gives 11. The draws are list positions, so the order
            // in which kinds were allowed also shapes the result.
            kinds[(size_t) row][(size_t) step].store (row == 7 ? 1 : (velocity | articulation));
        }
    }

    if (target == nullptr)
        return;

    bool any = false;
    // applyRow() stands first in the || so that one written row does not skip the rest.
    for (int row = 0; row < 7; ++row)
        any = applyRow (row, false) || any;

    if (any && onChanged)
        onChanged();
}

bool Randomizer::applyRow (int row, bool notify)
{
    if (seedHistory.isEmpty() || target == nullptr || row < 0 || row > 7)
        return false;

    // An empty set means no restriction.
    if (! rows.isEmpty() && ! rows.contains (row))
        return false;

    auto& track = target->track (row);
    const int length = target->getLength();

    // Amount 0 clears the row; amount 1 passes every step, as draws stay below 1.
    for (int i = 0; i < length; ++i)
        track.setStep (i, amounts[(size_t) row] > values[(size_t) row][(size_t) i] ? kinds[(size_t) row][(size_t) i].load() : 0);

    if (notify && onChanged)
        onChanged();

    return true;
}

// Leaves the list alone: it changes once parameterChanged() receives the new value.
void Randomizer::toggleAllowedVelocity (int index)
{
    const int kind = index == normalIndex ? 1 : index == accentIndex ? 3 : -1;
    if (kind < 0)
        return;

    const bool on = allowedVelocities.contains (kind);
    if (on && allowedVelocities.size() == 1)
        return; // the last choice stays

    if (setParameter)
        setParameter (index, ! on);
}

void Randomizer::toggleAllowedArticulation (int index)
{
    const int kind = kindOfArticulationIndex (index);
    if (kind < 0)
        return;

    const bool on = allowedArticulations.contains (kind);
    if (on && allowedArticulations.size() == 1)
        return;

    if (setParameter)
        setParameter (index, ! on);
}
