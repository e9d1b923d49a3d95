#include "sim/yq/modulating_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "sim/yq/instrument.h"

namespace sim::yq {
namespace {

constexpr double kModulatorClockHz = 122.88e6;
constexpr double kModulatorConverterRate = 61.44e6;

std::int16_t SaturatedModulatorSample(double v) {
  return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

}  // namespace

ModulatingSource::ModulatingSource(std::shared_ptr<SampleSource> carrier) : carrier_(std::move(carrier)) {}

void ModulatingSource::SetModulation(std::optional<Modulation> modulation) {
  std::lock_guard lock(mutex_);
  modulation_ = modulation;
}

void ModulatingSource::Fill(const SampleBlock& block, PacketValues iq) {
  carrier_->Fill(block, iq);
  std::lock_guard lock(mutex_);
  if (!modulation_) return;
  const Modulation m = *modulation_;
  const double ticksPerSample = kModulatorClockHz * block.hwDecimation / kModulatorConverterRate;
  const std::uint64_t first = block.firstTick + PipelineTicks(block.hwDecimation);
  // Cycles of the modulating tone at the packet's first sample, reduced while
  // the tick count is still exact, then advanced per sample.
  const double cycles = std::fmod(m.rateHz * (static_cast<double>(first) / kModulatorClockHz), 1.0);
  const double step = m.rateHz * ticksPerSample / kModulatorClockHz;
  // Modulated in a local copy of the carrier's packet, which goes back at
  // once: a thread sanitizer checks the two copies, where it would check
  // every load and store in the caller's buffer.
  std::array<std::int16_t, 2 * kSamplesPerPacket> values;
  std::copy(iq.begin(), iq.end(), values.begin());
  std::int16_t* v = values.data();
  for (std::size_t k = 0; k < kSamplesPerPacket; ++k) {
    const double angle = 2.0 * std::numbers::pi * (cycles + step * static_cast<double>(k));
    std::complex<double> x(v[2 * k], v[2 * k + 1]);
    if (m.kind == Modulation::Kind::kAM) {
      x *= 1.0 + m.amount * std::cos(angle);
    } else {
      x *= std::polar(1.0, m.amount / m.rateHz * std::sin(angle));
    }
    v[2 * k] = SaturatedModulatorSample(x.real());
    v[2 * k + 1] = SaturatedModulatorSample(x.imag());
  }
  std::copy(values.begin(), values.end(), iq.begin());
}

}  // namespace sim::yq
