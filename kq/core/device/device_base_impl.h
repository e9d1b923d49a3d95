#pragma once

// The definitions of BasicDevice (device_base.h). Included once per build,
// by the source that instantiates that build's BasicDevice.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kq/core/device/device_base.h"
#include "kq/core/device/if_output_plan.h"
#include "kq/core/device/self_test.h"
#include "kq/core/support/level_units.h"

namespace kq {

namespace detail {
// Firmware text positions: the model family and its variant.
constexpr int kFamilyChar = 8;
constexpr int kVariantChar = 10;
}  // namespace detail

template <class L, class F, class V, class S>
BasicDevice<L, F, V, S>::BasicDevice() {
  settings_.LoadDefaults();
}

template <class L, class F, class V, class S>
BasicDevice<L, F, V, S>::~BasicDevice() {
  if (IsOpen()) CloseDevice();
}

template <class L, class F, class V, class S>
bool BasicDevice<L, F, V, S>::Identify() {
  using namespace detail;
  usb_.GetSerialNumber(info_.serialString);
  info_.serialNumber = static_cast<int32_t>(std::strtol(info_.serialString, nullptr, 10));
  usb_.GetFirmwareVersion(info_.firmwareString);
  info_.firmwareString[sizeof(info_.firmwareString) - 1] = '\0';
  info_.calInFlash = info_.firmwareString[kVariantChar] == '1';
  switch (info_.firmwareString[kFamilyChar]) {
    case '1':
      info_.deviceType = 1;
      usb_.SetVoltageReadback(false);
      return true;
    case '2':
      info_.deviceType = 2;
      usb_.SetVoltageReadback(info_.calInFlash);
      return true;
    case '3': {
      usb_.KQ30AdjustLNA();
      const bool plain = info_.firmwareString[kVariantChar] == '0';
      info_.deviceType = plain ? 3 : 4;
      usb_.SetVoltageReadback(!plain);
      return true;
    }
    default:
      return false;
  }
}

template <class L, class F, class V, class S>
void BasicDevice<L, F, V, S>::InitializeState() {
  settings_.LoadDefaults();
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::CloseDevice() {
  Abort();
  usb_.Shutdown();
  open_.store(false, std::memory_order_release);
  return kqNoError;
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::Preset() {
  Abort();
  usb_.CycleThePorts();
  open_.store(false, std::memory_order_release);
  return kqNoError;
}

template <class L, class F, class V, class S>
void BasicDevice<L, F, V, S>::DestroyEngine() {
  // The engine's threads use the FFT and video processor: it goes first.
  engine_.reset();
  video_.reset();
  fft_.reset();
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::Abort() {
  mode_ = kModeIdle;
  DestroyEngine();
  fetchesInterrupted_.store(false, std::memory_order_relaxed);
  if (usb_.IFOutputOn()) usb_.DisableKQ30IFOutput();
  return kqNoError;
}

// ------------------------------------------------------------------ fetches

// GetData serves the sweep-like modes. The real-time engine answers a sweep
// request with a whole frame, more than a sweep array holds, so the
// real-time mode is refused with nothing written.
template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::SweepGate() const {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ == kModeIQ || mode_ == kModeAudio || mode_ == kModeRealTime) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return kqNoError;
}

template <class L, class F, class V, class S>
template <typename T>
kqStatus BasicDevice<L, F, V, S>::GetData(T* min, T* max) {
  const kqStatus gate = SweepGate();
  if (gate != kqNoError) return gate;
  int start = 0;
  int stop = 0;
  // Each partial getter waits a bounded time for the points that follow.
  while (stop < sweepInfo_.sweepLength) {
    if (fetchesInterrupted_.load(std::memory_order_relaxed)) return kqAbortedErr;
    const kqStatus status = engine_->GetPartialSweep(min, max, &start, &stop);
    if (status < kqNoError) return status;
  }
  if (!settings_.logScale) {
    convertDbmToMv(min, sweepInfo_.sweepLength);
    convertDbmToMv(max, sweepInfo_.sweepLength);
  }
  return kqNoError;
}

// Any mode with an engine is asked, as a client polling partial sweeps of
// whatever runs expects, except real-time (see SweepGate), I/Q and audio: the
// I/Q engine answers a partial sweep with a whole packet, up to 32768 values,
// far more than an array sized for a sweep holds, and the audio engine with
// success and no points, on which a client waiting for the sweep to be whole
// would poll for ever.
template <class L, class F, class V, class S>
template <typename T>
kqStatus BasicDevice<L, F, V, S>::GetPartialData(T* min, T* max, int* start, int* stop) {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ == kModeRealTime || mode_ == kModeIQ || mode_ == kModeAudio) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  const kqStatus status = engine_->GetPartialSweep(min, max, start, stop);
  if (!settings_.logScale) {
    convertDbmToMv(min, sweepInfo_.sweepLength);
    convertDbmToMv(max, sweepInfo_.sweepLength);
  }
  return status;
}

// ---------------------------------------------- the unit outside a measurement

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::GetTemperature(float* celsius) {
  if (mode_ == kModeIdle) {
    double read = 0.0;
    // No answer leaves the value read last.
    if (usb_.ReadTemp(&read)) temperature_ = static_cast<float>(read);
  }
  *celsius = temperature_;
  return kqNoError;
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::GetDiagnostics(float* volts) {
  if (mode_ != kModeIdle) return kqDeviceActiveErr;
  *volts = usb_.GetUSBVoltage();
  return kqNoError;
}

template <class L, class F, class V, class S>
void BasicDevice<L, F, V, S>::GetFirmwareString(char* text) const {
  std::memcpy(text, info_.firmwareString, sizeof(info_.firmwareString));
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::SetIFOutput(double inputFreq, double outputFreq, int inputAtten,
                                              int outputGain) {
  if (info_.deviceType != 3 && info_.deviceType != 4) return kqInvalidDeviceErr;
  Abort();
  const IFOutputPlan plan = PlanIFOutput(info_.deviceType, inputFreq, outputFreq, inputAtten, outputGain);
  usb_.SetKQ30IFOutput(plan.inputFreq, plan.outputFreq, plan.inputAtten, plan.outputGain,
                       corrections_.GetBand(plan.inputFreq));
  return plan.clamped ? kqParameterClamped : kqNoError;
}

template <class L, class F, class V, class S>
kqStatus BasicDevice<L, F, V, S>::SelfTest(kqSelfTestResults* results) {
  return RunSelfTest<S>(usb_, info_.deviceType, results);
}

template <class L, class F, class V, class S>
void BasicDevice<L, F, V, S>::SetTimebaseCorrection(double ratio) {
  if (DeviceCorr* model = corrections_.Model()) model->timebaseRatio = ratio;
}

template <class L, class F, class V, class S>
double BasicDevice<L, F, V, S>::GetTimebaseCorrection() const {
  const DeviceCorr* model = corrections_.Model();
  return model ? model->TimeBaseRatio() : 1.0;
}

}  // namespace kq
