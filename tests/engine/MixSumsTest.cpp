#include "engine/MixSums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The grouped sums give the bits of one add per input in order, signed zeros included,
// for every start and for input counts on both sides of a pass's four.
TEST (MixSums, GroupedSumsMatchOneAddPerInputInOrder)
{
    constexpr int n = 7;
    // Inputs whose order matters in floating point, with -0 where it decides the sign.
    auto inputValue = [] (int k, int i) { return i == 0 ? -0.0 : (k % 2 == 0 ? 1e16 : -1e16) + (double) (k * 3 + i) * 0.7; };
    const double resultStart[n] { -0.0, 1.0, -2.5, 1e-300, 3.0, -0.0, 7.0 };

    for (auto start : { mix_sums::Start::result, mix_sums::Start::zero, mix_sums::Start::firstInput })
        for (int count : { 1, 3, 4, 5, 8, 9 })
        {
            std::vector<std::vector<double>> inputs ((size_t) count, std::vector<double> (n));
            std::vector<const double*> pointers;
            for (int k = 0; k < count; ++k)
            {
                for (int i = 0; i < n; ++i)
                    inputs[(size_t) k][(size_t) i] = inputValue (k, i);
                pointers.push_back (inputs[(size_t) k].data());
            }
            double out[n], expected[n];
            std::memcpy (out, resultStart, sizeof out);
            for (int i = 0; i < n; ++i)
            {
                double x = start == mix_sums::Start::result ? resultStart[i] : (start == mix_sums::Start::zero ? 0.0 : inputs[0][(size_t) i]);
                for (int k = start == mix_sums::Start::firstInput ? 1 : 0; k < count; ++k)
                    x += inputs[(size_t) k][(size_t) i];
                expected[i] = x;
            }
            mix_sums::sum (start, out, pointers.data(), count, n);
            EXPECT_EQ (std::memcmp (out, expected, sizeof out), 0) << "start " << (int) start << ", inputs " << count;
        }
}
