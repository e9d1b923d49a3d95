#include "kq/core/calibration/if_flatness.h"

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

// Measured droop of the decimation filter, dB, one value per kHz of offset.
constexpr double kDecimatorDroop[126] = {
    0.0,   0.001, 0.0,   0.001,  0.006,  0.007,  0.011,  0.015,  0.021, 0.026, 0.03,  0.035, 0.047,
    0.052, 0.061, 0.071, 0.079,  0.089,  0.1,    0.11,   0.121,  0.133, 0.144, 0.156, 0.17,  0.184,
    0.196, 0.212, 0.226, 0.243,  0.256,  0.269,  0.287,  0.303,  0.32,  0.331, 0.352, 0.366, 0.387,
    0.402, 0.415, 0.434, 0.45,   0.466,  0.484,  0.501,  0.517,  0.534, 0.549, 0.566, 0.582, 0.598,
    0.611, 0.629, 0.643, 0.658,  0.67,   0.684,  0.698,  0.711,  0.724, 0.736, 0.75,  0.756, 0.768,
    0.779, 0.789, 0.796, 0.805,  0.812,  0.82,   0.828,  0.833,  0.837, 0.845, 0.844, 0.849, 0.85,
    0.85,  0.851, 0.852, 0.851,  0.848,  0.845,  0.842,  0.835,  0.831, 0.823, 0.816, 0.805, 0.799,
    0.787, 0.776, 0.763, 0.75,   0.733,  0.721,  0.704,  0.685,  0.664, 0.644, 0.624, 0.603, 0.58,
    0.554, 0.528, 0.501, 0.471,  0.445,  0.41,   0.38,   0.347,  0.314, 0.28,  0.241, 0.203, 0.166,
    0.123, 0.083, 0.038, -0.004, -0.049, -0.095, -0.144, -0.196, -0.247};

}  // namespace

double DecimatorFlatness(double offsetHz) {
  const double x = std::fabs(offsetHz) / 1000.0;
  // Past the table the last pair carries on: index 124 with x beyond 125.
  const int i = static_cast<int>(std::min(std::floor(x), 124.0));
  const double d = kDecimatorDroop[i] * ((i + 1) - x) + kDecimatorDroop[i + 1] * (x - i);
  return -d;
}

}  // namespace kq
