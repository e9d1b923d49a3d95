// Configuration: each export edits the device number's own settings record.
// Non-finite values are refused before any arithmetic (a clamp lets NaN
// through).

#include "kq/core/api/device_table.h"

using exportcheck::Above;
using exportcheck::AllFinite;
using kqapi::WithOpenDevice;

// Writes measurement parameters into the settings record that belongs to a device number.
// WithOpenDevice supplies the device and its record, and the lambdas leave the device unnamed
// because they touch only the record. An edit therefore reaches the hardware side only when a
// later kqInitiate hands the record to the device; a measurement already running keeps the copy it
// started with. Mostly a Settings setter decides the status, while the audio export checks and
// stores its fields itself.
kqStatus kqConfigAcquisition(int device, int detector, int scale) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) { return s.SetAcquisition(detector, scale); });
}

kqStatus kqConfigCenterSpan(int device, double center, double span) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    // Both values are tested before the setter runs, so one NaN or infinity leaves the stored
    // center and span as they were.
    if (!AllFinite({center, span})) return kqInvalidParameterErr;
    return s.SetCenterSpan(center, span);
  });
}

kqStatus kqConfigLevel(int device, double ref) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    if (!AllFinite({ref})) return kqInvalidParameterErr;
    return s.SetLevel(ref);
  });
}

kqStatus kqConfigGainAtten(int device, int atten, int gain, bool preamp) {
  // Integers and a bool cannot be NaN, so no finite test is needed and the setter's status is the
  // whole answer.
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) { return s.SetGainAtten(atten, gain, preamp); });
}

kqStatus kqConfigSweepCoupling(int device, double rbw, double vbw, bool reject) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    if (!AllFinite({rbw, vbw})) return kqInvalidParameterErr;
    return s.SetSweepCoupling(rbw, vbw, reject);
  });
}

kqStatus kqConfigRBWShape(int device, int shape) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) { return s.SetRBWShape(shape); });
}

kqStatus kqConfigProcUnits(int device, int units) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) { return s.SetVideoProcUnits(units); });
}

kqStatus kqConfigIQ(int device, int decimation, double bandwidth) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    // Only bandwidth is floating point; decimation goes to SetIQ as given, and SetIQ's status
    // tells whether it was taken.
    if (!AllFinite({bandwidth})) return kqInvalidParameterErr;
    return s.SetIQ(decimation, bandwidth);
  });
}

// Stored as given: the audio engine takes the values unclamped.
kqStatus kqConfigAudio(int device, int type, double centerFreq, double ifBandwidth, double lowPassCutoff,
                       double highPassCutoff, double audioParam) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    // This test and the next both come before the first store, so a refused call, say type 5 with
    // good frequencies, changes none of the audio fields.
    if (Above(type, 4)) return kqInvalidParameterErr;
    if (!AllFinite({centerFreq, ifBandwidth, lowPassCutoff, highPassCutoff, audioParam})) {
      return kqInvalidParameterErr;
    }
    s.audio.demodType = type;
    s.audio.centerFreq = centerFreq;
    s.audio.ifBandwidth = ifBandwidth;
    s.audio.lowPassCutoff = lowPassCutoff;
    s.audio.highPassCutoff = highPassCutoff;
    s.audio.audioParam = audioParam;
    return kqNoError;
  });
}

kqStatus kqConfigRealTime(int device, double frameScale, int frameRate) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    // frameRate is an int and is left to the setter; only frameScale can carry a NaN or infinity.
    if (!AllFinite({frameScale})) return kqInvalidParameterErr;
    return s.SetRealTime(frameScale, frameRate);
  });
}

kqStatus kqConfigRealTimeOverlap(int device, double overlap) {
  return WithOpenDevice(device, [&](kq::Device&, kq::Settings& s) {
    if (!AllFinite({overlap})) return kqInvalidParameterErr;
    return s.SetRealTimeOverlap(overlap);
  });
}

kqStatus kqConfigTgSweep(int device, int sweepSize, bool secondarySweep, bool preamp) {
  return WithOpenDevice(device,
                        [&](kq::Device&, kq::Settings& s) { return s.SetTgSweep(sweepSize, secondarySweep, preamp); });
}
