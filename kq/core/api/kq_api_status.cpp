// Device information (identity, temperature, diagnostics) and the queries
// of the running mode.

#include "kq/core/api/kq_api_frame.h"
#include "kq/core/model/sampling.h"

using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

// Reports an open unit's identity, temperature and diagnostics, and describes the measurement it
// is running. Every export goes through WithOpenDevice and leaves the settings record alone, since
// the answers come from the device. Identity is read from Info() and works in any mode, whereas
// the two mode queries first check that the running mode has what they report.
kqStatus kqGetSerialNumber(int device, int* serial) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(serial)) return kqNullPtrErr;
    *serial = d.Info().serialNumber;
    return kqNoError;
  });
}

kqStatus kqGetFirmwareString(int device, char* text) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(text)) return kqNullPtrErr;
    // No length goes with the pointer, so the caller must supply a buffer big enough for the whole
    // text.
    d.GetFirmwareString(text);
    return kqNoError;
  });
}

kqStatus kqGetDeviceType(int device, kqDeviceType* type) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(type)) return kqNullPtrErr;
    *type = d.Info().deviceType;
    return kqNoError;
  });
}

kqStatus kqQueryTemperature(int device, float* temperature) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(temperature)) return kqNullPtrErr;
    // Unlike the identity exports, this returns the device's own status, so the call can fail
    // after the checks have passed.
    return d.GetTemperature(temperature);
  });
}

kqStatus kqQueryDiagnostics(int device, float* voltage) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(voltage)) return kqNullPtrErr;
    return d.GetDiagnostics(voltage);
  });
}

// ------------------------------------------------------------------ queries

kqStatus kqQuerySweepInfo(int device, int* sweepLength, double* startFreq, double* binSize) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(sweepLength, startFreq, binSize)) return kqNullPtrErr;
    // Idle and I/Q have no sweep to describe; the outputs keep their old contents.
    if (d.Mode() == kq::kModeIQ || d.Mode() == kq::kModeIdle) return kqDeviceNotConfiguredErr;
    const kq::SweepInfo& info = d.CurrentSweepInfo();
    *sweepLength = info.sweepLength;
    *startFreq = info.startFreq;
    *binSize = info.binSize;
    return kqNoError;
  });
}

kqStatus kqQueryStreamInfo(int device, int* samplesPerPacket, double* bandwidth, double* sampleRate) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (d.Mode() != kq::kModeIQ) return kqDeviceNotConfiguredErr;
    const kq::Settings& s = d.CurrentSettings();
    // A shift turns the stored exponent into the divisor: 2 gives 4, so the packet holds a quarter
    // of kIQPacketSamples and the rate is a quarter of kSampleRateHz.
    const int decimation = 1 << s.iqDecimationLog2;
    // Null outputs are skipped one by one, so asking for the sample rate alone is allowed.
    if (samplesPerPacket != nullptr) *samplesPerPacket = TableDevice::kIQPacketSamples / decimation;
    if (bandwidth != nullptr) *bandwidth = s.iqBandwidth;
    if (sampleRate != nullptr) *sampleRate = kq::kSampleRateHz / decimation;
    return kqNoError;
  });
}
