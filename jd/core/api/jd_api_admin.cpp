// The exported jdAdmin functions (C++ linkage), each inside the frame
// (jd_api_frame.h): argument checks in the published order, then one call
// into the device code.

#include "jd/core/jd_api.h"

#include "jd/core/api/jd_api_frame.h"
#include "jd/core/calibration/calibration_file.h"
#include "jd/core/device/jd_device.h"
#include "jd/core/device/jd_device_diagnostics.h"
#include "jd/core/transport/calibration_transfer.h"
#include "jd/core/transport/jd_protocol.h"

// Passes the code on as given: no voltage range check and no need for a calibrated unit here,
// unlike jdSetVcc.
JdStatus jdAdminDirectSetVcc(int device, int code) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::SetVccCode(unit.port, code);
  });
}

// Unlike jdSetVtune, adds no settle wait and leaves unit.lastVtune alone, so the next jdSetVtune
// reckons its wait from the last voltage requested there.
JdStatus jdAdminDirectSetVtune(int device, int code) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::SetVtuneCode(unit.port, code);
  });
}

// The parameters run 1, 3, 4, 2, while readings is indexed by channel number less one: ch3 takes
// readings[2] and ch2 takes readings[1]. The outputs are written only after a successful read.
JdStatus jdAdminGetRawDiagnostics(int device, int* ch1, int* ch3, int* ch4, int* ch2) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (ch1 == nullptr || ch3 == nullptr || ch4 == nullptr || ch2 == nullptr) {
      return jdNullPtrErr;
    }
    jd::MonitorReadings readings{};
    if (const JdStatus status = jd::ReadMonitorChannels(unit.port, &readings); status != jdNoError) {
      return status;
    }
    *ch1 = readings[0];
    *ch3 = readings[2];
    *ch4 = readings[3];
    *ch2 = readings[1];
    return jdNoError;
  });
}

JdStatus jdAdminSetSerialAndFirmware(int device, unsigned serial, unsigned firmware) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::WriteIdentity(unit.port, serial, firmware);
  });
}

JdStatus jdAdminReadCorrections(int device, JD20CalData* record) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    // Checked after the device look-up, so a bad index together with a null record gives
    // jdInvalidDeviceErr.
    if (record == nullptr) {
      return jdNullPtrErr;
    }
    return jd::ReadCalibrationRecord(unit.port, record);
  });
}

// Only the port is handed on: unit.calibration, from which jdSetVcc works out its codes, is not
// changed here.
JdStatus jdAdminWriteCorrections(int device, JD20CalData record) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    return jd::WriteCalibrationRecord(unit.port, record);
  });
}

// Asks the device for its marker rather than using unit.calibrated. Only a marker of 1 counts as
// calibrated, so 0 or -1 gives false; a failed read leaves the output untouched.
JdStatus jdAdminHasCorrections(int device, bool* calibrated) {
  return jd::WithDevice(device, [&](jd::Device& unit) -> JdStatus {
    if (calibrated == nullptr) {
      return jdNullPtrErr;
    }
    std::int32_t marker = 0;
    const JdStatus status = jd::ReadCalibrationMarker(unit.port, &marker);
    if (status == jdNoError) {
      *calibrated = marker == 1;
    }
    return status;
  });
}

// Needs no open device, so it skips WithDevice and uses the boundary alone: an exception, such as
// a failed allocation, comes back as false.
bool jdAdminCalCorrectionLoadFromFile(const char* path, JD20CalData* record) {
  return jd::CatchAtBoundary<false>([&] { return jd::LoadCalibrationFile(path, record); });
}

bool jdAdminCalCorrectionSaveToFile(const char* path, JD20CalData* record) {
  return jd::CatchAtBoundary<false>([&] { return jd::SaveCalibrationFile(path, record); });
}
