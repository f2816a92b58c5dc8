#pragma once

#include "editor/CharactersInputFilter.h"

// Characters a file name may not hold: \ / : * ? " < > |
class FileNameInputFilter : public CharactersInputFilter
{
public:
    static const juce::String forbiddenCharacters;
    FileNameInputFilter();
};

// Characters a tag or group name may not hold: | ; , / \ ' " < >
class TagAndGroupNamesInputFilter : public CharactersInputFilter
{
public:
    static const juce::String forbiddenCharacters;
    TagAndGroupNamesInputFilter();
};
