#pragma once

#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Output of a render, compared with a recording of the engine's output kept under
// tests/data/engine/recorded. The engine may change bits (faster maths within stated bounds),
// so the comparison is a tolerance, not a digest: every sample of a stream may differ from the
// recording by at most -100 dB relative to the larger of full scale and the stream's peak.
//
// A recording keeps, per stream, every sample of short streams and, of long ones, every k-th
// sample (k prime, about 2048 points) plus the minimum and maximum of every 256 samples, so a
// deviation anywhere moves at least one stored value. Counters and flags (integers and bools)
// are kept whole and compared exactly.
//
// To record again, only after a change that is meant to alter the sound:
//   BRUMVELT_WRITE_ENGINE_RECORDINGS=1 ./build/tests/test_engine
// (test_dsp likewise), then commit the changed files under tests/data/engine/recorded.
class RecordedOutput
{
public:
    // Starts a new named stream; values added before any call go to the stream "out".
    void stream (const std::string& name);

    void add (double x);
    void add (const double* x, int n)
    {
        for (int i = 0; i < n; ++i)
            add (x[i]);
    }
    void add (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
            add ((double) x[i]);
    }

    // Integers and flags are compared exactly; floating values by the tolerance.
    template <typename T>
    void addExact (T x)
    {
        static_assert (std::is_integral<T>::value || std::is_enum<T>::value, "exact values are integers");
        current().exact.push_back ((std::int64_t) x);
    }

    struct Stream
    {
        std::string name;
        std::vector<double> values;
        std::vector<std::int64_t> exact;
    };
    const std::vector<Stream>& streams() const noexcept { return all; }

private:
    Stream& current();
    std::vector<Stream> all;
};

// Whether two renders gave the same bits (the sign of a zero and NaN payloads aside).
bool sameBits (const RecordedOutput& a, const RecordedOutput& b);

struct RecordingComparison
{
    bool ok = false;
    std::string message;       // what differs, or why it could not compare
    double worstDb = -999.0;   // largest deviation found, dB relative to the tolerance's reference level
};

// Compares with tests/data/engine/recorded/<name>.bvrec, or writes that file when
// BRUMVELT_WRITE_ENGINE_RECORDINGS is set. boundDb is the allowed deviation (default -100 dB).
RecordingComparison compareWithRecording (const RecordedOutput& output, const std::string& name, double boundDb = -100.0);

::testing::AssertionResult matchesRecording (const RecordedOutput& output, const std::string& name, double boundDb = -100.0);
