// Configuration: each export edits the device number's own settings record.
// Non-finite values are refused before any arithmetic (a clamp lets NaN
// through).

#include "kq/core/api/kq_api_frame.h"

using instrument::exportcheck::AllFinite;
using kq::TableDevice;
using kq::WithOpenDevice;

// Edits the settings record of an open device number for sweeps, levels, gain and I/Q. The flow is
// the same throughout: WithOpenDevice finds the slot, floating-point arguments are tested, and a
// Settings setter stores the values and gives the status. The device parameter is unnamed because
// nothing is sent to it; kqInitiate later passes the record on.
kqStatus kqConfigAcquisition(int device, int detector, int scale) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) { return s.SetAcquisition(detector, scale); });
}

kqStatus kqConfigCenterSpan(int device, double center, double span) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    if (!AllFinite({center, span})) return kqInvalidParameterErr;
    return s.SetCenterSpan(center, span);
  });
}

kqStatus kqConfigLevel(int device, double ref) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    if (!AllFinite({ref})) return kqInvalidParameterErr;
    return s.SetLevel(ref);
  });
}

kqStatus kqConfigGainAtten(int device, int atten, int gain, bool preamp) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) { return s.SetGainAtten(atten, gain, preamp); });
}

kqStatus kqConfigSweepCoupling(int device, double rbw, double vbw, bool reject) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    // One bad value refuses the pair, so rbw is not stored without its vbw.
    if (!AllFinite({rbw, vbw})) return kqInvalidParameterErr;
    return s.SetSweepCoupling(rbw, vbw, reject);
  });
}

kqStatus kqConfigProcUnits(int device, int units) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) { return s.SetVideoProcUnits(units); });
}

kqStatus kqConfigIQ(int device, int decimation, double bandwidth) {
  return WithOpenDevice(device, [&](TableDevice&, kq::Settings& s) {
    // The integer decimation needs no finite test and is passed to SetIQ as it came.
    if (!AllFinite({bandwidth})) return kqInvalidParameterErr;
    return s.SetIQ(decimation, bandwidth);
  });
}
