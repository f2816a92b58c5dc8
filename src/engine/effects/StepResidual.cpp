/*
 * Builds a table of a smoothed unit step minus the ideal one. buildStepResidual windows a sinc,
 * passes it twice through the forward and inverse fft to make it minimum phase, sums it into a
 * step and lays that out between a run of -1 and a run of 0.
 */
#include "engine/effects/StepResidual.h"

#include "engine/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace effects
{
namespace
{
using Complex = std::complex<double>;

// Works in place with radix 2, so the length must be a power of two; buildStepResidual doubles N
// from 1 to ensure it.
void fft (std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j follows i with its bits reversed, adding one from the top bit down: for n = 8 it runs
        // 4, 2, 6 while i runs 1, 2, 3.
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // The twiddles of a stage are the same for each of its blocks: computed once per stage.
    std::vector<Complex> twiddles (n / 2);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = 2.0 * pi / (double) len * (inverse ? 1.0 : -1.0);
        for (size_t k = 0; k < len / 2; ++k)
            twiddles[k] = std::polar (1.0, angle * (double) k);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex w = twiddles[k];
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

std::vector<double> buildStepResidual (int size, const StepResidualDesign& d)
{
    const int n = (int) (2.0 * d.zeroCrossings * d.oversampling) + 1;
    std::vector<double> h ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double r = (double) i / (n - 1);
        const double x = (-d.zeroCrossings + 2.0 * d.zeroCrossings * r) * d.cutoff;
        const double s = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double t = 2.0 * r - 1.0;
        h[(size_t) i] = s * besselI0 (d.kaiserBeta * std::sqrt (std::max (0.0, 1.0 - t * t))) / besselI0 (d.kaiserBeta);
    }

    // Minimum phase through the real cepstrum, on a grid long enough to avoid aliasing.
    size_t N = 1;
    // The defaults give n = 5121, so N becomes 65536.
    while (N < (size_t) n * 8)
        N <<= 1;
    std::vector<Complex> X (N, 0.0);
    for (int i = 0; i < n; ++i)
        X[(size_t) i] = h[(size_t) i];
    fft (X, false);
    for (auto& v : X)
        v = std::log (std::max (std::abs (v), 1e-300));
    fft (X, true);
    std::vector<Complex> c (N, 0.0);
    c[0] = X[0].real();
    // Folds the negative-time half onto the positive one; entries 0 and N / 2 have no partner and
    // count once.
    for (size_t i = 1; i < N / 2; ++i)
        c[i] = 2.0 * X[i].real();
    c[N / 2] = X[N / 2].real();
    fft (c, false);
    for (auto& v : c)
        v = std::exp (v);
    fft (c, true);

    std::vector<double> step ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        step[(size_t) i] = sum += c[(size_t) i].real();
    // Dividing by the last sum ends the step at exactly 1, so the residual runs into the zeros
    // without a jump.
    const double final = step.back();

    std::vector<double> r ((size_t) size, 0.0);
    for (int i = 0; i < size - d.zeroTail; ++i)
    {
        // With the defaults, points 0 to 286 are -1, the step starts at 287 and points from 5408
        // on are 0.
        const int j = i - d.leadIn;
        r[(size_t) i] = j < 0 ? -1.0 : (j < n ? step[(size_t) j] / final - 1.0 : 0.0);
    }
    return r;
}
} // namespace effects
