/*
 * Proves that sequencer block processing does not allocate, by replacing the C allocation
 * functions and operator new with versions that count while a thread-local flag is set. A scope
 * object sets and clears the flag around the code under test. The test first checks that the probe
 * sees a known allocation, then does all setup uncounted, and finally runs 400 blocks inside the
 * probe and expects a count of zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sequencer/StepSequencer.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Sanitizers bring their own malloc, which these replacements would displace. Clang reports them
  // through __has_feature, GCC through the __SANITIZE_ macros, so both are tested.
  #define BV_SANITIZED_BUILD 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define BV_SANITIZED_BUILD 1
#endif

#if ! defined(BV_SANITIZED_BUILD) && defined(__GLIBC__)
 // __GLIBC__ comes from the library's headers, so this test has to stay below the includes.
 #define BV_COUNT_ALLOCATIONS 1
#endif

#if BV_COUNT_ALLOCATIONS
// Counts heap allocations made by this thread while a probe is active.
namespace
{
thread_local bool countingAllocations = false;
std::atomic<long> allocationCount { 0 };

// A zero size is raised to 1 because malloc (0) may return null, which operator new must not do.
void* countedAlloc (std::size_t n)
{
    // malloc itself counts
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
} // namespace

// JUCE's containers take memory from malloc and realloc directly, so those are counted too
// (glibc: the replacements hand on to its own allocator).
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t n)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_malloc (n);
}

void* calloc (std::size_t n, std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t n)
{
    if (countingAllocations)
        ++allocationCount;
    return __libc_realloc (p, n);
}

void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t n) { return countedAlloc (n); }
void* operator new[] (std::size_t n) { return countedAlloc (n); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#else
namespace
{
// Keeps CountingScope compiling where nothing is counted; the test skips itself there.
thread_local bool countingAllocations = false;
std::atomic<long> allocationCount { 0 };
} // namespace
#endif

namespace
{
// Scopes do not nest: the end of an inner one would also stop the counting of the outer one.
struct CountingScope
{
    CountingScope() { countingAllocations = true; }
    ~CountingScope() { countingAllocations = false; }
};

// A busy pattern with every kind of step, host link, pattern switches, incoming MIDI, taps and
// stops: the audio-thread path must not touch the heap once the output buffer is sized.
TEST (SequencerAudioThread, NeverAllocates)
{
#if ! BV_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs glibc without sanitizers";
#endif
    {
        CountingScope calibration;
        juce::MidiBuffer grows;
        grows.addEvent (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0);
    }
    // The exchange also resets the count, so the calibration is not charged to the real run.
    ASSERT_GT (allocationCount.exchange (0), 0); // the probe does see allocations

    SimpleStepNoteMap map;
    StepSequencer seq (map);
    seq.prepare (48000.0);
    seq.setHostLink (true);
    seq.setTapRecording (true);

    const int kinds[] = { 1, 3, 5, 7, 9, 11, 17, 19, 33, 35, 13 };
    for (int pi : { 0, 1 })
    {
        auto& p = seq.getBank().pattern (pi);
        p.setLength (pi == 0 ? 5 : 7);
        p.setShuffle (60);
        for (int row = 0; row < 8; ++row)
            for (int i = 0; i < 64; ++i)
                p.track (row).setStep (i, kinds[(row + i) % 11]);
    }

    juce::MidiBuffer in, out;
    in.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 3);
    in.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 3);
    in.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 100);
    juce::MidiBuffer stopIn;
    stopIn.addEvent (juce::MidiMessage::controllerEvent (10, 123, 0), 17);
    out.ensureSize (1 << 20);

    StepSequencer::TransportInfo info;
    info.bpm = 171.3;
    info.isPlaying = true;

    long blocks = 0;
    {
        CountingScope probe;
        for (int b = 0; b < 400; ++b, ++blocks)
        {
            // The host position moves by exactly one block of 256 samples, about 0.0152 beats at
            // this tempo, so playback looks continuous to the linked sequencer.
            info.ppqPosition = b * 256 * 171.3 / (60.0 * 48000.0);
            // The transport rests for the last 10 of every 150 blocks, here 140 to 149 and 290 to
            // 299.
            info.isPlaying = (b % 150) < 140;
            seq.requestPattern (b % 40 < 20 ? 0 : 1);
            seq.submitTap (b % 8, b % 2 == 0);
            out.clear();
            seq.processBlock (256, info, b % 50 == 49 ? stopIn : in, out);
        }
    }

    EXPECT_EQ (blocks, 400);
    EXPECT_EQ (allocationCount.load(), 0);
}
} // namespace
