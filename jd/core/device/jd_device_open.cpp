#include "jd/core/device/jd_device.h"

#include "jd/core/calibration/calibration_plausibility.h"
#include "jd/core/transport/calibration_transfer.h"
#include "jd/core/transport/exchange_failure.h"
#include "jd/core/transport/port_names.h"

#include <cstdint>
#include <cstdio>

namespace jd {
namespace {

// Per thread: a failure of one thread's open is not the answer to another's.
thread_local PortOpenFailure tLastPortOpenFailure;

}  // namespace

JdStatus Device::Open(int comPort) {
  char path[sizeof R"(\\.\COM255)"];
  std::snprintf(path, sizeof path, R"(\\.\COM%d)", comPort);
  const HANDLE opened =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    tLastPortOpenFailure = {comPort, error, ComPortDeviceName(comPort)};
    return jdPortOpenErr;
  }

  std::int32_t marker = 0;
  if (const JdStatus status = ReadCalibrationMarker(opened, &marker); status != jdNoError) {
    // The port must not stay held by a handle nobody can reach, or no later
    // open of it could succeed.
    CloseHandle(opened);
    return status;
  }

  port = opened;
  calibrated = marker == 1;
  // A record read part-way holds presets (1.0 and 0.0) beyond the failed
  // field, and a damaged one values no unit has: codes computed from either
  // would drive the device under test to arbitrary voltages, and its
  // diagnostics would read NaN.
  if (calibrated && (ReadCalibrationRecord(port, &calibration) != jdNoError ||
                     !IsPlausibleCalibration(calibration))) {
    calibrated = false;
    calibration = JD20CalData{};
  }
  return jdNoError;
}

JdStatus Device::Close() {
  if (CloseHandle(port) == 0) {
    return CommFailure(port, ExchangeFailure::kCloseFailed);
  }
  port = nullptr;
  return jdNoError;
}

const PortOpenFailure& LastPortOpenFailure() { return tLastPortOpenFailure; }

}  // namespace jd
