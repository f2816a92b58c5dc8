#include "content/PackageSignature.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>

TEST (PackageSignature, SignsAndVerifies)
{
    const auto& keys = content_test::testKeys();
    const juce::String data ("inner archive bytes");
    const auto sig = PackageSignature::sign (data.toRawUTF8(), data.getNumBytesAsUTF8(), keys.privateKey);
    ASSERT_TRUE (sig.isNotEmpty());

    EXPECT_TRUE (PackageSignature::verify (sig, data.toRawUTF8(), data.getNumBytesAsUTF8(), keys.publicKey));
    EXPECT_TRUE (PackageSignature::verify ("  " + sig.toUpperCase() + "\r\n", data.toRawUTF8(), data.getNumBytesAsUTF8(), keys.publicKey));

    const juce::String changed ("inner archive bytez");
    EXPECT_FALSE (PackageSignature::verify (sig, changed.toRawUTF8(), changed.getNumBytesAsUTF8(), keys.publicKey));
    EXPECT_FALSE (PackageSignature::verify (sig, data.toRawUTF8(), data.getNumBytesAsUTF8(), content_test::otherKeys().publicKey));

    for (const auto& bad : juce::StringArray { "", "zz", "0", "-" + sig, sig + "00", sig.replace ("a", "-") })
        EXPECT_FALSE (PackageSignature::verify (bad, data.toRawUTF8(), data.getNumBytesAsUTF8(), keys.publicKey)) << bad;
}

TEST (PackageSignature, RefusesWeakOrMalformedKeys)
{
    juce::BigInteger e, n;
    EXPECT_FALSE (PackageSignature::parseKey ("11,c3b2f1d2e5a7b9c1d3e5f7a9b1c3d5e7f9a1b3c5d7e9f1a3b5c7d9e1f3a5b7c9", e, n));   // 256 bits
    EXPECT_FALSE (PackageSignature::parseKey ("", e, n));
    EXPECT_FALSE (PackageSignature::parseKey ("10001", e, n));
    EXPECT_FALSE (PackageSignature::parseKey ("10001,xyz", e, n));
    EXPECT_TRUE (PackageSignature::parseKey (content_test::testKeys().publicKey, e, n));
    EXPECT_EQ (n.getHighestBit() + 1, 2048);

    juce::String pub, priv;
    EXPECT_FALSE (PackageSignature::generateKeyPair (pub, priv, 512));
}
