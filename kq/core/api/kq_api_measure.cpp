// Measurement control, reference and IF output, self test, and the queries
// of the running mode.

#include "kq/core/api/device_table.h"
#include "kq/core/device/sweep_plan.h"

using exportcheck::AllFinite;
using kqapi::AllPresent;
using kqapi::WithOpenDevice;

// Starts and stops measurements, sets the reference and IF output, runs the self test and reports
// on the running mode. kqInitiate is the only export here that uses the number's settings record;
// the queries read what the device itself holds, so edits made since the last initiate do not show
// in them. A query answers only in a mode it fits and otherwise returns kqDeviceNotConfiguredErr.
// Calls that need the unit idle abort the measurement first, and the caller has to initiate again
// afterwards.
kqStatus kqInitiate(int device, int mode, int flag) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings& s) { return d.Initiate(mode, &s, flag); });
}

kqStatus kqAbort(int device) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) { return d.Abort(); });
}

kqStatus kqSetTimebase(int device, int timebase) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    // The running measurement ends before the reference changes. The abort's own status is
    // dropped; the caller sees only that of SetTimebase.
    d.Abort();
    return d.SetTimebase(timebase);
  });
}

kqStatus kqSetTimebaseCorrection(int device, double ratio) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllFinite({ratio})) return kqInvalidParameterErr;
    // Unlike kqSetTimebase this does not abort, and the device call gives no status, so a finite
    // ratio always reports success.
    d.SetTimebaseCorrection(ratio);
    return kqNoError;
  });
}

kqStatus kqGetTimebaseCorrection(int device, double* ratio) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(ratio)) return kqNullPtrErr;
    *ratio = d.GetTimebaseCorrection();
    return kqNoError;
  });
}

kqStatus kqConfigIFOutput(int device, double inputFreq, double outputFreq, int inputAtten, int outputGain) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllFinite({inputFreq, outputFreq})) return kqInvalidParameterErr;
    return d.SetIFOutput(inputFreq, outputFreq, inputAtten, outputGain);
  });
}

kqStatus kqSelfTest(int device, kqSelfTestResults* results) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(results)) return kqNullPtrErr;
    // Comes after the pointer check but before the model check: a null results leaves the
    // measurement running, while an unsupported model has already lost it when kqInvalidDeviceErr
    // is returned.
    d.Abort();
    const kqDeviceType type = d.Info().deviceType;
    // Only these models have the built-in test signal.
    if (type != 2 && type != 4) return kqInvalidDeviceErr;
    return d.SelfTest(results);
  });
}

// ------------------------------------------------------------------ queries

kqStatus kqQuerySweepInfo(int device, int* sweepLength, double* startFreq, double* binSize) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(sweepLength, startFreq, binSize)) return kqNullPtrErr;
    // Idle has no sweep and I/Q has a stream instead, which kqQueryStreamInfo describes. On this
    // refusal the three outputs are left unwritten.
    if (d.Mode() == kq::kModeIQ || d.Mode() == kq::kModeIdle) return kqDeviceNotConfiguredErr;
    const kq::SweepInfo& info = d.CurrentSweepInfo();
    *sweepLength = info.sweepLength;
    *startFreq = info.startFreq;
    *binSize = info.binSize;
    return kqNoError;
  });
}

kqStatus kqQueryStreamInfo(int device, int* samplesPerPacket, double* bandwidth, double* sampleRate) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (d.Mode() != kq::kModeIQ) return kqDeviceNotConfiguredErr;
    // The device's running settings, not the table's record, which a configuration export may have
    // edited since the measurement began.
    const kq::Settings& s = d.CurrentSettings();
    // The setting is stored as a power of two: 0 gives 1, 3 gives 8. With 3, both the packet
    // length and the sample rate below are an eighth of their full values.
    const int decimation = 1 << s.iqDecimationLog2;
    // Each output is optional here, so a caller may pass null for what it does not want;
    // kqQuerySweepInfo requires all of its pointers.
    if (samplesPerPacket != nullptr) *samplesPerPacket = kq::Device::kIQPacketSamples / decimation;
    if (bandwidth != nullptr) *bandwidth = s.iqBandwidth;
    if (sampleRate != nullptr) *sampleRate = kq::kSampleRateHz / decimation;
    return kqNoError;
  });
}

kqStatus kqQueryRealTimeFrameInfo(int device, int* width, int* height) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (d.Mode() != kq::kModeRealTime) return kqDeviceNotConfiguredErr;
    if (width != nullptr) *width = d.CurrentSweepInfo().rtFrameWidth;
    if (height != nullptr) *height = d.CurrentSweepInfo().rtFrameHeight;
    return kqNoError;
  });
}

kqStatus kqQueryRealTimePoi(int device, double* poi) {
  return WithOpenDevice(device, [&](kq::Device& d, kq::Settings&) {
    if (!AllPresent(poi)) return kqNullPtrErr;
    // The pointer is checked before the mode, so a null poi reports kqNullPtrErr even when no
    // real-time measurement runs.
    if (d.Mode() != kq::kModeRealTime) return kqDeviceNotConfiguredErr;
    *poi = d.CurrentSweepInfo().rtPoi;
    return kqNoError;
  });
}
