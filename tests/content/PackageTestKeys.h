#pragma once

#include "content/PackageSignature.h"

namespace content_test
{
struct KeyPair
{
    juce::String publicKey, privateKey;
};

// Throwaway key pairs for tests, made on the first run and kept beside the
// test program so later runs need not make them again.
inline KeyPair loadOrMakeKeys (const juce::String& fileName)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (fileName);
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    KeyPair k { lines[0].trim(), lines[1].trim() };

    const juce::String probe ("probe");
    if (PackageSignature::verify (PackageSignature::sign (probe.toRawUTF8(), 5, k.privateKey), probe.toRawUTF8(), 5, k.publicKey))
        return k;

    PackageSignature::generateKeyPair (k.publicKey, k.privateKey);
    file.replaceWithText (k.publicKey + "\n" + k.privateKey + "\n");
    return k;
}

inline const KeyPair& testKeys()
{
    static const KeyPair keys = loadOrMakeKeys ("content-test-keys-1.txt");
    return keys;
}

inline const KeyPair& otherKeys()
{
    static const KeyPair keys = loadOrMakeKeys ("content-test-keys-2.txt");
    return keys;
}
} // namespace content_test
