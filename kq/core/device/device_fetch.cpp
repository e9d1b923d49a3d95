// The fetches: each waits on the running engine and maps the mode to a status.

#include "kq/core/device/device.h"
#include "kq/core/support/level_units.h"
#include "platform/assert/always_assert.h"
#include "platform/ipp/ipp_copy.h"

namespace kq {

// GetData serves the sweep-like modes. The real-time engine answers
// a sweep request with a whole frame, more than a sweep array holds, so the
// real-time mode is refused with nothing written.
kqStatus Device::SweepGate() const {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ == kModeIQ || mode_ == kModeAudio || mode_ == kModeRealTime) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return kqNoError;
}

template <typename T>
kqStatus Device::GetData(T* min, T* max) {
  const kqStatus gate = SweepGate();
  if (gate != kqNoError) return gate;
  int start = 0;
  int stop = 0;
  // Each partial getter waits a bounded time for the points that follow.
  while (stop < sweepInfo_.sweepLength) {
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
// whatever runs expects, except real-time (see SweepGate).
template <typename T>
kqStatus Device::GetPartialData(T* min, T* max, int* start, int* stop) {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ == kModeRealTime) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  const kqStatus status = engine_->GetPartialSweep(min, max, start, stop);
  if (!settings_.logScale) {
    convertDbmToMv(min, sweepInfo_.sweepLength);
    convertDbmToMv(max, sweepInfo_.sweepLength);
  }
  return status;
}

template kqStatus Device::GetData(float*, float*);
template kqStatus Device::GetData(double*, double*);
template kqStatus Device::GetPartialData(float*, float*, int*, int*);
template kqStatus Device::GetPartialData(double*, double*, int*, int*);

kqStatus Device::IQGate() const {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ != kModeIQ) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return kqNoError;
}

kqStatus Device::GetIQ(kqIQPacket* packet) {
  const kqStatus gate = IQGate();
  if (gate != kqNoError) return gate;
  return FetchIQPacket(*engine_, packet);
}

kqStatus Device::GetIQ(float* iq, int count, int purge) {
  kqIQPacket packet{};
  packet.iqData = iq;
  packet.iqCount = count;
  packet.purge = purge;
  return GetIQ(&packet);
}

kqStatus Device::GetIQ(float* iq) {
  return GetIQ(iq, kIQPacketSamples >> settings_.iqDecimationLog2, 0);
}

kqStatus Device::GetIQ(double* iq) {
  const kqStatus gate = IQGate();
  if (gate != kqNoError) return gate;
  // The I/Q set-up sized the widening buffer for this decimation.
  const int samples = kIQPacketSamples >> settings_.iqDecimationLog2;
  const kqStatus status = GetIQ(iqWidening_.get(), samples, 0);
  ippsConvert_32f64f(iqWidening_.get(), iq, 2 * samples);
  return status;
}

kqStatus Device::GetRealTimeFrame(float* sweep, float* frame) {
  if (mode_ == kModeIdle) return kqDeviceNotConfiguredErr;
  if (mode_ != kModeRealTime) return kqInvalidModeErr;
  if (!engine_) return kqUnknownErr;
  return engine_->GetSweep(sweep, frame);
}

kqStatus Device::GetAudio(float* audio) {
  if (mode_ != kModeAudio) return kqDeviceNotConfiguredErr;
  if (!engine_) return kqUnknownErr;
  return engine_->GetSweep(audio, audio);
}

kqStatus Device::Notify(int flag) {
  if (mode_ != kModeTgSweep) return kqDeviceNotConfiguredErr;
  // The mode is set only once its engine exists.
  ALWAYS_ASSERT("kq_device", engine_ != nullptr);
  return engine_->Notify(flag);
}

}  // namespace kq
