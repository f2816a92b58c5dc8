// Bit-exactness of the bit crusher and the resampler over settings, rates and paths that the
// reference scenes do not reach. The digests were taken from the straightforward
// implementation; faster code must reproduce every output bit.
#include "engine/Resampler.h"
#include "engine/effects/InsertBitCrusher.h"
#include "OutputDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
ParameterReading reading (int row, double normalised, int intValue = 0, bool on = false)
{
    auto r = ParameterReading::make (203 + row, 0.0, normalised, intValue, on);
    r.row = row;
    return r;
}

struct Settings
{
    int bits;
    double dither;
    bool antiAlias;
    double deviation, frequency, jitter;
    bool shiftOn;
    double shift, wet;
};

void apply (effects::InsertBitCrusher& b, const Settings& s)
{
    b.parameterChanged (reading (1, 0.0, s.bits));
    b.parameterChanged (reading (2, s.dither));
    b.parameterChanged (reading (3, 0.0, 0, s.antiAlias));
    b.parameterChanged (reading (4, s.deviation));
    b.parameterChanged (reading (5, s.frequency));
    b.parameterChanged (reading (6, s.jitter));
    b.parameterChanged (reading (7, 0.0, 0, s.shiftOn));
    b.parameterChanged (reading (8, s.shift));
    b.parameterChanged (reading (9, s.wet));
}

enum class Input { Music, Gaps, NonFinite };

// Noise and a sine with a changing level, values past full scale and below the input floor;
// Gaps adds a silence long enough for the gate to close and open again.
std::vector<double> makeInput (int channel, Input kind, uint32_t seed)
{
    std::mt19937 rng (seed + (uint32_t) channel);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    const int n = kind == Input::Gaps ? 44000 : 6000;
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double level = 0.2 + 0.9 * std::abs (std::sin (i * 0.0007 + channel));
        x[(size_t) i] = level * (0.6 * std::sin (i * (0.03 + 0.01 * channel)) + 0.5 * u (rng));
    }
    for (int i = 1000; i < 1040; ++i)
        x[(size_t) i] *= 3.0;
    for (int i = 1500; i < 1510; ++i)
        x[(size_t) i] = 1.0e-8 * u (rng);
    if (kind == Input::Gaps)
        for (int i = 3000; i < 40000; ++i)
            x[(size_t) i] = (channel == 0 && i > 20000 && i < 20100) ? 1.0e-6 : 0.0;
    if (kind == Input::NonFinite)
    {
        x[2000] = std::numeric_limits<double>::quiet_NaN();
        x[3000] = channel == 0 ? std::numeric_limits<double>::infinity() : -1.0e300;
    }
    return x;
}

struct CrusherCase
{
    double rate;
    Settings first, second;   // the second set arrives halfway
    Input input;
    uint32_t seed;
    const char* digest;
};

const Settings clean { 16, 0.0, false, 0.5, 1.0, 0.0, false, 0.0, 1.0 };
const Settings scene { 9, 0.3, true, 0.5, 0.45, 0.0, true, 0.2, 0.8 };
const Settings rough { 3, 1.0, true, 0.9, 0.15, 0.8, true, 0.6, 1.0 };
const Settings slow { 1, 0.5, false, 0.2, 0.0, 1.0, true, 0.0, 0.5 };
const Settings mid { 12, 0.0, true, 0.1, 0.6, 0.3, false, 0.9, 0.0 };
const Settings full { 16, 1.0, true, 1.0, 1.0, 1.0, true, 1.0, 0.9 };
// Top frequency without jitter: a new step every sample at fraction 1.
const Settings crushed { 4, 0.2, true, 0.3, 1.0, 0.0, true, 0.5, 1.0 };
const Settings jittery { 16, 0.0, false, 0.5, 1.0, 0.4, false, 0.0, 1.0 };

std::string renderCrusher (const CrusherCase& k)
{
    SampleRateConstants rc (k.rate);
    effects::InsertBitCrusher b (rc);
    b.setSeed (k.seed);
    apply (b, k.first);
    b.prepare (rc, 512);
    auto l = makeInput (0, k.input, k.seed), r = makeInput (1, k.input, k.seed);
    const size_t n = l.size();
    OutputDigest d;
    bool switched = false;
    for (size_t s = 0, block = 1; s < n; s += block, block = block * 7 % 601 + 1)
    {
        block = std::min (block, n - s);
        if (! switched && s >= n / 2)
        {
            apply (b, k.second);
            switched = true;
        }
        b.process (l.data() + s, r.data() + s, (int) block);
    }
    for (size_t i = 0; i < n; ++i)
    {
        d.add (l[i]);
        d.add (r[i]);
    }
    return d.hex();
}
} // namespace

TEST (BitCrusherExactness, OutputsMatchTheirDigests)
{
    const CrusherCase cases[] = {
        { 44100.0, clean, clean, Input::Music, 1, "3af6decb1ba04730" },
        { 44100.0, scene, rough, Input::Music, 2, "dceee8b64cbf4f85" },
        { 44100.0, rough, slow, Input::Gaps, 3, "a0886a6bd63e20a2" },
        { 44100.0, mid, full, Input::Music, 4, "66ea5b20bf4ca156" },
        { 44100.0, full, scene, Input::NonFinite, 5, "90b194c29120bb29" },
        { 48000.0, scene, scene, Input::Music, 6, "e666f58380ebaff0" },
        { 48000.0, rough, mid, Input::Gaps, 7, "a6cef343d1569773" },
        { 48000.0, slow, full, Input::Music, 8, "44b97bf05aca4f21" },
        { 48000.0, clean, rough, Input::NonFinite, 9, "f0345d57d259712c" },
        { 96000.0, full, slow, Input::Music, 10, "ddaf3a976cb9bab9" },
        { 88200.0, scene, clean, Input::Music, 11, "fb6471c904fafa3f" },
        { 22050.0, rough, scene, Input::Music, 12, "917ce9d07cfc5c62" },
        { 32000.0, mid, rough, Input::Gaps, 13, "e652a155af629484" },
        { 192000.0, scene, full, Input::Music, 14, "be8de0f761c53dbd" },
        { 44100.0, crushed, jittery, Input::Music, 15, "ab0bc69f35053d46" },
        { 44100.0, jittery, crushed, Input::Music, 16, "0ccb96b89315dcbc" },
        { 48000.0, crushed, mid, Input::Gaps, 17, "541ea83b830f8a35" },
        { 96000.0, jittery, clean, Input::Music, 18, "7013c5560786d38c" },
    };
    for (const auto& k : cases)
        EXPECT_EQ (renderCrusher (k), k.digest) << k.rate << " seed " << k.seed;
}

TEST (ResamplerExactness, OutputsMatchTheirDigests)
{
    struct Case { int from, to; const char* digest; };
    const Case cases[] = {
        { 48000, 44100, "8394c0a879df3fad" }, { 44100, 48000, "417ab0c8a0042997" }, { 96000, 44100, "e3a246caf670eeba" },
        { 44100, 96000, "e5d30269818e59f9" }, { 22050, 44100, "607e2269fd3ea32b" }, { 44100, 22050, "d06490ca14fe0961" },
        { 44100, 44100, "20a568736163587b" }, { 88200, 44100, "7043f222f733d145" }, { 32000, 44100, "f00af23204a79d4b" },
        { 44100, 192000, "19bd3a0acad04e72" }, { 0, 48000, "4e50f90d739f75ff" },
    };
    for (const auto& k : cases)
    {
        auto r = Resampler::create (k.from, k.to);
        std::mt19937 rng ((uint32_t) (k.from + k.to));
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        OutputDigest d;
        double out[16];
        for (int i = 0; i < 20000; ++i)
        {
            if (i == 12000)
                r->reset();
            // Now and then the bookkeeping alone, which leaves the history as it is.
            const int n = i % 97 == 5 ? r->skip() : r->process (i % 5000 < 4000 ? u (rng) : 0.0, out);
            d.add ((double) n);
            if (i % 97 != 5)
                for (int j = 0; j < n; ++j)
                    d.add (out[j]);
        }
        EXPECT_EQ (d.hex(), k.digest) << k.from << "->" << k.to;
    }
}

TEST (BitCrusherExactness, TablesMatchTheirDigests)
{
    // Built once per process and shared by every instance; faster builds keep every bit.
    auto digest = [] (const std::vector<double>& t)
    {
        OutputDigest d;
        for (double x : t)
            d.add (x);
        return d.hex();
    };
    EXPECT_EQ (digest (effects::InsertBitCrusher::stepResidualTable()), "7c3b24093a12be18");
    EXPECT_EQ (digest (effects::InsertBitCrusher::interpolationTable()), "32bb04a51b2e15e9");
}
