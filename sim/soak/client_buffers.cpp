/*
 * Sizes the buffers a soak driver fetches into, checks fetched data for the simulated tone, and
 * draws random measurement settings around that tone.
 */
#include "sim/soak/client_buffers.h"

#include <span>

#include "sim/soak/tone_check.h"

namespace soak {
namespace {

constexpr double kCycleTolerance = 0.01;

}  // namespace

void TraceBuffers::Prepare(int points, double startHz, double binHz) {
  // A negative count gives empty traces instead of a huge unsigned size.
  const auto n = static_cast<std::size_t>(points > 0 ? points : 0);
  start_ = startHz;
  bin_ = binHz;
  min_.assign(n, 0.0f);
  max_.assign(n, 0.0f);
}

bool TraceBuffers::ShowsTone(double toneHz, double toleranceHz, bool linear) const {
  return ToneStandsOut(max_, start_, bin_, toneHz, toleranceHz, linear);
}

void IQBuffer::Prepare(int samples, bool sixteenBit) {
  sixteenBit_ = sixteenBit;
  samples_ = samples;
  // Only the configured type gets room, two values a sample: 1000 samples need 2000. The other
  // vector is emptied.
  floats_.assign(sixteenBit ? 0 : 2 * static_cast<std::size_t>(samples), 0.0f);
  shorts_.assign(sixteenBit ? 2 * static_cast<std::size_t>(samples) : 0, 0);
}

bool IQBuffer::ShowsTone(double cyclesPerSample) const {
  const double seen = sixteenBit_ ? CyclesPerSample(std::span<const std::int16_t>(shorts_))
                                  : CyclesPerSample(std::span<const float>(floats_));
  return CycleDistance(seen, cyclesPerSample) < kCycleTolerance;
}

Span SpanAround(double toneHz, double minSpan, double maxSpan, Random& random) {
  Span s;
  s.span = random.LogUniform(minSpan, maxSpan);
  // At a 10 MHz span the centre moves by up to 3.5 MHz, leaving the tone at least 1.5 MHz inside
  // either edge.
  s.center = toneHz + random.Uniform(-0.35, 0.35) * s.span;
  return s;
}

double ToneOffset(double rate, Random& random) {
  return random.Uniform(0.04, 0.2) * (random.Chance(0.5) ? 1.0 : -1.0) * rate;
}

}  // namespace soak
