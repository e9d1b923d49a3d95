#pragma once

// Level conversions of traces and I/Q blocks (decibels, dBm, power).

#include "dsp/types.h"

namespace DSP {

// In place: buf = 10^(buf / 20), decibels to amplitude ratio, computed as
// exp(buf × 0.115129255) in float.
void DBCalToLin_32f(float* buf, int len);

// In place: dBm to millivolts RMS in 50 ohms, exp((buf + 46.9897) × 0.115129255)
// in float.
void DBMtoMV(float* buf, int len);

// 10 × log10 of the SUM (not the mean) of re² + im² over len samples, each term
// in float and the sum in double: the block's energy in dB relative to full
// scale². An empty or null block gives −inf.
double GetIQAveragePower(const Cplx32f* src, int len);

}  // namespace DSP
