#pragma once

#include <algorithm>

// Sums of whole input blocks in a fixed order, up to four inputs per pass over the result:
// the same values as one add per input, with less traffic through the result.
namespace mix_sums
{
// Where a sum starts: the result's own samples, +0, or the first input itself (a copy).
enum class Start { result, zero, firstInput };

template <int M, Start S>
void addPass (double* out, const double* const* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double x = S == Start::result ? out[i] : (S == Start::zero ? 0.0 : in[0][i]);
        for (int k = S == Start::firstInput ? 1 : 0; k < M; ++k)
            x += in[k][i];
        out[i] = x;
    }
}

template <Start S>
void addPass (double* out, const double* const* in, int m, int n) noexcept
{
    switch (m)
    {
        case 1: addPass<1, S> (out, in, n); break;
        case 2: addPass<2, S> (out, in, n); break;
        case 3: addPass<3, S> (out, in, n); break;
        default: addPass<4, S> (out, in, n); break;
    }
}

// out = ((start + in[0]) + in[1]) + ... over n samples (count > 0); from the first input,
// out = (in[0] + in[1]) + ...
inline void sum (Start start, double* out, const double* const* in, int count, int n) noexcept
{
    const int first = std::min (4, count);
    switch (start)
    {
        case Start::result: addPass<Start::result> (out, in, first, n); break;
        case Start::zero: addPass<Start::zero> (out, in, first, n); break;
        case Start::firstInput: addPass<Start::firstInput> (out, in, first, n); break;
    }
    for (int k = first; k < count; k += 4)
        addPass<Start::result> (out, in + k, std::min (4, count - k), n);
}
} // namespace mix_sums
