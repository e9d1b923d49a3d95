#pragma once

// The KQ30 broadband sweep's arithmetic, shared by every build of the engine
// whatever precision its trace is kept in: detector readings in, calibrated
// 3 MHz points and 1 MHz bins out. Points and bins are computed in double
// precision and stored as the build's Level type.
//
// A sweep is measured segment by segment (broadband_sweep_plan.h); a point needs
// its step and the step 2p further on, so a segment completes the points
// whose partner steps it brought in (BroadbandProgress).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kq/core/calibration/device_corr.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/broadband_sweep/broadband_sweep_plan.h"

namespace kq {

// Gain paths as the model's broadband calibration names them.
inline constexpr int kBroadbandHighGainPath = 41;
inline constexpr int kBroadbandLowGainPath = 11;
// The level of a point or bin not yet measured (dBm).
inline constexpr double kBroadbandUnmeasuredDb = -200.0;

// The attenuator index the KQ30 sweep chooses for a reference level (dBm):
// ceil(0.1 refLevel + 1.9), 0..3.
inline int BroadbandAutoAttenIndex(double refLevel) {
  return std::clamp(static_cast<int>(std::ceil(0.1 * refLevel + 1.9)), 0, 3);
}

// Where a sweep stands: readings stored, readings whose points are made (the
// partner of the next point not yet in), points produced.
struct BroadbandProgress {
  int stored = 0;
  int consumed = 0;
  int produced = 0;

  // Counts a segment of `steps` more readings; returns how many points it
  // completes from the old `produced` on (none while the partners are still
  // out) and counts them as produced.
  int Store(int steps, int imageSteps) {
    stored += steps;
    const int ready = stored - consumed - 2 * imageSteps;
    consumed += ready;
    const int completed = std::max(0, ready);
    produced += completed;
    return completed;
  }
};

// One 'B' segment of `readings` steps from LO step index `first` (MHz) into
// reply. A short reply must not leave an earlier segment's readings in
// place, so the buffer is cleared first; false when the reply came short.
inline bool ReadBroadbandSegment(DeviceInterface& usb, int first, int readings, std::uint8_t* reply) {
  std::memset(reply, 0, static_cast<std::size_t>(2 * readings));
  return usb.DoBBSweepSegment(first, first + 3 * readings, reply, false);
}

// Reading i of a reply: two bytes, most significant first.
inline std::uint16_t BroadbandReadingAt(const std::uint8_t* reply, int i) {
  return static_cast<std::uint16_t>(reply[2 * i] << 8 | reply[2 * i + 1]);
}

inline void AppendBroadbandReadings(const std::uint8_t* reply, int steps, std::uint16_t* readings) {
  for (int i = 0; i < steps; ++i) readings[i] = BroadbandReadingAt(reply, i);
}

// The low-gain path's weight for a high-gain reading h: high gain alone below
// 600 counts, blending 0.01 per count, low gain alone from 700 on.
inline double BroadbandLowGainWeight(int h) {
  constexpr int kBlendStart = 600;
  constexpr double kBlendPerCount = 0.01;
  return h < kBlendStart ? 0.0 : h < kBlendStart + 100 ? (h - kBlendStart) * kBlendPerCount : 1.0;
}

// Points first .. first + count - 1 (not beyond the plan's) from the readings
// of the whole sweep so far: per gain path the lower of the two readings 2p
// steps apart (the image sees only one of them), each turned into power by
// the model's calibration at the frequency between them, the two paths
// blended by the high-gain reading.
template <typename Level>
void ComputeBroadbandPoints(const BroadbandSweepPlan& plan, DeviceCorr& model, int atten, const std::uint16_t* high,
                            const std::uint16_t* low, int first, int count, Level* points) {
  const int partner = 2 * plan.imageSteps;
  for (int k = first; k < first + count && k < plan.points; ++k) {
    const int h = std::min(high[k], high[k + partner]);
    const int l = std::min(low[k], low[k + partner]);
    const double f = (plan.firstStep + 3 * plan.imageSteps + 3 * k) * 1e6;
    const double powerHigh = model.CalcBBAmp(f, atten, kBroadbandHighGainPath, h, false);
    const double powerLow = model.CalcBBAmp(f, atten, kBroadbandLowGainPath, l, false);
    const double wLow = BroadbandLowGainWeight(h);
    points[k] = static_cast<Level>(10.0 * std::log10(wLow * powerLow + (1.0 - wLow) * powerHigh));
  }
}

// The 1 MHz bins between the 3 MHz points. points holds one value more than
// a sweep produces: the last bin's upper neighbour, which enters with weight
// 0. The weight step is the firmware's figure rather than an exact third.
template <typename Level>
void InterpolateBroadbandTrace(const Level* points, int sweepLength, Level* trace) {
  constexpr double kThirdWeight = 0.333333333;
  for (int i = 0; i < sweepLength; ++i) {
    const double w = (i % 3) * kThirdWeight;
    trace[i] = static_cast<Level>((1.0 - w) * static_cast<double>(points[i / 3]) +
                                  w * static_cast<double>(points[i / 3 + 1]));
  }
}

// The KQ30 sweep's working arrays, owned by the engine.
template <typename Level>
struct BroadbandArrays {
  std::uint8_t* highReply;      // 2 bytes per step of the longest segment
  std::uint8_t* lowReply;
  std::uint16_t* highReadings;  // the plan's total steps
  std::uint16_t* lowReadings;
  Level* points;                // the plan's points + 1
  Level* trace;                 // the plan's sweep length
};

// One KQ30 segment: read with the high-gain and then the low-gain detector,
// the readings appended to the sweep's, the points it completes computed and
// the whole trace rebuilt under traceLock (so that a getter never copies
// half a trace). False when a reply came short (its missing readings are
// zero).
template <typename Level>
bool MeasureBroadbandSegment(DeviceInterface& usb, DeviceCorr& model, int atten, const BroadbandSweepPlan& plan,
                             int segment, BroadbandProgress* progress, const BroadbandArrays<Level>& a,
                             std::mutex& traceLock) {
  const int steps = plan.segmentSteps[segment];
  const int first = plan.segmentFirstStep[segment];
  usb.SetKQ30BBHiGain();
  bool complete = ReadBroadbandSegment(usb, first, steps, a.highReply);
  usb.SetKQ30BBLoGain();
  complete = ReadBroadbandSegment(usb, first, steps, a.lowReply) && complete;
  AppendBroadbandReadings(a.highReply, steps, a.highReadings + progress->stored);
  AppendBroadbandReadings(a.lowReply, steps, a.lowReadings + progress->stored);
  const int firstPoint = progress->produced;
  const int completed = progress->Store(steps, plan.imageSteps);
  ComputeBroadbandPoints(plan, model, atten, a.highReadings, a.lowReadings, firstPoint, completed, a.points);
  const std::lock_guard<std::mutex> lock(traceLock);
  InterpolateBroadbandTrace(a.points, plan.SweepLength(), a.trace);
  return complete;
}

}  // namespace kq
