// Measurement control, IF output, self test, and the queries of the running
// mode.

#include "kq/core/api/kq_api_frame.h"
#include "kq/engines/sweep_plan.h"

using instrument::exportcheck::AllFinite;
using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqInitiate(int device, int mode, int flag) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings& s) { return d.Initiate(mode, &s, flag); });
}

// The one call that may overlap a fetch of the same number (from another
// thread): the fetch's wait ends and it leaves before the engine goes.
kqStatus kqAbort(int device) {
  return kq::Guarded([&] { return kq::WithFetchesEnded(device, [](TableDevice& d) { return d.Abort(); }); });
}

kqStatus kqConfigIFOutput(int device, double inputFreq, double outputFreq, int inputAtten, int outputGain) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllFinite({inputFreq, outputFreq})) return kqInvalidParameterErr;
    return d.SetIFOutput(inputFreq, outputFreq, inputAtten, outputGain);
  });
}

kqStatus kqSelfTest(int device, kqSelfTestResults* results) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(results)) return kqNullPtrErr;
    d.Abort();
    const kqDeviceType type = d.Info().deviceType;
    // Only these models have the built-in test signal.
    if (type != 2 && type != 4) return kqInvalidDeviceErr;
    return d.SelfTest(results);
  });
}

// ------------------------------------------------------------------ queries

kqStatus kqQuerySweepInfo(int device, int* sweepLength, double* startFreq, double* binSize) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(sweepLength, startFreq, binSize)) return kqNullPtrErr;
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
    const int decimation = 1 << s.iqDecimationLog2;
    if (samplesPerPacket != nullptr) *samplesPerPacket = TableDevice::kIQPacketSamples / decimation;
    if (bandwidth != nullptr) *bandwidth = s.iqBandwidth;
    if (sampleRate != nullptr) *sampleRate = kq::kSampleRateHz / decimation;
    return kqNoError;
  });
}
