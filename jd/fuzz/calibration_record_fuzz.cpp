// A calibration record as a file holds it (the 76-byte image, byte for byte,
// zero-filled when the input is shorter), followed by the four monitor
// readings to convert with it: any record, meaningful or not, must be safe
// to use for the voltage settings and the diagnostics.

#include "jd/fuzz/calibration_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t image[sizeof(JD20CalData) + sizeof(jd::MonitorReadings)] = {};
  if (size > 0) {
    std::memcpy(image, data, std::min(size, sizeof image));
  }
  JD20CalData record;
  jd::MonitorReadings readings;
  std::memcpy(&record, image, sizeof record);
  std::memcpy(readings.data(), image + sizeof record, sizeof readings);
  jd_fuzz::CheckCalibrationUse(record, readings);
  return 0;
}
