#pragma once

#include <cstddef>
#include <vector>

// Stereo integer delay that keeps signal paths of different latency aligned.
class CompensationDelay
{
public:
    // How the delay is fed. Mono calls between stereo ones skip the right ring, which then
    // gives back what it last took at each place of a ring as long as the capacity (mixed).
    // A delay fed in one form only keeps just its delay's worth of samples, at the same
    // places every block, so they stay in cache (uniform).
    enum class Feed { mixed, uniform };

    explicit CompensationDelay (int length, Feed feed = Feed::mixed);

    // Takes d only when 0 <= d < length and d differs; then the ring restarts empty.
    // Returns whether the delay was taken.
    bool setDelay (int d) noexcept;
    int getDelay() const noexcept { return delay; }
    int getLength() const noexcept { return length; }
    // Every sample a read can still reach is +0: a block of +0 would come back unchanged.
    bool holdsOnlyZeros() const noexcept { return zerosInRing >= delay; }

    // Delay 0 and write index 0 (when the delay was non-zero).
    void clearDelay() noexcept;
    void clear() noexcept;

    void process (double* l, double* r, int count) noexcept { processInto (l, r, l, r, count); }
    // in[0, count) delayed into out; out is either in itself or does not overlap it.
    void processInto (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int count) noexcept;
    // The rings as processInto leaves them, for an output nobody reads this block.
    void record (const double* inLeft, const double* inRight, int count) noexcept
    {
        processInto (inLeft, inRight, nullptr, nullptr, count);
    }

    // The left ring alone (mono users).
    double processSample (double x) noexcept
    {
        if (delay == 0)
            return x;
        double* ring = ringOf (0);
        int r = writePosition - delay;
        if (r < 0)
            r += ringSize;
        const double y = ring[(size_t) r];
        ring[(size_t) writePosition] = x;
        zerosInRing = 0;
        if (++writePosition >= ringSize)
            writePosition = 0;
        return y;
    }

    // processSample over a block, in place.
    void processMono (double* x, int count) noexcept;

private:
    std::vector<double> left, right;
    // Where each ring starts: a uniform ring of at most half the capacity has a second place
    // beside it, where an in-place block writes the whole next ring (one copy fewer).
    int ringStart[2] {};
    double* ringOf (int channel) noexcept { return (channel == 0 ? left : right).data() + ringStart[channel]; }
    int length;
    Feed feed;
    int delay = 0;
    // The rings' period: the capacity when mixed, the delay when uniform (the place the
    // next input goes is then the place of the oldest sample, read first).
    int ringSize;
    int writePosition = 0;
    // How many of the latest writes were +0.0 on both rings (up to length): from `delay`
    // on, a block of +0.0 comes back out unchanged.
    int zerosInRing = length;

    static bool allPositiveZero (const double* x, int count) noexcept;
    // One ring's share of a block delayed, in place or from in to out (or only into the
    // ring when out is null), the last `kept` inputs going into the ring; the write index
    // moves afterwards.
    void passThroughRing (const double* in, double* out, int channel, int count, int kept) noexcept;
    void moveWritePosition (int count) noexcept;
};
