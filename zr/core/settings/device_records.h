#pragma once

// Records that pass between the exported functions and a Device: identity,
// GPS fix, SFP readings, and the in/out records of the I/Q and real-time
// fetches.

#include <cstdint>

#include "zr/core/zr_api.h"

namespace zr {

struct DeviceInfo {
  ZrDeviceType deviceType = zrDeviceTypeZR80A;
  int32_t serialNumber = 0;
  // As the last aux block reported; 0 until the first one.
  int32_t firmwareMajor = 0;
  int32_t firmwareMinor = 0;
  int32_t firmwareRevision = 0;
};

struct GpsInfo {
  int64_t secSinceEpoch = 0;
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
  double altitude = 0.0;   // metres, as the receiver reports it
};

struct SFPDiagnostics {
  float temperature = 0.0f;  // degC
  float voltage = 0.0f;      // V
  float txPower = 0.0f;      // mW
  float rxPower = 0.0f;      // mW
};

// Filled by the I/Q engine for zrGetIQ.
struct IQPacket {
  void* data = nullptr;        // Cplx32f or Cplx16s, as the settings' data type says
  int32_t count = 0;           // samples wanted, at least 1
  double* triggers = nullptr;  // may be null only when triggerBufSize <= 0
  int32_t triggerBufSize = 0;
  int64_t timestamp = 0;       // out: ns since 1970 of the first delivered sample
  ZrBool purge = zrFalse;      // in: empty the engine's queue first
  ZrBool sampleLoss = zrFalse; // out: samples were dropped since the previous fetch
  int32_t samplesRemaining = 0;// out: samples still queued
};

// Filled by the real-time engines; a null pointer skips that output.
struct RealTimeFrame {
  float* density = nullptr;      // frame width x height, row-major
  float* persistence = nullptr;  // frame width x height, row-major
  float* minTrace = nullptr;     // sweep length
  float* maxTrace = nullptr;     // sweep length
  int32_t frameNumber = 0;       // out
  int64_t timestamp = 0;         // out: ns since 1970
};

}  // namespace zr
