#include "zr/engines/sweep/sweep_processor.h"

#include <algorithm>

#include "dsp/arithmetic.h"
#include "dsp/elementary.h"
#include "platform/assert/always_assert.h"
#include "zr/core/settings/zr_models.h"

namespace zr {

namespace {

constexpr const char* kSweepProcessorSource = "sweep_processor";
// ln(10) / 10 and its inverse: dB to the exponent of power and back.
constexpr float kDbToLn = 0.23025851f;
constexpr float kLnToDb = 4.3429446f;
// Neighbours on each side whose second-pass values a first-pass bin is
// compared with.
constexpr int kNeighbours = 2;

// The comparison itself, on values of one kind (power or millivolts).
void RejectSpurs(float* maxA, float* minA, const float* maxB, const float* minB, int start, int count) {
  for (int k = start; k < count; ++k) {
    double sum = 0.0;
    for (int j = std::max(k - kNeighbours, 0); j <= std::min(k + kNeighbours, count - 1); ++j) sum += maxB[j];
    if (sum < maxA[k]) {
      maxA[k] = maxB[k];
      minA[k] = minB[k];
    }
  }
}

void CheckRange(const DSP::Vector<float>& v, int start, int count) {
  ALWAYS_ASSERT(kSweepProcessorSource, start >= 0 && start <= count && count <= v.capacity);
}

}  // namespace

instrument::SweepStepConfig SweepStepConfigFor(const ZrSweepSettings& settings, const SweepSetup& setup) {
  instrument::SweepStepConfig config;
  config.window = ConvertNativeWindowType(settings.window);
  config.videoUnits = static_cast<instrument::SweepVideoUnits>(settings.videoUnits);
  config.detector = settings.detector == zrDetectorMinMax ? instrument::SweepDetector::kMinMax : instrument::SweepDetector::kAverage;
  config.scale = settings.scale == zrScaleLin ? instrument::SweepOutputScale::kMillivolts : instrument::SweepOutputScale::kDbm;
  config.fftSize = setup.fftSize;
  config.zeroPad = setup.zeroPad;
  config.averages = setup.averages;
  config.vbwWeight = setup.vbwWeight;
  return config;
}

void spurRejectLog(DSP::Vector<float>& maxA, DSP::Vector<float>& minA, DSP::Vector<float>& maxB,
                   DSP::Vector<float>& minB, int start, int count) {
  for (const DSP::Vector<float>* v : {&maxA, &minA, &maxB, &minB}) CheckRange(*v, start, count);
  // The first bins' neighbourhoods reach below start: those neighbours must
  // be in power too, or a sum of dB and power values replaces them all.
  const int from = std::max(start - kNeighbours, 0);
  const int n = count - from;
  for (float* max : {maxA.mem, maxB.mem}) {
    DSP::MulC_32f_I(kDbToLn, max + from, n);
    DSP::Exp_32f_I(max + from, n);
  }
  RejectSpurs(maxA.mem, minA.mem, maxB.mem, minB.mem, start, count);
  for (float* max : {maxA.mem, maxB.mem}) {
    DSP::Ln_32f(max + from, max + from, n);
    DSP::MulC_32f_I(kLnToDb, max + from, n);
  }
}

void spurRejectLinear(DSP::Vector<float>& maxA, DSP::Vector<float>& minA, DSP::Vector<float>& maxB,
                      DSP::Vector<float>& minB, int start, int count) {
  for (const DSP::Vector<float>* v : {&maxA, &minA, &maxB, &minB}) CheckRange(*v, start, count);
  RejectSpurs(maxA.mem, minA.mem, maxB.mem, minB.mem, start, count);
}

}  // namespace zr
