#pragma once

#include <cstddef>
#include <vector>

// Stereo integer delay that keeps signal paths of different latency aligned.
class CompensationDelay
{
public:
    explicit CompensationDelay (int length);

    // Takes d only when 0 <= d < length and d differs; then the write index restarts.
    // Returns whether the delay was taken.
    bool setDelay (int d) noexcept;
    int getDelay() const noexcept { return delay; }
    int getLength() const noexcept { return length; }
    // Every sample a read can still reach is +0: a block of +0 would come back unchanged.
    bool holdsOnlyZeros() const noexcept { return zerosInRing >= delay; }

    // Delay 0 and write index 0 (when the delay was non-zero).
    void clearDelay() noexcept;
    void clear() noexcept;

    void process (double* left, double* right, int count) noexcept;
    // in[0, count) delayed into out; out is either in itself or does not overlap it.
    void processInto (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int count) noexcept;

    // The left ring alone (mono users).
    double processSample (double x) noexcept
    {
        left[(size_t) writePosition] = x;
        zerosInRing = 0;
        int r = writePosition - delay;
        if (r < 0)
            r += length;
        const double y = left[(size_t) r];
        if (++writePosition >= length)
            writePosition = 0;
        return y;
    }

    // processSample over a block, in place.
    void processMono (double* x, int count) noexcept;

private:
    std::vector<double> left, right;
    int length;
    int writePosition = 0;
    int delay = 0;
    // How many of the latest writes were +0.0 on both rings (up to length): from `delay`
    // on, a block of +0.0 comes back out unchanged.
    int zerosInRing = length;

    static bool allPositiveZero (const double* x, int count) noexcept;
    // One ring's share of a block delayed (count + delay <= length), in place or from in to
    // out; the write index moves afterwards.
    void passThroughRing (const double* in, double* out, double* ring, int count, int kept) const noexcept;
    void stepThroughRing (const double* inL, const double* inR, double* outL, double* outR, int count) noexcept;
};
