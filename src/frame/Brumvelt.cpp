#include "frame/Brumvelt.h"

#ifndef BRUMVELT_BUILD_BRANCH
 #define BRUMVELT_BUILD_BRANCH "master"
#endif

juce::String Brumvelt::getBranch() const
{
    return BRUMVELT_BUILD_BRANCH;
}
