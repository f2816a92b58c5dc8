#pragma once

#include "sequencer/Pattern.h"

// The 48 patterns of banks A to D (twelve each); index = bank * 12 + number - 1.
class PatternBank
{
public:
    static constexpr int numPatterns = 48;
    static constexpr int patternsPerBank = 12;

    explicit PatternBank (const juce::String& bankName = {});

    std::function<void (PatternBank&, int)> onPatternChanged;

    // Indices outside 0..47 are clamped so nothing ever reads past the bank.
    Pattern& pattern (int index) noexcept;
    const Pattern& pattern (int index) const noexcept;
    static bool isValidIndex (int index) noexcept { return index >= 0 && index < numPatterns; }
    static int indexOf (int bank, int number) noexcept { return bank * patternsPerBank + number - 1; }

    const juce::String& getName() const noexcept { return name; }

    void copyFrom (const PatternBank& other);

    // Tree of type <bank name> with a "Patterns" child of 48 named "Pattern" trees.
    juce::ValueTree writeToValueTree() const;
    void readFromValueTree (const juce::ValueTree& tree);

    // Removes the trailing modified mark from every pattern name (after a scene load).
    void removeModifiedMarks();

private:
    std::array<Pattern, numPatterns> patterns;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (PatternBank)
};
