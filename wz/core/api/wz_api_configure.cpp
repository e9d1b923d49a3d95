// The configuration exports: each edits the device number's settings record.

#include "wz/core/api/wz_api_frame.h"

namespace {

// body(settings) for an open device number's record, else wzDeviceNotOpenErr.
template <typename Body>
wzStatus WithSettings(int32_t device, Body&& body) noexcept {
  // The lookup asks the device table first and hands out the record only while a device sits at
  // the number. The open path fills the record before the device, so a record that has no device
  // yet still counts as not open here. The function is noexcept, so an exception that got past the
  // helper would end the process.
  return instrument::exportcheck::WithDevice<wzAllocationLimitErr, wzDeviceNotOpenErr>(
      [](int handle) { return wz::Devices().At(handle) ? wz::SlotSettings().At(handle) : nullptr; }, device,
      body);
}

}  // namespace

extern "C" {

// This export and the others that go through WithSettings check no value themselves: the settings
// method judges it, and its status goes back to the caller unchanged.
wzStatus wzConfigureRefLevel(int32_t device, double reference) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigRefLevel(reference); });
}

// Both values go to the record in a single call, so one status answers for the pair.
wzStatus wzConfigureGainAtten(int32_t device, int32_t gain, int32_t atten) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigGainAtten(gain, atten); });
}

wzStatus wzConfigureLevel(int32_t device, double reference, double attenuation) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigLevel(reference, attenuation); });
}

wzStatus wzConfigureGain(int32_t device, int32_t gain) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigGain(gain); });
}

wzStatus wzConfigureCenterSpan(int32_t device, double center, double span) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigCenterSpan(center, span); });
}

wzStatus wzConfigureIQCenter(int32_t device, double center) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigIQCenter(center); });
}

wzStatus wzConfigureSweepCoupling(int32_t device, double rbw, double vbw, double sweepTime, uint32_t rbwShape,
                                  uint32_t rejection) {
  return WithSettings(device,
                      [&](wz::Settings& s) { return s.ConfigSweepCoupling(rbw, vbw, sweepTime, rbwShape, rejection); });
}

wzStatus wzConfigureAcquisition(int32_t device, uint32_t detector, uint32_t scale) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigAcquisition(detector, scale); });
}

wzStatus wzConfigureProcUnits(int32_t device, uint32_t units) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigProcUnits(units); });
}

wzStatus wzConfigureRealTime(int32_t device, double frameScale, int32_t frameRate) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigRealTime(frameScale, frameRate); });
}

wzStatus wzConfigureRealTimeOverlap(int32_t device, double overlap) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigRealTimeOverlap(overlap); });
}

wzStatus wzConfigureIQ(int32_t device, int32_t decimation, double bandwidth) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigIQ(decimation, bandwidth); });
}

wzStatus wzConfigureIQDataType(int32_t device, int32_t type) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigIQDataType(type); });
}

// The sentinel is not tied to a device number, so the call bypasses WithSettings: it works with no
// device open, stores whatever int32 it is given and returns wzNoError in every case.
wzStatus wzConfigureIQTriggerSentinel(int32_t sentinel) {
  wz::TriggerSentinel().store(sentinel);
  return wzNoError;
}

wzStatus wzConfigureDemod(int32_t device, int32_t type, double frequency, float ifBandwidth, float lowPass,
                          float highPass, float deemphasis) {
  // A running audio engine takes the record at once; every other
  // acquisition reads it at the next initiate.
  return WithSettings(device, [&](wz::Settings& s) {
    // The record is edited first and the engine told second, so the engine is handed settings that
    // ConfigDemod has accepted. With a status other than wzNoError the engine is left as it was.
    const wzStatus status = s.ConfigDemod(type, frequency, ifBandwidth, lowPass, highPass, deemphasis);
    if (status == wzNoError) {
      // The body receives only the record, so the device is looked up again by its number; the
      // null test covers a number that has none.
      if (auto* opened = wz::Devices().At(device)) opened->UpdateAudioSettings(s.audio);
    }
    return status;
  });
}

wzStatus wzConfigTgSweep(int32_t device, int32_t size, bool flagA, bool flagB) {
  return WithSettings(device, [&](wz::Settings& s) { return s.ConfigTgSweep(size, flagA, flagB); });
}

}  // extern "C"
