#pragma once

// Level conversions of trace arrays.

namespace kq {

// In place: dBm to millivolts RMS across 50 ohms, 10^((x + 46.9897) / 20)
// (0 dBm is 223.6 mV). The float version computes in single precision.
void convertDbmToMv(float* x, int n);
void convertDbmToMv(double* x, int n);

}  // namespace kq
