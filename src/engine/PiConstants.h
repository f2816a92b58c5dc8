#pragma once

// The engine's circle constants: the shortest decimals that name the double values, so every
// file computes with the same bits.
inline constexpr double pi = 3.141592653589793;
inline constexpr double twoPi = 6.283185307179586;
