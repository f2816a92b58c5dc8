/*
 * Two text input filters that differ only in the set of forbidden characters each hands to the
 * common base.
 */
#include "browser/InputFilters.h"

const juce::String FileNameInputFilter::forbiddenCharacters { "\\/:*?\"<>|" };
const juce::String TagAndGroupNamesInputFilter::forbiddenCharacters { "|;,/\\'\"<>" };

FileNameInputFilter::FileNameInputFilter() : CharactersInputFilter (forbiddenCharacters) {}
TagAndGroupNamesInputFilter::TagAndGroupNamesInputFilter() : CharactersInputFilter (forbiddenCharacters) {}
