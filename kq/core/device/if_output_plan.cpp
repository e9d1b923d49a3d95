#include "kq/core/device/if_output_plan.h"

#include <algorithm>
#include <cmath>

namespace kq {
namespace {

constexpr double kIFInputMin = 125e6;
constexpr double kIFInputMax = 13e9;
// Below this input the output cannot be inverted.
constexpr double kIFInversionMinInput = 201e6;
constexpr double kIFOutputMinType3 = 34e6;
constexpr double kIFOutputMaxType3 = 38e6;
constexpr double kIFOutputMinType4 = 61e6;
constexpr double kIFOutputMaxType4 = 65e6;
constexpr int kIFAttenMax = 30;
constexpr int kIFGainMax = 60;

// Clamps value into [low, high]; sets *clamped when it moved.
template <typename T>
T ClampNoting(T value, T low, T high, bool* clamped) {
  const T result = std::clamp(value, low, high);
  if (result != value) *clamped = true;
  return result;
}

}  // namespace

IFOutputPlan PlanIFOutput(int deviceType, double inputFreq, double outputFreq, int inputAtten, int outputGain) {
  bool clamped = false;
  // A negative output frequency asks for an inverted spectrum.
  int sign = outputFreq < 0.0 ? -1 : 1;
  double output = std::fabs(outputFreq);
  const double input = ClampNoting(inputFreq, kIFInputMin, kIFInputMax, &clamped);
  if (input < kIFInversionMinInput && sign < 0) {
    sign = 1;
    clamped = true;
  }
  if (deviceType == 3) {
    output = ClampNoting(output, kIFOutputMinType3, kIFOutputMaxType3, &clamped);
  } else {
    output = ClampNoting(output, kIFOutputMinType4, kIFOutputMaxType4, &clamped);
  }
  const int atten = ClampNoting(inputAtten, 0, kIFAttenMax, &clamped);
  const int gain = ClampNoting(outputGain, 0, kIFGainMax, &clamped);
  return IFOutputPlan{input, sign * output, atten, gain, clamped};
}

}  // namespace kq
