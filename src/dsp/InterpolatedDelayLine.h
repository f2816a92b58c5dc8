#pragma once

#include <cstdint>
#include <limits>
#include <vector>

class SampleRateConstants;

// A delay line read through a polyphase windowed-sinc interpolator (4 phases x 16 taps by
// default) with a delay time that glides to its target. Samples, delays and the table are
// of SampleType: float for the reverb and the spread lines, double where feedback and gain
// would lift single precision's rounding into hearing.
template <typename SampleType>
class BasicInterpolatedDelayLine
{
public:
    using Sample = SampleType;

    BasicInterpolatedDelayLine (const SampleRateConstants& constants, float maxSeconds, bool centred);

    // Builds the prototype (Blackman-Harris windowed sinc) and polyphase table of P x N values.
    static std::vector<SampleType> buildTable (int phases, int taps);

    // Shares another table shape (for example 512 phases x 8 taps, taps a multiple of four);
    // the owner keeps it alive.
    void setTable (const SampleType* sharedTable, int numTaps, int numPhases) noexcept;

    // Grows the buffer for the current rate (never shrinks), snaps the delay, clears.
    void prepare();
    void clear() noexcept;
    void snapDelay() noexcept { currentDelay = targetDelay; }

    // Target delay in samples; centred lines subtract the interpolator's centre.
    void setDelay (SampleType samples) noexcept;
    // Sets the target without the centring or clamping rules (clamped to the readable range).
    void setRawDelay (SampleType samples) noexcept;

    // Read, then write.
    SampleType tick (SampleType x) noexcept
    {
        currentDelay = currentDelay - (currentDelay - targetDelay) * delayCoefficient;
        return readAndWrite (x, currentDelay);
    }

    SampleType readAndWrite (SampleType x, SampleType delaySamples) noexcept
    {
        const SampleType y = read (delaySamples);
        write (x);
        return y;
    }

    // The interpolated value at a delay (clamped to the readable range), without writing.
    SampleType read (SampleType delaySamples) const noexcept;
    // What read gives at each of count delays, for reads that seldom repeat a delay.
    void readEach (const SampleType* delays, SampleType* out, int count) const noexcept;

    // What n write-then-read steps would read at delays[i] (read, after step i's write,
    // as read gives), taken before the block's writes: follow it with writeBlock of the n
    // samples. Double lines only; false, leaving out alone, unless every delay lies within
    // [n, length - taps], where no window reaches a sample the block writes.
    bool readAfterWrites (const SampleType* delays, SampleType* out, int n) const noexcept;

    // n steps of a loop fed back through the line: step i writes x[i] + feedback[i] times
    // the step before's first read (`last` before the first step), then reads at
    // firstDelays[i] and secondDelays[i] as read gives; `last` ends as the last first read.
    void runFeedbackLoop (const SampleType* x, const SampleType* feedback, const SampleType* firstDelays,
                          const SampleType* secondDelays, SampleType* firstOut, SampleType* secondOut, int n,
                          SampleType& last) noexcept;

    // What n read-then-write steps would read at delays[i], taken before the block's writes:
    // follow it with writeBlock of the n samples. Exact when readsAhead says so.
    void readBlock (const SampleType* delays, SampleType* out, int n) const noexcept;
    // Whether readBlock of n samples at delays within [lowest, highest] reads what n single
    // steps would: no window reaches a sample the block writes before the window's step.
    bool readsAhead (SampleType lowest, SampleType highest, int n) const noexcept
    {
        return n <= 1 || (lowest >= (SampleType) (n - 1) && highest <= (SampleType) (length - taps));
    }
    // Room a block of ticks works in: at least 2 (taps - 1) values for the windows that
    // straddle the ring's newest samples and the block's first inputs, and three ints per
    // run of ticks that read alike.
    struct TickScratch
    {
        SampleType* history;
        int historySize;
        int* runs;
        int runsSize;
    };
    // Whether a tick would leave the delay where it is.
    bool isResting() const noexcept { return currentDelay - (currentDelay - targetDelay) * delayCoefficient == currentDelay; }
    // The delays of the next n ticks, as tick glides them (the line's own glide stays).
    void glideDelays (SampleType* delays, int n) const noexcept;
    // n ticks' glide without the reads and writes.
    void glide (int n) noexcept;
    // What n ticks of the inputs x would read, at delays from glideDelays (null: a resting
    // line's delay for all), a tick seeing the block's earlier inputs as tick would, but
    // without writing or gliding: follow it with glide and writeBlock. Returns false, leaving out
    // alone, when a window would reach past the ring's last length samples or the scratch
    // is too small.
    bool readTicks (const SampleType* x, const SampleType* delays, int n, double* out, const TickScratch& scratch) const noexcept;
    // Asks the caches for what readBlock of up to n samples at delays about `delay` and
    // writeBlock of n samples will touch once the line has moved `ahead` samples on: a hint
    // that changes no value (delays outside [0, length) ask for nothing to be read).
    void prefetchBlock (SampleType delay, int ahead, int n) const noexcept;
    // Where the next n writes may go straight into the ring: one piece that needs no copy in
    // the guard (null: use writeBlock). wroteFront (n) then moves the write position on.
    SampleType* writeFront (int n) noexcept
    {
        return writeIndex >= taps && writeIndex + n <= length ? buffer.data() + writeIndex : nullptr;
    }
    void wroteFront (int n) noexcept { writeIndex = writeIndex + n >= length ? 0 : writeIndex + n; }
    // n writes in a row.
    void writeBlock (const SampleType* x, int n) noexcept;
    void writeZeros (int n) noexcept;

    // What tick does except the read: for a line whose twin (same contents, same delay)
    // has just been read.
    void tickWithoutRead (SampleType x) noexcept
    {
        currentDelay = currentDelay - (currentDelay - targetDelay) * delayCoefficient;
        write (x);
    }

    void write (SampleType x) noexcept
    {
        SampleType* b = buffer.data();
        b[writeIndex] = x;
        if (writeIndex < taps)
            b[writeIndex + length] = x;
        if (++writeIndex >= length)
            writeIndex = 0;
    }

    // Both lines were fed the same samples since they were cleared together and read at
    // the same delay: a read of one gives exactly the other's result.
    bool isTwinOf (const BasicInterpolatedDelayLine& o) const noexcept
    {
        return currentDelay == o.currentDelay && targetDelay == o.targetDelay && delayCoefficient == o.delayCoefficient
            && writeIndex == o.writeIndex && length == o.length && taps == o.taps && phases == o.phases
            && (table == o.table || (table == ownTable.data() && o.table == o.ownTable.data()));   // own tables are alike
    }

    int getLength() const noexcept { return length; }
    // Every stored value: the ring and the guard behind it.
    const std::vector<SampleType>& getStorage() const noexcept { return buffer; }
    int getTaps() const noexcept { return taps; }
    int getPhases() const noexcept { return phases; }
    const SampleType* getTable() const noexcept { return table; }
    int getWriteIndex() const noexcept { return writeIndex; }
    SampleType getTargetDelay() const noexcept { return targetDelay; }
    SampleType getCurrentDelay() const noexcept { return currentDelay; }
    SampleType getGlideCoefficient() const noexcept { return delayCoefficient; }
    // For an owner that glides the delay itself over a block.
    void setCurrentDelay (SampleType d) noexcept { currentDelay = d; }
    // Same write position and the same samples in every copy and guard.
    bool holdsTheSameAs (const BasicInterpolatedDelayLine& o) const noexcept { return writeIndex == o.writeIndex && buffer == o.buffer; }

    // Fixed delay of the read window at a raw delay of minimumRawDelay: the newest
    // sample the interpolator reaches without reading ahead of the writes.
    static constexpr SampleType minimumRawDelay = -0.75f;
    static constexpr int windowCentre = 8;

    // Where a read finds its window: the first tap's index, counted so that it moves with the
    // write position (from -taps up to twice the length: see ringIndex), and the table row.
    struct Place
    {
        int start, phase;
    };
    Place place (SampleType delaySamples, int position) const noexcept;

private:
    static constexpr float smoothTime = 1e-4f;
    const SampleRateConstants* rateConstants;
    std::vector<SampleType> ownTable;
    int length = 1;
    float maxSeconds;
    bool centred;
    // The ring, then a guard repeating its first taps values, so that every window of taps
    // values starting in the ring lies in one piece.
    std::vector<SampleType> buffer;
    const SampleType* table = nullptr;
    int taps = 16, groups = 4, phases = 4;
    int writeIndex = 0;
    SampleType targetDelay = 1, currentDelay = 1, delayCoefficient = (SampleType) 1e-4f;

    // A window start's index in the ring.
    int ringIndex (int start) const noexcept { return start < 0 ? start + length : start >= length ? start - length : start; }
    void allocate (int newLength);
    SampleType interpolate (Place at) const noexcept;
    template <typename Fill>
    void writeRuns (int n, Fill fill) noexcept;
    template <int fixedTaps>
    void readBlockWith (const SampleType* delays, SampleType* out, int n) const noexcept;
    // Whether every delay lies where readAfterWrites reads them (double lines).
    bool readsBehindWrites (const SampleType* delays, int n) const noexcept;
    template <int fixedTaps, bool alignedRow>
    void readAfterWritesWith (const SampleType* delays, SampleType* out, int n) const noexcept;
    // readAfterWritesWith with the fixed 32-tap form where the table allows it (double lines).
    void readBehindWrites (const SampleType* delays, SampleType* out, int n) const noexcept;
    // readBlock for n equal delays; false, leaving out alone, for any others.
    bool readSteady (const SampleType* delays, SampleType* out, int n) const noexcept;

    // The last delay asked for and where it led, relative to the write position: for such
    // a delay (see read) the window start and the phase move with the write index only.
    mutable SampleType memoDelay = std::numeric_limits<SampleType>::quiet_NaN();   // none yet
    mutable int memoOffset = 0, memoPhase = 0;
};

using InterpolatedDelayLine = BasicInterpolatedDelayLine<float>;
