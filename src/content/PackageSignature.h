#pragma once

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <memory>

// Signatures of package files. The "hash" entry holds one hexadecimal number:
// the RSA signature (PKCS #1 v1.5 encoding, SHA-256) of the "content" entry.
// Keys are juce::RSAKey texts, "exponent,modulus" in hexadecimal.
namespace PackageSignature
{
constexpr int minimumModulusBits = 2048;

// Parses a key text; false for malformed keys and moduli shorter than minimumModulusBits.
bool parseKey (const juce::String& text, juce::BigInteger& exponent, juce::BigInteger& modulus);

// The encoded message that a signature of the data must give back.
juce::BigInteger encodeDigest (const void* data, size_t numBytes, const juce::BigInteger& modulus);

// value^exponent mod modulus, the arithmetic of signing and verifying.
juce::BigInteger powerModulo (const juce::BigInteger& value, const juce::BigInteger& exponent, const juce::BigInteger& modulus);

// Signs with a private key text; empty on a bad key.
juce::String sign (const void* data, size_t numBytes, const juce::String& privateKey);

// Checks the signature text ("hash" entry) of the data against a public key text.
bool verify (const juce::String& signatureText, const void* data, size_t numBytes, const juce::String& publicKey);

// The same check for data that arrives bit by bit. The signature is opened with the key first:
// one that holds no SHA-256 digest under this key (unsigned, or signed with another key) is
// refused before any data is read or hashed.
class StreamVerifier
{
public:
    StreamVerifier (const juce::String& signatureText, const juce::String& publicKey);
    ~StreamVerifier();

    // False when no data can match the signature.
    bool canMatch() const noexcept { return opened; }

    void update (const void* data, size_t numBytes);

    // After the last bytes: true when the data hashed is the data signed.
    bool matches();

private:
    struct Hash;
    std::unique_ptr<Hash> hash;
    std::array<juce::uint8, 32> signedDigest {};
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE (StreamVerifier)
};

// A new key pair from the operating system's random source; public and private key texts.
bool generateKeyPair (juce::String& publicKey, juce::String& privateKey, int modulusBits = minimumModulusBits);
} // namespace PackageSignature
