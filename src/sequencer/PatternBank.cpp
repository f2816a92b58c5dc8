/*
 * Keeps a fixed array of patterns and turns each one's own change callback into a bank callback
 * that carries the pattern's index. Copying and the tree reader and writer go through the array by
 * position, so a pattern's slot is its identity.
 */
#include "sequencer/PatternBank.h"

PatternBank::PatternBank (const juce::String& bankName) : name (bankName)
{
    for (auto& p : patterns)
    {
        p.onChange = [this] (const Pattern& changed)
        {
            // The array is contiguous, so subtracting its start from the pattern's address gives
            // the slot: the 14th element gives 13.
            const auto index = (int) (&changed - patterns.data());
            if (isValidIndex (index) && onPatternChanged)
                onPatternChanged (*this, index);
        };
    }
}

Pattern& PatternBank::pattern (int index) noexcept
{
    jassert (isValidIndex (index));
    // The assertion acts only in debug builds; the clamp still applies in release, where index 50
    // gives slot 47.
    return patterns[(size_t) juce::jlimit (0, numPatterns - 1, index)];
}

const Pattern& PatternBank::pattern (int index) const noexcept
{
    jassert (isValidIndex (index));
    return patterns[(size_t) juce::jlimit (0, numPatterns - 1, index)];
}

void PatternBank::copyFrom (const PatternBank& other)
{
    if (&other == this)
        return;

    // The bank's own name and callback stay as they are.
    for (int i = 0; i < numPatterns; ++i)
        patterns[(size_t) i].copyFrom (other.patterns[(size_t) i]);
}

juce::ValueTree PatternBank::writeToValueTree() const
{
    // An empty bank name cannot be a tree type.
    juce::ValueTree tree (juce::Identifier (name.isNotEmpty() ? name : juce::String ("PatternBank")));
    juce::ValueTree list ("Patterns");

    for (auto& p : patterns)
        list.appendChild (p.writeToValueTree (true), nullptr);

    tree.appendChild (list, nullptr);
    return tree;
}

void PatternBank::readFromValueTree (const juce::ValueTree& tree)
{
    const auto expected = name.isNotEmpty() ? name : juce::String ("PatternBank");

    if (! tree.isValid() || tree.getType().toString() != expected)
        return;

    const auto list = tree.getChildWithName ("Patterns");
    // Surplus children are ignored; with fewer than 48, the remaining patterns keep their
    // contents.
    const int count = juce::jmin (list.getNumChildren(), numPatterns);

    for (int i = 0; i < count; ++i)
        patterns[(size_t) i].readFromValueTree (list.getChild (i));
}

void PatternBank::removeModifiedMarks()
{
    for (auto& p : patterns)
        p.removeModifiedMark();
}
