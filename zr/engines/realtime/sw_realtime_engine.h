#pragma once

// SWRealTimeEngine: real-time frames computed on the host from the unit's
// continuous 50 MS/s I/Q stream (spans up to 40 MHz; plan: PlanSWRealTime,
// realtime_plan.h). The engine is the shared RealTimeStreamEngine
// (instrument/engines/realtime/realtime_stream_engine.h: threads, hand-over, frame
// slots) over the zr transport: eight 1 MiB fetches in flight, every eighth
// aux block to the device, threads "ZR SW Real Time USB Thread", "ZR SW Real
// Time FFT Thread" and "ZR SW Real Time Accum Thread". A block the host has
// no room for is dropped and reported as data loss.

#include <cstdint>

#include "zr/core/aux/aux_data.h"
#include "zr/core/model/sampling.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/transport/device_interface.h"
#include "zr/engines/realtime/realtime_engine_interface.h"
#include "instrument/engines/realtime/realtime_stream_engine.h"
#include "zr/engines/sweep/sweep_plan.h"

namespace zr {

// What the zr software engine's shared machinery is built from.
struct SWRealTimePolicy {
  using Transport = DeviceInterface;
  using Host = SweepEngineHost;
  using Command = CommandList;
  static constexpr double kSampleRate = kBaseSampleRate;
  static constexpr int kTransfersInFlight = 8;
  static constexpr int kConverterOffset = 0;
  static constexpr int kStoppedStatus = zrInvalidConfigurationErr;
  static constexpr const char* kUSBThreadName = "ZR SW Real Time USB Thread";
  static constexpr const char* kFFTThreadName = "ZR SW Real Time FFT Thread";
  static constexpr const char* kAccumThreadName = "ZR SW Real Time Accum Thread";

  static const uint8_t* FirstPacket(const CommandList& command) { return command.GetCommandPtr(0); }
  static CommandList StopCommand();
  static void OnAuxBlock(SweepEngineHost& device, const uint8_t* block, instrument::RealTimeWarnings& warnings);
  // RealTimeFrameStatus; a block the host dropped counts as data loss.
  static int FrameStatus(SweepEngineHost& device, const DeviceInterface& transport,
                         instrument::RealTimeWarnings& warnings);
};

// The frame builder's parameters from the zr records.
instrument::RealTimeFrameParams FrameParams(const ZrRealTimeSettings& settings, const instrument::RealTimeSetup& setup,
                                          const PatchSetup& patch);

class SWRealTimeEngine final : public RealTimeEngineInterface {
 public:
  static constexpr double kSampleRate = SWRealTimePolicy::kSampleRate;
  static constexpr int kSlots = instrument::RealTimeStreamEngine<SWRealTimePolicy>::kSlots;
  static constexpr int kTransfersInFlight = SWRealTimePolicy::kTransfersInFlight;

  // Allocates every buffer and starts the three threads; the USB thread
  // starts the unit. Throws std::bad_alloc or std::system_error when memory
  // or threads cannot be had (nothing is left running then).
  SWRealTimeEngine(SweepEngineHost& device, DeviceInterface& transport, const CommandList& start,
                   const CommandList& fetch, const ZrRealTimeSettings& settings,
                   const instrument::RealTimeSetup& setup, const PatchSetup& patch);
  // Stops the unit's stream, joins the threads and returns only after a
  // GetFrame in progress has left (a waiting one returns -8).
  ~SWRealTimeEngine() override = default;

  // The next frame in slot order. Statuses: -8 once the engine is stopping;
  // the transport's status (-6) when the frame was not complete within
  // kRealTimeFrameWaitMs after a failed transfer; else the warnings of
  // RealTimeFrameStatus. While the transport is healthy the wait goes on: a
  // host that computes slower than the stream gets its frames late, with
  // the loss reported (realtime_engine_interface.h).
  ZrStatus GetFrame(RealTimeFrame* frame) override;
  void Interrupt() override { engine_.Interrupt(); }

  // Spectra per frame (F) and per wake-up of the accumulation thread (K).
  int FFTsPerFrame() const { return engine_.FFTsPerFrame(); }
  int FFTsPerWake() const { return engine_.FFTsPerWake(); }
  // Frames built since the start, read or not.
  int64_t FramesCompleted() { return engine_.FramesCompleted(); }

 private:
  instrument::RealTimeStreamEngine<SWRealTimePolicy> engine_;
};

}  // namespace zr
