// The calls that talk to the unit outside a measurement: temperature,
// diagnostics, tracking generator, reference and IF output.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq/core/device/device.h"
#include "kq/core/transport/tracking_generator.h"

namespace kq {
namespace {

// IF output limits (KQ30).
constexpr double kIFInputMin = 125e6;
constexpr double kIFInputMax = 13e9;
// Below this input the output cannot be inverted.
constexpr double kIFInversionMinInput = 201e6;
constexpr double kIFOutputMinType3 = 34e6;
constexpr double kIFOutputMaxType3 = 38e6;
constexpr double kIFOutputMinType4 = 61e6;
constexpr double kIFOutputMaxType4 = 65e6;
constexpr int kIFAttenMax = 30;
constexpr int kIFGainMax = 60;

constexpr int kTimebaseOut = 1;
constexpr int kExternalReferenceIn = 2;

bool IsKQ30(int type) { return type == 3 || type == 4; }

// Clamps value into [low, high]; sets *clamped when it moved.
template <typename T>
T ClampNoting(T value, T low, T high, bool* clamped) {
  const T result = std::clamp(value, low, high);
  if (result != value) *clamped = true;
  return result;
}

}  // namespace

kqStatus Device::GetTemperature(float* celsius) {
  if (mode_ == kModeIdle) {
    double read = 0.0;
    // No answer leaves the value read last.
    if (usb_.ReadTemp(&read)) temperature_ = static_cast<float>(read);
  }
  *celsius = temperature_;
  return kqNoError;
}

kqStatus Device::GetDiagnostics(float* volts) {
  if (mode_ != kModeIdle) return kqDeviceActiveErr;
  *volts = usb_.GetUSBVoltage();
  return kqNoError;
}

void Device::GetFirmwareString(char* text) const {
  std::memcpy(text, info_.firmwareString, sizeof(info_.firmwareString));
}

// ------------------------------------------------------- tracking generator

kqStatus Device::AttachTg() { return usb_.TG().Connect() ? kqNoError : kqTgNotConnectedErr; }

bool Device::IsTgAttached() { return usb_.TG().IsConnected(); }

kqStatus Device::SetTg(double freq, double ampl) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().SetTgFreqAmpl(freq, ampl));
}

kqStatus Device::SetTgReference(int reference) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().SetRef(reference));
}

kqStatus Device::GetTgFreqAmpl(double* freq, double* ampl) {
  if (mode_ == kModeTgSweep) return kqDeviceNotConfiguredErr;
  return static_cast<kqStatus>(usb_.TG().GetTgFreqAmpl(freq, ampl));
}

// ------------------------------------------------------ reference, IF output

kqStatus Device::SetTimebase(int timebase) {
  // The unit keeps a reference mode until its channels are closed.
  if (usb_.ReferenceModeSet()) return kqNoError;
  if (timebase == kExternalReferenceIn) return SetReferenceExternalIn();
  if (timebase != kTimebaseOut) return kqInvalidParameterErr;
  if (!IsKQ30(info_.deviceType)) return kqInvalidDeviceErr;
  usb_.SetKQ30TimebaseOut();
  return usb_.ReferenceModeSet() ? kqNoError : kqInvalidParameterErr;
}

kqStatus Device::SetReferenceExternalIn() {
  if (info_.deviceType == 3) return kqInvalidDeviceErr;
  if (usb_.SetExtRef() == 0) return kqExternalReferenceNotFound;
  // The reference is exact: no timebase correction applies any more.
  SetTimebaseCorrection(1.0);
  return kqNoError;
}

void Device::SetTimebaseCorrection(double ratio) {
  if (DeviceCorr* model = corrections_.Model()) model->timebaseRatio = ratio;
}

double Device::GetTimebaseCorrection() const {
  const DeviceCorr* model = corrections_.Model();
  return model ? model->timebaseRatio : 1.0;
}

kqStatus Device::SetIFOutput(double inputFreq, double outputFreq, int inputAtten, int outputGain) {
  if (!IsKQ30(info_.deviceType)) return kqInvalidDeviceErr;
  Abort();
  bool clamped = false;
  // A negative output frequency asks for an inverted spectrum.
  int sign = outputFreq < 0.0 ? -1 : 1;
  double output = std::fabs(outputFreq);
  const double input = ClampNoting(inputFreq, kIFInputMin, kIFInputMax, &clamped);
  if (input < kIFInversionMinInput && sign < 0) {
    sign = 1;
    clamped = true;
  }
  if (info_.deviceType == 3) {
    output = ClampNoting(output, kIFOutputMinType3, kIFOutputMaxType3, &clamped);
  } else {
    output = ClampNoting(output, kIFOutputMinType4, kIFOutputMaxType4, &clamped);
  }
  const int atten = ClampNoting(inputAtten, 0, kIFAttenMax, &clamped);
  const int gain = ClampNoting(outputGain, 0, kIFGainMax, &clamped);
  usb_.SetKQ30IFOutput(input, sign * output, atten, gain, corrections_.GetBand(input));
  return clamped ? kqParameterClamped : kqNoError;
}

}  // namespace kq
