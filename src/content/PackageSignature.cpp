/*
 * Signs data and checks signatures with RSA over SHA-256 in PKCS #1 v1.5 padding, and generates
 * the key pairs. A key is the text "exponent,modulus" in hexadecimal, so parseKey reads public and
 * private keys alike. sign pads the digest through encodeDigest and raises it to the private
 * exponent. StreamVerifier goes the other way: its constructor recovers the signed digest, update
 * hashes the data in pieces and matches compares the two, once. verify runs that sequence over a
 * single block.
 */
#include "content/PackageSignature.h"

#include <gmp.h>
#include <nettle/sha2.h>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace PackageSignature
{
namespace
{
// DER prefix of a SHA-256 DigestInfo (RFC 8017, section 9.2).
const char* const sha256DigestInfoPrefix = "3031300d060960864801650304020105000420";
// This is 2^16 + 1, with just two bits set, so raising to it takes few multiplications.
// generatePrime and generateKeyPair must share it, as the primes are chosen to suit it.
constexpr int e65537 = 65537;

// BigInteger::parseString passes over characters that are not digits, so unchecked text such as
// "1x2" would be read as 12.
bool isHexText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}

int modulusBytes (const juce::BigInteger& modulus)
{
    // Rounds up to whole bytes: a 2048-bit modulus has highest bit 2047, and (2047 + 8) / 8 = 256.
    return (modulus.getHighestBit() + 8) / 8;
}

std::string hexOf (const juce::BigInteger& value)
{
    const auto text = value.toString (16);
    // mpz_set_str rejects an empty string, so zero needs an explicit digit.
    return text.isEmpty() ? std::string ("0") : text.toStdString();
}

// value^exponent mod modulus through GMP: JUCE's own takes tens of milliseconds for one
// 2048-bit verification, bit by bit. Anything GMP does not take (a zero or negative number)
// goes to JUCE's as before.
juce::BigInteger modPow (juce::BigInteger value, const juce::BigInteger& exponent, const juce::BigInteger& modulus)
{
    if (modulus.isZero() || modulus.isNegative() || exponent.isNegative() || value.isNegative())
    {
        value.exponentModulo (exponent, modulus);
        return value;
    }

    mpz_t base, power, mod, result;
    mpz_inits (base, power, mod, result, nullptr);
    mpz_set_str (base, hexOf (value).c_str(), 16);
    mpz_set_str (power, hexOf (exponent).c_str(), 16);
    mpz_set_str (mod, hexOf (modulus).c_str(), 16);
    mpz_powm (result, base, power, mod);

    // GMP asks for two characters beyond the digit count, for a sign and the terminator.
    std::string digits ((size_t) mpz_sizeinbase (result, 16) + 2, '\0');
    mpz_get_str (digits.data(), 16, result);
    mpz_clears (base, power, mod, result, nullptr);

    juce::BigInteger out;
    out.parseString (digits.c_str(), 16);
    return out;
}

juce::BigInteger randomOddNumber (std::random_device& rng, int bits)
{
    juce::BigInteger n;

    // Fills 32 bits per round and the remainder in the last: for 1030 bits, the round at 1024 sets
    // 6.
    for (int i = 0; i < bits; i += 32)
        n.setBitRangeAsInt (i, juce::jmin (32, bits - i), (juce::uint32) rng());

    n.setBit (bits - 1);
    n.setBit (bits - 2);   // so that the product of two such primes has the full length
    // An odd start stays odd under the even steps in generatePrime.
    n.setBit (0);
    return n;
}

const std::vector<juce::uint32>& smallPrimes()
{
    static const std::vector<juce::uint32> primes = []
    {
        // Sieve of the odd primes below 8000; 2 is left out because candidates are odd. Multiples
        // are struck from i * i in steps of 2 * i, for 3 that is 9, 15, 21, as smaller ones fell
        // to smaller primes.
        std::vector<juce::uint32> result;
        std::vector<bool> composite (8000, false);

        for (juce::uint32 i = 3; i < composite.size(); i += 2)
        {
            if (composite[i])
                continue;

            result.push_back (i);

            for (auto j = i * i; j < composite.size(); j += 2 * i)
                composite[j] = true;
        }

        return result;
    }();
    return primes;
}

juce::BigInteger generatePrime (std::random_device& rng, int bits)
{
    const juce::BigInteger e (e65537);
    const auto& primes = smallPrimes();

    for (;;)
    {
        const auto base = randomOddNumber (rng, bits);

        // Residues of the base by small primes let most composites be skipped without big arithmetic.
        std::vector<juce::uint32> residues;
        residues.reserve (primes.size());

        for (auto p : primes)
        {
            juce::BigInteger quotient (base), remainder;
            quotient.divideBy (juce::BigInteger ((juce::int64) p), remainder);
            residues.push_back ((juce::uint32) remainder.getBitRangeAsInt (0, 32));
        }

        for (juce::uint32 delta = 0; delta < 1u << 20; delta += 2)
        {
            bool divisible = false;

            // Only the small residue is added to: if the base leaves 5 modulo 7, delta 2 gives 7 %
            // 7 = 0 and the candidate is skipped.
            for (size_t i = 0; i < primes.size() && ! divisible; ++i)
                divisible = (residues[i] + delta) % primes[i] == 0;

            if (divisible)
                continue;

            auto candidate = base + juce::BigInteger ((juce::int64) delta);

            // Stepping upwards may carry into an extra bit; a new base is then drawn to keep the
            // exact length.
            if (candidate.getHighestBit() >= bits)
                break;

            auto pMinusOne = candidate - juce::BigInteger (1);

            // e must share no factor with p - 1, or no private exponent would exist. This cheap
            // test runs before the costly primality test.
            if (pMinusOne.findGreatestCommonDivisor (e).isOne() && juce::Primes::isProbablyPrime (candidate, 40))
                return candidate;
        }
    }
}
} // namespace

bool parseKey (const juce::String& text, juce::BigInteger& exponent, juce::BigInteger& modulus)
{
    const auto t = text.trim();
    const auto e = t.upToFirstOccurrenceOf (",", false, false).trim();
    const auto n = t.fromFirstOccurrenceOf (",", false, false).trim();

    if (! t.containsChar (',') || ! isHexText (e) || ! isHexText (n))
        return false;

    // The outputs are set before the final checks, so a caller must not use them when the result
    // is false.
    exponent.parseString (e, 16);
    modulus.parseString (n, 16);

    return modulus.getHighestBit() + 1 >= minimumModulusBits && modulus[0] && exponent > juce::BigInteger (1);
}

juce::BigInteger encodeDigest (const void* data, size_t numBytes, const juce::BigInteger& modulus)
{
    // Nettle's SHA-256 (on x86 it uses the processor's SHA instructions where there are any):
    // a whole skin or preset package goes through it on every load, and JUCE's own is several
    // times slower.
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest {};
    sha256_ctx context;
    sha256_init (&context);
    sha256_update (&context, numBytes, static_cast<const uint8_t*> (data));
    sha256_digest (&context, digest.size(), digest.data());
    const auto t = juce::String (sha256DigestInfoPrefix) + juce::String::toHexString (digest.data(), (int) digest.size(), 0);
    const int k = modulusBytes (modulus);
    // The 3 bytes are the leading 00 01 and the 00 after the padding. With 256 modulus bytes and
    // 51 bytes of digest info, 202 bytes of FF remain.
    const int padBytes = k - 3 - t.length() / 2;

    juce::BigInteger em;

    // Zero tells sign that the modulus is too short for eight padding bytes.
    if (padBytes < 8)
        return em;

    em.parseString ("0001" + juce::String::repeatedString ("ff", padBytes) + "00" + t, 16);
    return em;
}

juce::BigInteger powerModulo (const juce::BigInteger& value, const juce::BigInteger& exponent, const juce::BigInteger& modulus)
{
    return modPow (value, exponent, modulus);
}

juce::String sign (const void* data, size_t numBytes, const juce::String& privateKey)
{
    juce::BigInteger d, n;

    if (! parseKey (privateKey, d, n))
        return {};

    const auto em = encodeDigest (data, numBytes, n);

    if (em.isZero())
        return {};

    // Leading zeros are not written, so the text can be shorter than the modulus; the verifier
    // accepts that. Failures above return an empty string.
    return modPow (em, d, n).toString (16);
}

bool verify (const juce::String& signatureText, const void* data, size_t numBytes, const juce::String& publicKey)
{
    StreamVerifier verifier (signatureText, publicKey);

    // A bad key or signature is settled here, before the data is hashed.
    if (! verifier.canMatch())
        return false;

    verifier.update (data, numBytes);
    return verifier.matches();
}

struct StreamVerifier::Hash
{
    sha256_ctx context;
};

// opened becomes true only after every check has passed; each early return leaves a verifier whose
// matches gives false.
StreamVerifier::StreamVerifier (const juce::String& signatureText, const juce::String& publicKey)
    : hash (std::make_unique<Hash>())
{
    sha256_init (&hash->context);

    juce::BigInteger e, n;

    if (! parseKey (publicKey, e, n))
        return;

    const auto text = signatureText.trim();
    const int k = modulusBytes (n);

    if (! isHexText (text) || text.length() > 2 * k + 2)
        return;

    juce::BigInteger s;
    s.parseString (text, 16);

    // The signature must lie between 1 and n - 1; otherwise s + n would pass as a second form of
    // s.
    if (s.isZero() || s.compareAbsolute (n) >= 0)
        return;

    // The encoded message is 00 01, at least eight FF bytes, 00, the digest's DER prefix and
    // the digest; anything else is no signature of a digest under this key.
    const auto digestInfoBytes = (int) std::strlen (sha256DigestInfoPrefix) / 2 + SHA256_DIGEST_SIZE;
    const int padBytes = k - 3 - digestInfoBytes;

    if (padBytes < 8)
        return;

    // The number loses its leading zeros as text, so they are restored to two digits per modulus
    // byte, 512 for 2048 bits.
    const auto message = modPow (s, e, n).toString (16).paddedLeft ('0', 2 * k);
    const auto framing = "0001" + juce::String::repeatedString ("ff", padBytes) + "00" + sha256DigestInfoPrefix;

    if (message.length() != 2 * k || ! message.startsWithIgnoreCase (framing))
        return;

    // The framing fills all but the last 64 digits, so these are exactly the digest.
    const auto digestText = message.getLastCharacters (2 * SHA256_DIGEST_SIZE);

    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i)
        signedDigest[(size_t) i] = (juce::uint8) digestText.substring (2 * i, 2 * i + 2).getHexValue32();

    opened = true;
}

StreamVerifier::~StreamVerifier() = default;

void StreamVerifier::update (const void* data, size_t numBytes)
{
    if (opened && numBytes > 0)
        sha256_update (&hash->context, numBytes, static_cast<const uint8_t*> (data));
}

bool StreamVerifier::matches()
{
    if (! opened)
        return false;

    std::array<juce::uint8, SHA256_DIGEST_SIZE> digest {};
    sha256_digest (&hash->context, digest.size(), digest.data());
    // A verifier answers once: after this, matches returns false and update ignores its data.
    opened = false;
    return digest == signedDigest;
}

bool generateKeyPair (juce::String& publicKey, juce::String& privateKey, int modulusBits)
{
    if (modulusBits < minimumModulusBits)
        return false;

    std::random_device rng;
    const juce::BigInteger e (e65537);

    for (;;)
    {
        auto p = generatePrime (rng, modulusBits / 2);
        // The second prime takes the extra bit of an odd size: 2049 bits split into 1024 and 1025.
        auto q = generatePrime (rng, modulusBits - modulusBits / 2);

        if (p == q)
            continue;

        const auto n = p * q;

        if (n.getHighestBit() + 1 != modulusBits)
            continue;

        auto phi = (p - 1) * (q - 1);
        juce::BigInteger d (e);
        // d becomes the number with d * e = 1 modulo phi, which lets the two exponents undo each
        // other; zero means there is none and new primes are drawn.
        d.inverseModulo (phi);

        if (d.isZero())
            continue;

        // Both keys carry the same modulus and differ in the exponent, in the form parseKey reads.
        publicKey = e.toString (16) + "," + n.toString (16);
        privateKey = d.toString (16) + "," + n.toString (16);
        return true;
    }
}
} // namespace PackageSignature
