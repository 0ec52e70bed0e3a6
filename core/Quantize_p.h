/*
 * Squared differences summed over three channels, as int for RGB bytes and as float for L, a, b,
 * with no square root taken.
 */
#pragma once

#include "core/Quantize.h"

// What the files of the Quantize unit share.

inline int RgbDistance(TRgb x, TRgb y)
{
    const int r = x.Red - y.Red;
    const int g = x.Green - y.Green;
    const int b = x.Blue - y.Blue;
    // Black to white gives 3 × 255² = 195075.
    return r * r + g * g + b * b;
}

inline float PerceptualDistance(const TPerceptual &x, const TPerceptual &y)
{
    const float l = x.L - y.L;
    const float a = x.a - y.a;
    const float b = x.b - y.b;
    return l * l + a * a + b * b;
}
