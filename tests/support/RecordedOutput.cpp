/*
 * Checks a test's output against a recording on disk. Each stream of values is reduced to a
 * Summary, and the summaries are either encoded into the recording or compared with those decoded
 * from it, within a bound in decibels; an environment variable picks which. Integers in a stream's
 * exact list must match without tolerance. sameBits stands apart: it compares two outputs value by
 * value, with no summary or file.
 */
#include "RecordedOutput.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace
{
constexpr int fullLength = 4096;     // streams up to this long are kept whole
constexpr int targetPoints = 2048;   // points kept of longer streams
constexpr int chunkLength = 256;     // extremes kept per chunk of longer streams
constexpr juce::int32 magic = 0x31524242; // "BBR1"

bool isPrime (long n)
{
    if (n < 2)
        return false;
    for (long d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// Rounds the stride up to a prime, so the kept points do not stay in step with a period such as 64
// values. 48000 values need at least 24, which becomes 29 and keeps 1656 points. The shortest long
// stream, 4097 values, gets 3, so a stride of 1 means that the stream is kept whole.
long strideFor (long n)
{
    if (n <= fullLength)
        return 1;
    long k = (n + targetPoints - 1) / targetPoints;
    while (! isPrime (k))
        ++k;
    return k;
}

// What a recording keeps of one stream.
struct Summary
{
    std::string name;
    juce::int64 length = 0;
    juce::int32 stride = 1;
    // minima and maxima stay empty when the stride is 1.
    std::vector<float> points, minima, maxima;
    double peak = 0.0;
    std::vector<std::int64_t> exact;
};

Summary summarise (const RecordedOutput::Stream& s)
{
    Summary r;
    r.name = s.name;
    r.length = (juce::int64) s.values.size();
    r.stride = (juce::int32) strideFor ((long) s.values.size());
    for (size_t i = 0; i < s.values.size(); i += (size_t) r.stride)
        r.points.push_back ((float) s.values[i]);
    // The extremes catch a spike that falls between kept points. 10000 values make 40 chunks, the
    // last holding 16.
    if (r.stride > 1)
        for (size_t c = 0; c < s.values.size(); c += chunkLength)
        {
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (size_t i = c; i < std::min (s.values.size(), c + chunkLength); ++i)
            {
                // Comparisons with NaN are false, so std::min and std::max below would silently
                // pass over it.
                if (std::isnan (s.values[i]))
                {
                    lo = hi = s.values[i];   // a NaN anywhere in the chunk shows
                    break;
                }
                lo = std::min (lo, s.values[i]);
                hi = std::max (hi, s.values[i]);
            }
            r.minima.push_back ((float) lo);
            r.maxima.push_back ((float) hi);
        }
    // Infinities are left out because the peak scales the allowed error; an infinite one would let
    // any finite difference through.
    for (double v : s.values)
        if (std::isfinite (v))
            r.peak = std::max (r.peak, std::abs (v));
    r.exact = s.exact;
    return r;
}

void writeFloats (juce::OutputStream& out, const std::vector<float>& v)
{
    out.writeInt ((int) v.size());
    for (float x : v)
        out.writeFloat (x);
}

// The limit is the unpacked recording's size in bytes, so a damaged count is refused before it can
// ask for a huge allocation.
bool readFloats (juce::InputStream& in, std::vector<float>& v, juce::int64 limit)
{
    const int n = in.readInt();
    if (n < 0 || n > limit)
        return false;
    v.resize ((size_t) n);
    for (auto& x : v)
        x = in.readFloat();
    return true;
}

// decode reads these fields back in the same order; a change here needs the same change there and
// makes existing recordings unreadable.
juce::MemoryBlock encode (const std::vector<Summary>& summaries)
{
    juce::MemoryOutputStream raw;
    raw.writeInt (magic);
    raw.writeInt ((int) summaries.size());
    for (auto& s : summaries)
    {
        raw.writeString (s.name);
        raw.writeInt64 (s.length);
        raw.writeInt (s.stride);
        raw.writeDouble (s.peak);
        writeFloats (raw, s.points);
        writeFloats (raw, s.minima);
        writeFloats (raw, s.maxima);
        raw.writeInt ((int) s.exact.size());
        for (auto x : s.exact)
            raw.writeInt64 ((juce::int64) x);
    }
    juce::MemoryOutputStream packed;
    {
        // The compressor writes its last bytes when destroyed, so it must be gone before the
        // packed block is fetched.
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.write (raw.getData(), raw.getDataSize());
    }
    return packed.getMemoryBlock();
}

// On false, summaries may already hold the streams read before the fault, so the caller must not
// use them.
bool decode (const juce::MemoryBlock& data, std::vector<Summary>& summaries)
{
    juce::MemoryInputStream packed (data, false);
    juce::GZIPDecompressorInputStream unzip (packed);
    juce::MemoryBlock rawBlock;
    juce::MemoryOutputStream collect (rawBlock, false);
    collect.writeFromInputStream (unzip, 256 << 20);
    // Trims rawBlock to the bytes written. With spare capacity left in it, the length test at the
    // end would fail.
    collect.flush();
    juce::MemoryInputStream in (rawBlock, false);
    if (in.readInt() != magic)
        return false;
    const int count = in.readInt();
    if (count < 0 || count > 100000)
        return false;
    const auto limit = (juce::int64) rawBlock.getSize();
    for (int k = 0; k < count; ++k)
    {
        Summary s;
        s.name = in.readString().toStdString();
        s.length = in.readInt64();
        s.stride = in.readInt();
        s.peak = in.readDouble();
        if (s.length < 0 || s.stride < 1 || ! readFloats (in, s.points, limit) || ! readFloats (in, s.minima, limit)
            || ! readFloats (in, s.maxima, limit))
            return false;
        const int exactCount = in.readInt();
        if (exactCount < 0 || exactCount > limit)
            return false;
        s.exact.resize ((size_t) exactCount);
        for (auto& x : s.exact)
            x = (std::int64_t) in.readInt64();
        if (in.getPosition() > in.getTotalLength())
            return false;
        summaries.push_back (std::move (s));
    }
    // Bytes left over after the last stream make the recording invalid.
    return in.getPosition() == in.getTotalLength();
}

juce::File recordingFile (const std::string& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("engine/recorded").getChildFile (juce::String (name) + ".bvrec");
}

// Deviation of a against the recorded b; both NaN, or equal infinities, count as none.
double deviation (double a, double b)
{
    // A NaN on one side only counts as infinite, which exceeds any finite bound.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0.0 : std::numeric_limits<double>::infinity();
    if (std::isinf (a) || std::isinf (b))
        return a == b ? 0.0 : std::numeric_limits<double>::infinity();
    // The recording holds floats: allow their rounding on top of the bound.
    return std::max (0.0, std::abs (a - b) - std::abs (b) * 1.2e-7);
}

// Collects the faults of all streams into one message, and an empty message is what makes the
// result ok.
RecordingComparison compare (const std::vector<Summary>& actual, const std::vector<Summary>& expected, double boundDb)
{
    RecordingComparison r;
    std::ostringstream why;
    double worst = 0.0;
    if (actual.size() != expected.size())
        why << "streams: " << actual.size() << " rendered, " << expected.size() << " recorded\n";
    for (size_t k = 0; k < std::min (actual.size(), expected.size()); ++k)
    {
        const auto& a = actual[k];
        const auto& e = expected[k];
        // check indexes the rendered values by the recorded length, so streams of different shape
        // are reported and skipped.
        if (a.name != e.name || a.length != e.length || a.stride != e.stride || a.points.size() != e.points.size()
            || a.minima.size() != e.minima.size())
        {
            why << "stream " << e.name << ": " << a.length << " values rendered, " << e.length << " recorded\n";
            continue;
        }
        // Loud streams are judged relative to their recorded peak, quiet ones against 1.0. At -100
        // dB a peak of 4 allows 0.00004, and a peak of 0.01 allows 0.00001.
        const double level = std::max (1.0, e.peak);
        const double bound = level * std::pow (10.0, boundDb / 20.0);
        double largest = 0.0;
        long at = -1;
        auto check = [&] (const std::vector<float>& got, const std::vector<float>& want, long scale)
        {
            for (size_t i = 0; i < want.size(); ++i)
            {
                const double d = deviation (got[i], want[i]);
                if (d > largest)
                {
                    largest = d;
                    // Turns the index back into a position in the stream: a kept point's own
                    // place, or the start of its chunk, so the third minimum reports 512.
                    at = (long) i * scale;
                }
            }
        };
        check (a.points, e.points, a.stride);
        check (a.minima, e.minima, chunkLength);
        check (a.maxima, e.maxima, chunkLength);
        // Tracked for passing streams too, so the result shows how much margin is left.
        worst = std::max (worst, largest / level);
        if (largest > bound)
            why << "stream " << e.name << ": differs by " << 20.0 * std::log10 (largest / level) << " dB near value "
                << at << " (allowed " << boundDb << " dB)\n";
        if (a.exact != e.exact)
        {
            // When one list is the start of the other, the index reported is the shorter one's
            // length.
            size_t i = 0;
            while (i < std::min (a.exact.size(), e.exact.size()) && a.exact[i] == e.exact[i])
                ++i;
            why << "stream " << e.name << ": exact value " << i << " differs\n";
        }
    }
    // -999 stands in for the logarithm of zero. Skipped streams do not enter worst, so this value
    // can come with a failure.
    r.worstDb = worst > 0.0 ? 20.0 * std::log10 (worst) : -999.0;
    r.message = why.str();
    r.ok = r.message.empty();
    return r;
}
} // namespace

void RecordedOutput::stream (const std::string& name)
{
    all.push_back ({ name, {}, {} });
}

RecordedOutput::Stream& RecordedOutput::current()
{
    // Values added before any stream is named go into one called "out".
    if (all.empty())
        stream ("out");
    return all.back();
}

void RecordedOutput::add (double x)
{
    current().values.push_back (x);
}

bool sameBits (const RecordedOutput& a, const RecordedOutput& b)
{
    const auto& x = a.streams();
    const auto& y = b.streams();
    if (x.size() != y.size())
        return false;
    for (size_t k = 0; k < x.size(); ++k)
    {
        if (x[k].name != y[k].name || x[k].exact != y[k].exact || x[k].values.size() != y[k].values.size())
            return false;
        for (size_t i = 0; i < x[k].values.size(); ++i)
        {
            const double p = x[k].values[i], q = y[k].values[i];
            // NaNs match whatever their bits, and zeros match whatever their sign.
            if (! (p == q || (std::isnan (p) && std::isnan (q))))
                return false;
            if (p == q && p != 0.0 && std::memcmp (&p, &q, sizeof p) != 0)
                return false;
        }
    }
    return true;
}

RecordingComparison compareWithRecording (const RecordedOutput& output, const std::string& name, double boundDb)
{
    std::vector<Summary> actual;
    for (auto& s : output.streams())
        actual.push_back (summarise (s));
    const auto file = recordingFile (name);

    // Only the first character is looked at: "1" or "yes" rewrites the recording, while unset,
    // empty or "0" compares. When rewriting, boundDb is not used and ok only says that the file
    // was written.
    if (const char* w = std::getenv ("BRUMVELT_WRITE_ENGINE_RECORDINGS"); w != nullptr && *w != 0 && *w != '0')
    {
        file.getParentDirectory().createDirectory();
        const auto data = encode (actual);
        RecordingComparison r;
        r.ok = file.replaceWithData (data.getData(), data.getSize());
        r.message = r.ok ? "" : "cannot write " + file.getFullPathName().toStdString();
        return r;
    }

    juce::MemoryBlock data;
    std::vector<Summary> expected;
    // A missing or unreadable recording is a failure, so a new test does not pass until its
    // recording has been written.
    if (! file.loadFileAsData (data) || ! decode (data, expected))
        return { false, "no readable recording " + file.getFullPathName().toStdString(), -999.0 };
    return compare (actual, expected, boundDb);
}

::testing::AssertionResult matchesRecording (const RecordedOutput& output, const std::string& name, double boundDb)
{
    const auto r = compareWithRecording (output, name, boundDb);
    if (r.ok)
        return ::testing::AssertionSuccess() << name << " within " << boundDb << " dB (worst " << r.worstDb << " dB)";
    return ::testing::AssertionFailure() << name << ": " << r.message << "worst " << r.worstDb << " dB";
}
