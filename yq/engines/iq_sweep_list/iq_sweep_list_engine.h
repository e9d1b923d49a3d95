#pragma once

// IQSweepListEngine: the YQ70's I/Q sweep list. Each step retunes the unit
// and captures the step's samples at the full 61.44 MS/s, shifted so that the
// step's frequency sits at 0 Hz; up to 16 sweeps can be queued on sweep
// positions 0..15 and collected later (instrument/engines/iq/iq_sweep_list.h,
// written once for both libraries; IQSweepListPolicy is what differs).
//
// Threading: as the shared engine; its transfer thread is named
// "ZR IQ Sweep List Interface Thread" and runs at time-critical priority.
// Aux blocks go to the host (EngineHost::UpdateAuxData) from that thread.

#include <cstdint>

#include "yq/core/aux/aux_data.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"
#include "yq/engines/engine_host.h"
#include "instrument/engines/iq/iq_sweep_list.h"

namespace yq {

class IQSweepListPolicy {
 public:
  using Device = EngineHost;
  using Transport = DeviceInterface;
  using CommandList = yq::CommandList;

  static constexpr int kBadPosition = yqInvalidParameterErr;
  static constexpr int kPositionActive = yqSweepAlreadyActiveErr;
  static constexpr int kPositionIdle = yqSweepAlreadyActiveErr;
  static constexpr int kBusy = yqSweepAlreadyActiveErr;

  // Hands the step's first aux block to the host; status bit 8 raises the
  // ADC-overflow flag, bit 9 the data-loss flag. On the step's last capture
  // `time` becomes the time of the step's first sample: the block's time
  // less the capture's length at 61.44 MS/s.
  bool HandleAux(EngineHost& host, const uint8_t* block, bool lastRepeat, int samplesCaptured,
                 instrument::IQSweepListFlags& flags, int64_t& time);

  // First that applies: the transport's status (-5), yqFramingErr,
  // yqUncalData (data lost), yqADCOverflow, yqTempDrift, yqNoError.
  int SweepStatus(EngineHost& host, DeviceInterface& transport, const instrument::IQSweepListFlags& flags) const;

 private:
  // The host reads aux blocks in place as 64-bit fields: copied to their own
  // alignment first.
  AuxData aux_{};
};

class IQSweepListEngine final : public instrument::IQSweepListEngine<IQSweepListPolicy> {
 public:
  using instrument::IQSweepListEngine<IQSweepListPolicy>::IQSweepListEngine;

  // The shared engine's calls with the library's status type: StartSweep
  // 0, -2 (position outside 0..15) or -8 (active); FinishSweep -2, -8
  // (not started) or the sweep's status; GetSweep -8 while any position is
  // active.
  YqStatus StartSweep(int position, void* dst, int64_t* timestamps) {
    return static_cast<YqStatus>(Engine::StartSweep(position, dst, timestamps));
  }
  YqStatus FinishSweep(int position) { return static_cast<YqStatus>(Engine::FinishSweep(position)); }
  YqStatus GetSweep(void* dst, int64_t* timestamps) { return static_cast<YqStatus>(Engine::GetSweep(dst, timestamps)); }
  YqStatus GetCorrections(float* dst) const { return static_cast<YqStatus>(Engine::GetCorrections(dst)); }

 private:
  using Engine = instrument::IQSweepListEngine<IQSweepListPolicy>;
};

}  // namespace yq
