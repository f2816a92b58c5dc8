#include "content/PackageSignature.h"

#include <random>
#include <vector>

namespace PackageSignature
{
namespace
{
// DER prefix of a SHA-256 DigestInfo (RFC 8017, section 9.2).
const char* const sha256DigestInfoPrefix = "3031300d060960864801650304020105000420";
constexpr int e65537 = 65537;

bool isHexText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}

int modulusBytes (const juce::BigInteger& modulus)
{
    return (modulus.getHighestBit() + 8) / 8;
}

using Limbs = std::vector<juce::uint32>;

Limbs toLimbs (const juce::BigInteger& value, size_t count)
{
    Limbs limbs (count);

    for (size_t i = 0; i < count; ++i)
        limbs[i] = (juce::uint32) value.getBitRangeAsInt ((int) i * 32, 32);

    return limbs;
}

juce::BigInteger fromLimbs (const Limbs& limbs)
{
    juce::BigInteger value;

    for (size_t i = limbs.size(); i-- > 0;)
        value.setBitRangeAsInt ((int) i * 32, 32, limbs[i]);

    return value;
}

// Montgomery multiplication of a and b (both below n), limb by limb: a * b / 2^(32k) mod n.
// t holds k + 2 limbs of scratch.
void montgomeryMultiply (const Limbs& a, const Limbs& b, const Limbs& n, juce::uint32 nInverse, Limbs& t, Limbs& out)
{
    const auto k = n.size();
    std::fill (t.begin(), t.end(), 0u);

    for (size_t i = 0; i < k; ++i)
    {
        juce::uint64 carry = 0;

        for (size_t j = 0; j < k; ++j)
        {
            const auto sum = (juce::uint64) t[j] + (juce::uint64) a[j] * b[i] + carry;
            t[j] = (juce::uint32) sum;
            carry = sum >> 32;
        }

        auto sum = (juce::uint64) t[k] + carry;
        t[k] = (juce::uint32) sum;
        t[k + 1] = (juce::uint32) (sum >> 32);

        const juce::uint32 m = t[0] * nInverse;
        sum = (juce::uint64) t[0] + (juce::uint64) m * n[0];
        carry = sum >> 32;

        for (size_t j = 1; j < k; ++j)
        {
            sum = (juce::uint64) t[j] + (juce::uint64) m * n[j] + carry;
            t[j - 1] = (juce::uint32) sum;
            carry = sum >> 32;
        }

        sum = (juce::uint64) t[k] + carry;
        t[k - 1] = (juce::uint32) sum;
        t[k] = t[k + 1] + (juce::uint32) (sum >> 32);
    }

    // Below 2n now: subtract n once when it is not below n.
    bool subtract = t[k] != 0;

    if (! subtract)
    {
        subtract = true;

        for (size_t j = k; j-- > 0;)
        {
            if (t[j] != n[j])
            {
                subtract = t[j] > n[j];
                break;
            }
        }
    }

    if (subtract)
    {
        juce::int64 borrow = 0;

        for (size_t j = 0; j < k; ++j)
        {
            const auto difference = (juce::int64) t[j] - (juce::int64) n[j] - borrow;
            t[j] = (juce::uint32) difference;
            borrow = difference < 0 ? 1 : 0;
        }
    }

    std::copy (t.begin(), t.begin() + (long) k, out.begin());
}

// value^exponent mod modulus. JUCE's own takes tens of milliseconds for one 2048-bit
// verification, bit by bit; for an odd modulus this works on 32-bit limbs (Montgomery form).
juce::BigInteger modPow (juce::BigInteger value, const juce::BigInteger& exponent, const juce::BigInteger& modulus)
{
    if (! modulus[0] || modulus.getHighestBit() < 1 || exponent.isNegative() || value.isNegative() || value.compareAbsolute (modulus) >= 0)
    {
        value.exponentModulo (exponent, modulus);
        return value;
    }

    const auto k = (size_t) (modulus.getHighestBit() / 32 + 1);
    const auto n = toLimbs (modulus, k);

    // -1 / n mod 2^32 by Newton's iteration (n * n = 1 mod 8 to begin with).
    juce::uint32 inverse = n[0];

    for (int i = 0; i < 5; ++i)
        inverse *= 2u - n[0] * inverse;

    const juce::uint32 nInverse = 0u - inverse;

    // 2^(64k) mod n by doubling from the highest power of two below n (JUCE's division is as
    // slow as its power).
    Limbs r2Limbs (k, 0u);
    const int top = modulus.getHighestBit();
    r2Limbs[(size_t) top / 32] = 1u << (top % 32);

    for (int i = top; i < (int) (64 * k); ++i)
    {
        juce::uint32 carry = 0;

        for (size_t j = 0; j < k; ++j)
        {
            const auto next = r2Limbs[j] >> 31;
            r2Limbs[j] = (r2Limbs[j] << 1) | carry;
            carry = next;
        }

        bool subtract = carry != 0;

        if (! subtract)
        {
            subtract = true;

            for (size_t j = k; j-- > 0;)
            {
                if (r2Limbs[j] != n[j])
                {
                    subtract = r2Limbs[j] > n[j];
                    break;
                }
            }
        }

        if (subtract)
        {
            juce::int64 borrow = 0;

            for (size_t j = 0; j < k; ++j)
            {
                const auto difference = (juce::int64) r2Limbs[j] - (juce::int64) n[j] - borrow;
                r2Limbs[j] = (juce::uint32) difference;
                borrow = difference < 0 ? 1 : 0;
            }
        }
    }

    Limbs t (k + 2), one (k, 0u), result (k), base (k);
    one[0] = 1;

    montgomeryMultiply (toLimbs (value, k), r2Limbs, n, nInverse, t, base);   // value in Montgomery form
    montgomeryMultiply (one, r2Limbs, n, nInverse, t, result);                 // 1 in Montgomery form

    for (int bit = exponent.getHighestBit(); bit >= 0; --bit)
    {
        montgomeryMultiply (result, result, n, nInverse, t, result);

        if (exponent[bit])
            montgomeryMultiply (result, base, n, nInverse, t, result);
    }

    montgomeryMultiply (result, one, n, nInverse, t, result);
    return fromLimbs (result);
}

juce::BigInteger randomOddNumber (std::random_device& rng, int bits)
{
    juce::BigInteger n;

    for (int i = 0; i < bits; i += 32)
        n.setBitRangeAsInt (i, juce::jmin (32, bits - i), (juce::uint32) rng());

    n.setBit (bits - 1);
    n.setBit (bits - 2);   // so that the product of two such primes has the full length
    n.setBit (0);
    return n;
}

const std::vector<juce::uint32>& smallPrimes()
{
    static const std::vector<juce::uint32> primes = []
    {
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

            for (size_t i = 0; i < primes.size() && ! divisible; ++i)
                divisible = (residues[i] + delta) % primes[i] == 0;

            if (divisible)
                continue;

            auto candidate = base + juce::BigInteger ((juce::int64) delta);

            if (candidate.getHighestBit() >= bits)
                break;

            auto pMinusOne = candidate - juce::BigInteger (1);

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

    exponent.parseString (e, 16);
    modulus.parseString (n, 16);

    return modulus.getHighestBit() + 1 >= minimumModulusBits && modulus[0] && exponent > juce::BigInteger (1);
}

juce::BigInteger encodeDigest (const void* data, size_t numBytes, const juce::BigInteger& modulus)
{
    const juce::SHA256 digest (data, numBytes);
    const auto t = juce::String (sha256DigestInfoPrefix) + digest.toHexString().removeCharacters (" ");
    const int k = modulusBytes (modulus);
    const int padBytes = k - 3 - t.length() / 2;

    juce::BigInteger em;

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

    return modPow (em, d, n).toString (16);
}

bool verify (const juce::String& signatureText, const void* data, size_t numBytes, const juce::String& publicKey)
{
    juce::BigInteger e, n;

    if (! parseKey (publicKey, e, n))
        return false;

    const auto text = signatureText.trim();

    if (! isHexText (text) || text.length() > 2 * modulusBytes (n) + 2)
        return false;

    juce::BigInteger s;
    s.parseString (text, 16);

    if (s.isZero() || s.compareAbsolute (n) >= 0)
        return false;

    const auto em = encodeDigest (data, numBytes, n);
    return ! em.isZero() && modPow (s, e, n) == em;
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
        auto q = generatePrime (rng, modulusBits - modulusBits / 2);

        if (p == q)
            continue;

        const auto n = p * q;

        if (n.getHighestBit() + 1 != modulusBits)
            continue;

        auto phi = (p - 1) * (q - 1);
        juce::BigInteger d (e);
        d.inverseModulo (phi);

        if (d.isZero())
            continue;

        publicKey = e.toString (16) + "," + n.toString (16);
        privateKey = d.toString (16) + "," + n.toString (16);
        return true;
    }
}
} // namespace PackageSignature
