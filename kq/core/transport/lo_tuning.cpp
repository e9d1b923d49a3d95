// Sending synthesizer settings: the register words of one setting on the
// high-band or low-band path, the quick tuning without the modulus search,
// and the KQ30 first-LO path.

#include <algorithm>
#include <cmath>

#include "kq/core/transport/adf_tuner.h"
#include "kq/core/transport/device_interface.h"

namespace kq {
namespace {

// Synthesizer register words; the three low bits select the register.
constexpr std::uint32_t kR1Base = 0x08008001u;  // + MOD x 2^3
constexpr std::uint32_t kR2LowNoise = 0x00004C42u;
constexpr std::uint32_t kR4Base = 0x008641BCu;  // + output-divider exponent x 2^20
constexpr std::uint8_t kHighBandPath = 4;
constexpr double kLoLowestVcoHz = 2.2e9;
constexpr double kHighBandFromHz = 149.9e6;
// The modulus of quick tuning, sent once at open so that a quick setting
// needs no R1 of its own to be right.
constexpr int kQuickModulus = 100;

std::uint32_t R0(int integer, int fraction) {
  return static_cast<std::uint32_t>(integer) << 15 | static_cast<std::uint32_t>(fraction) << 3;
}
std::uint32_t R1(int modulus) { return kR1Base + (static_cast<std::uint32_t>(modulus) << 3); }
std::uint32_t R4(int dividerExp) { return kR4Base + (static_cast<std::uint32_t>(dividerExp) << 20); }

void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

void DeviceInterface::SendRegisterWord(std::uint32_t word) {
  commandBuffer_[0] = 'L';
  StoreBE32(commandBuffer_ + 1, word);
  SendSLIP(5);
}

void DeviceInterface::SetModulus100() { SendRegisterWord(R1(kQuickModulus)); }
void DeviceInterface::LowNoiseMode() { SendRegisterWord(kR2LowNoise); }

void DeviceInterface::SetLOHB(int INT, int FRAC, int MOD, int d) {
  SendRegisterWord(R4(d));
  SendShort('D', kHighBandPath);
  SendRegisterWord(R1(MOD));
  SendRegisterWord(R0(INT, FRAC));
}

void DeviceInterface::SetLOLB(int INT, int FRAC, int MOD, int n) {
  // The low-band path divides by 8 itself; of the remaining doublings the
  // external divider takes up to 3 and the synthesizer the rest (at least 1).
  const int external = std::min(3, std::max(0, n - 4));
  const int synthesizer = std::max(1, n - 3 - external);
  SendRegisterWord(R4(synthesizer));
  SendShort('D', static_cast<std::uint8_t>(external));
  SendRegisterWord(R1(MOD));
  SendRegisterWord(R0(INT, FRAC));
}

void DeviceInterface::TuneLO(bool primary, bool lowBand) {
  const ADF_Vals& vals = primary ? adfTuner_->Primary() : adfTuner_->Secondary();
  if (IsKQ30()) SelectKQ30LO(vals.firstLOPath);
  if (lowBand) {
    SetLOLB(vals.INT, vals.FRAC, vals.MOD, vals.dividerExp);
  } else {
    SetLOHB(vals.INT, vals.FRAC, vals.MOD, vals.dividerExp);
  }
}

void DeviceInterface::QuickSetLO(double freq, int force) {
  double f = freq;
  int d = 0;
  // Nothing at or below 0 Hz can be doubled into the VCO's range.
  while (f < kLoLowestVcoHz && f > 0.0) {
    f *= 2.0;
    ++d;
  }
  const int integer = static_cast<int>(std::floor(f / 1e7));
  const int fraction = static_cast<int>(std::floor((f - integer * 1e7) / 1e5));
  if (freq > kHighBandFromHz || force == 1) {
    SetLOHB(integer, fraction, kQuickModulus, d);
  } else {
    SetLOLB(integer, fraction, kQuickModulus, d);
  }
}

void DeviceInterface::SetLOStateUnknown() {
  kq30LOPath_ = -1;
  if (deviceType_ == 4) SetKQ30HopOffset(0);
}

}  // namespace kq
