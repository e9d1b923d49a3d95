// The self-test power readings of the corrections object.

#include <algorithm>
#include <cmath>
#include <vector>

#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"

namespace panel {

namespace {

constexpr double kFullScaleOffset = 132.4532;  // dB from the raw power sum to dBm
constexpr int kSelfTestSamples = 16384;

}  // namespace

double CVTCorrections::GetUSBKQPower(void* usb) const {
  auto* link = static_cast<CUSBInterface*>(usb);
  std::vector<int> I(kSelfTestSamples), Q(kSelfTestSamples);
  link->GetSomeData(I.data(), Q.data(), kSelfTestSamples);
  double sum = 0.0;
  for (int i = 0; i < kSelfTestSamples; ++i) {
    // Just the low 16 bits count, read as signed; squaring in double keeps the sum of 32768
    // squares from overflowing.
    const auto si = static_cast<int16_t>(I[i]);
    const auto sq = static_cast<int16_t>(Q[i]);
    sum += static_cast<double>(si) * si + static_cast<double>(sq) * sq;
  }
  return 10.0 * std::log10(sum) - kFullScaleOffset;
}

// Sets gain, IF, decimation, band and attenuator itself and leaves them that way on return.
double CVTCorrections::GetBBPower(void* usb) const {
  auto* link = static_cast<CUSBInterface*>(usb);
  link->SetMidSensitivity();
  link->SelectIFFreq(0);
  link->SetDecimation(1);
  link->SetBand(1);
  link->SetAtten(10.0);
  const unsigned char command[5] = {'B', 0x92, 0x00, 0x9B, 0x00};  // 146 .. 155 MHz
  std::copy(command, command + 5, link->commandBuffer);
  link->SendSLIP(5);
  unsigned char reply[6] = {};
  link->GetSerialData(reply, 6);
  int largest = 0;
  // Each reading is two bytes, high byte first.
  for (int k = 0; k < 3; ++k) largest = std::max(largest, reply[2 * k] << 8 | reply[2 * k + 1]);
  // A largest count of 500 gives 67.14 - 85 + 10 = -7.86.
  return largest * 0.13427734375 - 85.0 + 10.0;
}

}  // namespace panel
