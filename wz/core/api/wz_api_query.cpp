// Queries, power, self-calibration and ports.

#include <cmath>

#include "wz/core/api/wz_api_frame.h"
#include "wz/core/transport/usb_discovery.h"
#include "wz/core/model/sampling.h"

using wz::WithDevice;

namespace {

// This is 2^19, so a right shift by the decimation exponent divides it without a remainder up to
// an exponent of 19.
constexpr int32_t kSamplesPerBlockUndecimated = 524288;
constexpr int32_t kRealTimeFrameHeight = 256;
// This is an exclusive limit: a frame of exactly 1024 columns is still halved, to 512.
constexpr uint32_t kRealTimeMaxWidth = 1024;

// The two stages keep separate bandwidth fields, and the iqSecondStage flag alone decides which of
// them is reported. Both I/Q queries use this helper, so they agree on the value.
double IQBandwidth(const wz::Settings& s) {
  return s.iqSecondStage ? s.iqSecondStageBandwidth : s.iqFirstStageBandwidth;
}

}  // namespace

extern "C" {

wzStatus wzGetSerialNumber(int32_t device, int32_t* serial) {
  return WithDevice(device, [&](wz::Device& d) {
    if (serial == nullptr) return wzNullPtrErr;
    // The null check comes first, so a null pointer gives wzNullPtrErr even on a device that is
    // not valid. On either error the output is left untouched.
    if (!d.Valid()) return wzInvalidDeviceErr;
    *serial = d.SerialNumber();
    return wzNoError;
  });
}

wzStatus wzGetFirmwareVersion(int32_t device, int32_t* version) {
  return WithDevice(device, [&](wz::Device& d) {
    if (version == nullptr) return wzNullPtrErr;
    if (!d.Valid()) return wzInvalidDeviceErr;
    *version = d.FirmwareVersion();
    return wzNoError;
  });
}

wzStatus wzGetDeviceType(int32_t device, int32_t* type) {
  // Unlike the serial number and the firmware version, the type is given without asking Valid(),
  // so it can be read when those two return wzInvalidDeviceErr.
  return WithDevice(device, [&](wz::Device& d) {
    if (type == nullptr) return wzNullPtrErr;
    *type = d.GetDeviceType();
    return wzNoError;
  });
}

wzStatus wzGetDeviceDiagnostics(int32_t device, float* temperature, float* slot1Value, float* slot3Value) {
  return WithDevice(device, [&](wz::Device& d) {
    // The readings are taken once into a local, so the three outputs belong to the same set. Each
    // pointer may be null, and that reading is then left out.
    const wz::Diagnostics diagnostics = d.Decoder().GetDiagnostics();
    if (temperature != nullptr) *temperature = diagnostics.temperature;
    if (slot1Value != nullptr) *slot1Value = diagnostics.b;
    if (slot3Value != nullptr) {
      // The WZ50C reports this reading halved.
      *slot3Value = d.GetDeviceType() == wz::kDeviceTypeWZ50C ? 2.0f * diagnostics.d : diagnostics.d;
    }
    return wzNoError;
  });
}

wzStatus wzQueryTraceInfo(int32_t device, uint32_t* traceLength, double* binSize, double* start) {
  return WithDevice(device, [&](wz::Device& d) {
    if (traceLength == nullptr || binSize == nullptr || start == nullptr) return wzNullPtrErr;
    const int32_t mode = d.Mode();
    // Only these three modes describe a sweep; in any other mode the call fails before an output
    // is written.
    if (mode != wz::kModeSweepAcq && mode != wz::kModeRealTime && mode != wz::kModeTgSweep) {
      return wzDeviceNotConfiguredErr;
    }
    const wz::SweepInfo& sweep = d.GetSweepInfo();
    *traceLength = static_cast<uint32_t>(sweep.sweepLength);
    *binSize = sweep.binSize;
    *start = sweep.startFrequency;
    return wzNoError;
  });
}

wzStatus wzQueryRealTimeInfo(int32_t device, int32_t* frameWidth, int32_t* frameHeight) {
  return WithDevice(device, [&](wz::Device& d) {
    if (frameWidth == nullptr || frameHeight == nullptr) return wzNullPtrErr;
    if (d.Mode() != wz::kModeRealTime) return wzDeviceNotConfiguredErr;
    // The width is the sweep length halved, rounding up, until it is below 1024: 4097 gives 2049,
    // 1025 and then 513. The frame can therefore be narrower than the trace that wzQueryTraceInfo
    // reports for the same sweep.
    uint32_t width = static_cast<uint32_t>(d.GetSweepInfo().sweepLength);
    while (width >= kRealTimeMaxWidth) width = (width + 1) / 2;
    *frameWidth = static_cast<int32_t>(width);
    *frameHeight = kRealTimeFrameHeight;
    return wzNoError;
  });
}

wzStatus wzQueryRealTimePoi(int32_t device, double* poi) {
  return WithDevice(device, [&](wz::Device& d) {
    if (poi == nullptr) return wzNullPtrErr;
    return d.GetRealTimePoi(*poi);
  });
}

wzStatus wzQueryIQParameters(int32_t device, double* sampleRate, double* bandwidth) {
  return WithDevice(device, [&](wz::Device& d) {
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    const wz::Settings& s = d.SettingsCopy();
    // Each step of the exponent halves the rate, so an exponent of 3 gives an eighth of
    // kComplexSampleRate. Either output may be null.
    if (sampleRate != nullptr) *sampleRate = wz::kComplexSampleRate / std::ldexp(1.0, s.iqDecimationExponent);
    if (bandwidth != nullptr) *bandwidth = IQBandwidth(s);
    return wzNoError;
  });
}

wzStatus wzQueryStreamInfo(int32_t device, int32_t* samplesPerBlock, double* bandwidth, int32_t* sampleRate) {
  return WithDevice(device, [&](wz::Device& d) {
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    const wz::Settings& s = d.SettingsCopy();
    // The block shrinks by the same power of two as the rate: an exponent of 3 gives 65536
    // samples, so a block covers the same stretch of time at each decimation that divides evenly.
    if (samplesPerBlock != nullptr) *samplesPerBlock = kSamplesPerBlockUndecimated >> s.iqDecimationExponent;
    if (bandwidth != nullptr) *bandwidth = IQBandwidth(s);
    if (sampleRate != nullptr) {
      *sampleRate = static_cast<int32_t>(wz::kComplexSampleRate / std::ldexp(1.0, s.iqDecimationExponent));
    }
    return wzNoError;
  });
}

wzStatus wzGetIQCorrection(int32_t device, float* correction) {
  return WithDevice(device, [&](wz::Device& d) {
    if (correction == nullptr) return wzNullPtrErr;
    if (d.Mode() != wz::kModeIQ) return wzDeviceNotConfiguredErr;
    // The level in dB becomes an amplitude factor, 10^((reference + 10) / 20): a reference of -10
    // gives 1, and 10 gives 10.
    const double reference = d.SettingsCopy().referenceLevel;
    *correction = static_cast<float>(std::sqrt(std::pow(10.0, (reference + 10.0) / 10.0)));
    return wzNoError;
  });
}

wzStatus wzGetPowerState(int32_t device, int32_t* state) {
  return WithDevice(device, [&](wz::Device& d) {
    if (state == nullptr) return wzNullPtrErr;
    // Other models have no state to ask for, so the caller gets a fixed kPowerOn along with the
    // error.
    if (!d.IsWZ50D()) {
      *state = wz::kPowerOn;
      return wzNotSupportedErr;
    }
    return d.GetPowerState(*state);
  });
}

wzStatus wzSetPowerState(int32_t device, int32_t state) {
  return WithDevice(device, [&](wz::Device& d) {
    if (!d.IsWZ50D()) return wzNotSupportedErr;
    return d.SetPowerState(state);
  });
}

wzStatus wzSelfCal(int32_t device) {
  return WithDevice(device, [](wz::Device& d) {
    d.SelfCalIF();
    return wzNoError;
  });
}

wzStatus wzConfigureIO(int32_t device, uint32_t port1, uint32_t port2) {
  return WithDevice(device, [&](wz::Device& d) {
    // The idle test must stay ahead of the port change, which would otherwise reach a unit in use.
    if (!d.IsIdle()) return wzDeviceNotIdleErr;
    d.ConfigurePortIO(port1, port2, false);
    return wzNoError;
  });
}

wzStatus wzSyncCPUtoGPS(int32_t, int32_t) { return wzNotSupportedErr; }

const char* wzGetProductID(void) { return "7719-2304"; }

}  // extern "C"
