#pragma once

#include <array>
#include <atomic>
#include <functional>

#include <juce_core/juce_core.h>

#include "sequencer/Pattern.h"

// Fills the rows of the edited pattern with random steps. A sequence is fully determined by
// one 64-bit seed kept in a history, so going back restores an earlier result exactly and
// moving an amount thins or thickens the same sequence. Message thread only.
//
// It is fed parameter values by its owner (the pattern editor's parameter listener) through
// parameterChanged(index, value); toggles that need the parameter manager go through
// setParameter, which the owner connects to it.
class Randomizer
{
public:
    // Parameter indices it listens to.
    static constexpr int firstAmountIndex = 32;  // "BD Random Amount"
    static constexpr int lastAmountIndex = 38;   // "CY Random Amount"
    static constexpr int accentAmountIndex = 341; // "GA Random Amount"
    static constexpr int drawNextIndex = 342;
    static constexpr int drawPrevIndex = 343;
    static constexpr int normalIndex = 344;
    static constexpr int accentIndex = 345;
    static constexpr int noArticulationIndex = 346;
    static constexpr int flamIndex = 347;
    static constexpr int subStep2Index = 348;
    static constexpr int subStep3Index = 349;
    static constexpr int subStep4Index = 350;
    static constexpr int maxHistory = 64;

    // seed: the owner's seed for drawing new sequence seeds (tests pass a fixed one).
    explicit Randomizer (juce::int64 seed);

    std::function<void()> onChanged;

    // Sets a parameter through the parameter manager (which then calls parameterChanged).
    std::function<void (int index, bool on)> setParameter;

    // value: the normalised amount for amount parameters, on/off (> 0.5) for the others.
    void parameterChanged (int index, float value);

    void nextSequence();
    void generate();
    bool applyRow (int row, bool notify);

    // Toggle requests of the editor's buttons; refused when it would leave no choice.
    void toggleAllowedVelocity (int index);
    void toggleAllowedArticulation (int index);

    void setTarget (Pattern* p) { target = p; }
    void setRows (const juce::SparseSet<int>& r) { rows = r; }

    const juce::Array<juce::int64>& getSeedHistory() const { return seedHistory; }
    int getHistoryPosition() const { return historyPosition; }
    const juce::Array<int>& getAllowedVelocities() const { return allowedVelocities; }
    const juce::Array<int>& getAllowedArticulations() const { return allowedArticulations; }
    int getKind (int row, int step) const { return kinds[(size_t) row][(size_t) step].load(); }

private:
    static int kindOfArticulationIndex (int index);

    juce::Random seedGenerator;
    juce::Random valueGenerator;
    juce::Array<juce::int64> seedHistory;
    int historyPosition = -1;
    Pattern* target = nullptr;
    std::array<float, 8> amounts {};
    std::array<std::array<float, 64>, 8> values {};
    std::array<std::array<std::atomic<int>, 64>, 8> kinds;
    juce::Array<int> allowedVelocities;
    juce::Array<int> allowedArticulations;
    juce::SparseSet<int> rows;

    JUCE_DECLARE_NON_COPYABLE (Randomizer)
};
