/*
 * Exchanges vendor control transfers with a unit through a handle the caller has opened.
 * WaitForBoot repeats the status read in ReportsBusy until the unit is ready or the limit passes;
 * SetFanSetPoint is independent of it and sends one fixed-point value.
 */
#include "yq/core/transport/usb_requests.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "instrument/base/system_time.h"

namespace yq {
namespace {

constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kStatusRequest = 0xC2;
constexpr uint8_t kFanRequest = 0xC3;
constexpr unsigned kRequestTimeoutMs = 1000;

constexpr int kStatusBytes = 4;
constexpr uint8_t kBusy = 1;  // byte 1 of the status while the program starts
constexpr int kPollIntervalMs = 100;
constexpr uint64_t kBootLimitMs = 10000;

constexpr float kMinFanCelsius = 0.0f;
constexpr float kMaxFanCelsius = 60.0f;
constexpr float kFanStepsPerDegree = 16.0f;  // 4 fractional bits

bool ReportsBusy(libusb_device_handle* handle) {
  uint8_t reply[kStatusBytes] = {};
  const int got = libusb_control_transfer(handle, kVendorIn, kStatusRequest, 0, 0, reply, kStatusBytes,
                                          kRequestTimeoutMs);
  // The length test comes first, so byte 1 counts only when all four bytes arrived; a short reply
  // is busy too.
  return got != kStatusBytes || reply[1] == kBusy;
}

}  // namespace

bool WaitForBoot(libusb_device_handle* handle) {
  if (handle == nullptr) return false;
  const uint64_t start = instrument::GetSystemTicks();
  while (instrument::GetSystemTicks() - start <= kBootLimitMs) {
    const bool busy = ReportsBusy(handle);
    // The pause precedes the return, so even a ready unit gets 100 ms before the caller goes on.
    instrument::SystemSleep(kPollIntervalMs);
    if (!busy) return true;
  }
  return false;
}

bool SetFanSetPoint(libusb_device_handle* handle, float degreesC) {
  if (handle == nullptr || std::isnan(degreesC)) return false;
  // NaN must be refused earlier, since clamp would let it through to the integer cast. 25.3 gives
  // 404.8, cut to 404 (0x0194), sent as 0x94, 0x01; the largest value, 960, fits int16.
  const auto steps =
      static_cast<int16_t>(std::clamp(degreesC, kMinFanCelsius, kMaxFanCelsius) * kFanStepsPerDegree);
  uint8_t value[2] = {static_cast<uint8_t>(steps), static_cast<uint8_t>(static_cast<uint16_t>(steps) >> 8)};
  libusb_control_transfer(handle, kVendorOut, kFanRequest, 0, 0, value, sizeof value, kRequestTimeoutMs);
  return true;
}

}  // namespace yq
