#pragma once

#include <vector>

namespace effects
{
// Design of the bit crusher's step residual: a minimum-phase band-limited unit step (Kaiser-
// windowed sinc, made minimum phase through its real cepstrum, integrated) minus the ideal
// step, 128 points per sample, delayed so that nothing rings before the step.
struct StepResidualDesign
{
    int oversampling = 128;
    double zeroCrossings = 20.0;   // of the prototype sinc on each side
    double cutoff = 0.768;         // fraction of the Nyquist frequency
    double kaiserBeta = 11.2;
    int leadIn = 287;              // points of exact -1 before the step starts
    int zeroTail = 5;              // last points exactly 0
};

// size points; R[i] = band-limited step - 1.
std::vector<double> buildStepResidual (int size, const StepResidualDesign& design = {});
} // namespace effects
