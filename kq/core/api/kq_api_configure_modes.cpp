// Configuration of the modes only this build has (real-time, audio,
// tracking-generator sweep) and of its RBW shape.

#include "kq/core/api/kq_api_frame.h"

using instrument::exportcheck::Above;
using instrument::exportcheck::AllFinite;
using kq::TableDevice;
using kq::WithOpenDevice;

// Edits the parts of a number's settings record that belong to the RBW shape, real-time, audio and
// tracking-generator modes. Nothing here talks to the device, so a change waits for the next
// kqInitiate. Setters do the storing except for audio, whose fields are written directly.
kqStatus kqConfigRBWShape(int device, int shape) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) { return s.SetRBWShape(shape); });
}

// Stored as given: the audio engine takes the values unclamped.
kqStatus kqConfigAudio(int device, int type, double centerFreq, double ifBandwidth, double lowPassCutoff,
                       double highPassCutoff, double audioParam) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    // Both refusals stand ahead of the assignments, so the record holds either the complete old
    // audio setup or the complete new one.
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
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    // Has to precede SetRealTime, since clamping there would not stop a NaN; frameRate, an int,
    // needs no such test.
    if (!AllFinite({frameScale})) return kqInvalidParameterErr;
    return s.SetRealTime(frameScale, frameRate);
  });
}

kqStatus kqConfigRealTimeOverlap(int device, double overlap) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    if (!AllFinite({overlap})) return kqInvalidParameterErr;
    return s.SetRealTimeOverlap(overlap);
  });
}

kqStatus kqConfigTgSweep(int device, int sweepSize, bool secondarySweep, bool preamp) {
  return WithOpenDevice(device,
                        [&](TableDevice&, kq::Settings& s) { return s.SetTgSweep(sweepSize, secondarySweep, preamp); });
}
