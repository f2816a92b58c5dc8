/*
 * Checks signing, key parsing and the modular power that verification rests on. A signature is
 * made with the private key and tried against altered text, altered data and another key; key
 * strings are then refused for their size or form. The last test takes JUCE's own exponentModulo
 * as the reference and compares powerModulo with it over a grid of moduli, values and exponents.
 */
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

    // Each text is malformed or stands for another number. Two more hexadecimal digits, for
    // example, multiply the signature by 256.
    for (const auto& bad : juce::StringArray { "", "zz", "0", "-" + sig, sig + "00", sig.replace ("a", "-") })
        EXPECT_FALSE (PackageSignature::verify (bad, data.toRawUTF8(), data.getNumBytesAsUTF8(), keys.publicKey)) << bad;
}

// A key is two hexadecimal numbers with a comma between them, the exponent and then the modulus.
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

// The verification's own modular power gives what JUCE's gives: 2048-bit and odd-sized moduli,
// the public exponent and long ones, values at the edges.
TEST (PackageSignature, PowerModuloAsJuceComputesIt)
{
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    juce::Random random (1234);
    juce::BigInteger e, n;
    ASSERT_TRUE (PackageSignature::parseKey (content_test::testKeys().publicKey, e, n));

    auto randomBelow = [&random] (const juce::BigInteger& limit)
    {
        juce::BigInteger v;
        for (int i = 0; i <= limit.getHighestBit(); i += 32)
            v.setBitRangeAsInt (i, 32, (juce::uint32) random.nextInt());
        // Clears everything from the limit's highest bit up, which puts the value below the limit.
        // With highest bit 33, the loop fills bits 0 to 63 and bits 0 to 32 remain.
        v.setRange (limit.getHighestBit(), 64, false);
        return v;
    };

    std::vector<juce::BigInteger> moduli { n };
    // 33, 95 and 2049 lie one bit beside a multiple of 32, where a number only just enters or
    // nearly fills its last 32-bit word.
    for (const int bits : { 33, 95, 1000, 2049 })
    {
        auto m = randomBelow ([bits] { juce::BigInteger b; b.setBit (bits); return b; }());
        // The top bit gives the modulus exactly the wanted length, and bit 0 makes it odd.
        m.setBit (bits - 1);
        m.setBit (0);
        moduli.push_back (m);
    }

    for (const auto& modulus : moduli)
    {
        SCOPED_TRACE (modulus.getHighestBit() + 1);
        std::vector<juce::BigInteger> values { juce::BigInteger (0), juce::BigInteger (1), modulus - juce::BigInteger (1) };
        for (int i = 0; i < 4; ++i)
            values.push_back (randomBelow (modulus));

        // (JUCE leaves a value alone for exponent 0; signatures never use it.)
        std::vector<juce::BigInteger> exponents { juce::BigInteger (1), juce::BigInteger (2), e, randomBelow (modulus) };

        for (const auto& value : values)
            for (const auto& exponent : exponents)
            {
                // A copy, because exponentModulo overwrites the number it is called on.
                auto expected = value;
                expected.exponentModulo (exponent, modulus);
                EXPECT_EQ (PackageSignature::powerModulo (value, exponent, modulus).toString (16), expected.toString (16))
                    << value.toString (16) << " ^ " << exponent.toString (16);
            }
    }
}
