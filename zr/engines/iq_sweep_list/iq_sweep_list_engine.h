#pragma once

// The zr I/Q sweep list (device mode 6): up to 1200 steps, each its own
// frequency, attenuation and reference level, captured at the unit's full
// rate (50 MS/s over USB, 200 MS/s over the network) and stored back to back
// in one caller buffer (instrument/engines/iq/iq_sweep_list.h).
//
// The plans turn IQSweepListSettings into the list's command packets and a
// StepInfo per step and build the engine:
// - USB: each step streams at 50 MS/s tuned on the LO grid and the NCO; the
//   host shifts the rest (at most half an NCO step) and the engine stores
//   the samples shifted to 0 Hz.
// - Network: the 56-bit NCO tunes exactly; steps of 256 units or more run
//   as repeated fetches of at most 255 I/Q units and one aux unit each, the
//   repeats chosen so that they cover every requested sample.
// A step's level correction is its IF gain, RF correction and, up to
// 645 MHz with the preselector on, the preselector filter's offset.
//
// Threading: the plans run on the caller's thread (they send the ZR90 band
// power words when a step needs them); the engine's thread is named
// "ZR IQ Sweep List Interface Thread" and runs at time-critical priority.

#include <memory>
#include <vector>

#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine_interface.h"
#include "instrument/engines/iq/iq_sweep_list.h"
#include "zr/engines/sweep/sweep_engine_host.h"
#include "zr/engines/sweep/sweep_plan_device.h"

namespace zr {

// How the zr library talks to its device from the sweep-list engine.
class IQSweepListPolicy {
 public:
  using Device = SweepEngineHost;
  using Transport = DeviceInterface;
  using CommandList = zr::CommandList;

  static constexpr int kBadPosition = zrInvalidSweepPositionErr;
  static constexpr int kPositionActive = zrInvalidSweepPositionErr;
  static constexpr int kPositionIdle = zrInvalidSweepPositionErr;
  static constexpr int kBusy = zrInvalidConfigurationErr;

  // networked: 200 MS/s samples of 5 ns; else 50 MS/s of 20 ns.
  explicit IQSweepListPolicy(bool networked);

  // Hands the block to the device as the aux block that closes I/Q data
  // (its GPS part only on a step's last repeat). ADC overflow and lost data
  // raise the flags. On the last repeat, `time` becomes the time of the
  // step's first sample: the block's sample counter time, less the unit's
  // streaming latency and the step's capture length; while GPS data are
  // valid the host-anchored time base is moved onto it.
  bool HandleAux(SweepEngineHost& device, const uint8_t* block, bool lastRepeat, int samplesCaptured,
                 instrument::IQSweepListFlags& flags, int64_t& time);

  // First that applies: the transport's status (-6); -11 when the stream was
  // out of step (an aux block without its magic); 4 while the temperature
  // has drifted since the configuration; 2 on an ADC overflow; 3 when the
  // unit reported lost data; 0.
  int SweepStatus(SweepEngineHost& device, DeviceInterface& transport, const instrument::IQSweepListFlags& flags) const;

 private:
  int nanosPerSample_;
  int streamingDelayNanos_;
  // The device reads aux blocks in place as 64-bit fields: copied to its own
  // alignment first.
  AuxData aux_{};
};

// The zr engine, as the device holds it.
class IQSweepListEngine final : public instrument::IQSweepListEngine<IQSweepListPolicy>,
                                public IQSweepListEngineInterface {
 public:
  using instrument::IQSweepListEngine<IQSweepListPolicy>::IQSweepListEngine;

  ZrStatus GetCorrections(float* dst) const override { return Status(Engine::GetCorrections(dst)); }
  ZrStatus GetSweep(void* dst, int64_t* timestamps) override { return Status(Engine::GetSweep(dst, timestamps)); }
  ZrStatus StartSweep(int position, void* dst, int64_t* timestamps) override {
    return Status(Engine::StartSweep(position, dst, timestamps));
  }
  ZrStatus FinishSweep(int position) override { return Status(Engine::FinishSweep(position)); }

 private:
  using Engine = instrument::IQSweepListEngine<IQSweepListPolicy>;
  static ZrStatus Status(int status) { return static_cast<ZrStatus>(status); }
};

// The plans. Each builds the list and steps and installs a new engine in
// `engine` (the previous one destroyed first). `device` supplies the
// calibration, front end and preselector switch; each step's attenuation and
// reference level replace the device's RF configuration for that step.
//   0    the engine runs (the device then enters mode 6)
//   -8   the step list is empty, or a step asks for more than
//        IQSweepListEngine::kMaxStepSamples (nothing changed)
//   -13  the engine could not be built (no engine left)
ZrStatus BuildIQSweepListEngineFromUSBPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                           DeviceInterface& transport, const IQSweepListSettings& settings,
                                           std::unique_ptr<IQSweepListEngine>& engine);
ZrStatus BuildIQSweepListEngineFromNetPlan(const SweepPlanDevice& device, SweepEngineHost& host,
                                           DeviceInterface& transport, const IQSweepListSettings& settings,
                                           std::unique_ptr<IQSweepListEngine>& engine);

}  // namespace zr
