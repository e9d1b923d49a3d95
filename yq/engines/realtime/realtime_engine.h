#pragma once

// RealTimeEngine: the yq real-time mode (device mode 2), a gap-free spectrum
// monitor over the YQ70's undecimated 61.44 MS/s stream. The engine is the
// shared RealTimeStreamEngine (instrument/engines/realtime/realtime_stream_engine.h:
// its threads, hand-over and frame slots) over the yq transport: twelve 1 MiB
// fetches in flight on transfer slots 0..11 (slot 12 carries the stop), the
// aux block of every twelfth transfer to the device, samples less the
// converter's offset of 576; threads "YQ Real Time USB Thread", "YQ Real Time
// FFT Thread" and "YQ Real Time Accum Thread". Every sample is transformed
// (50 % overlapped windowed FFTs), about 30 frames per second of signal,
// each with min and max (or average) traces, a 256-row density frame over
// the last 39 frames and a persistence frame decaying by 0.92 per frame.
//
// Threading: the engine's threads run from construction to destruction;
// GetFrame runs on the caller's thread (one caller at a time).

#include <cstdint>

#include "yq/core/model/sampling.h"
#include "yq/core/settings/settings.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/transport/command_list.h"
#include "yq/core/yq_api.h"
#include "yq/engines/engine_host.h"
#include "yq/engines/realtime/realtime_plan.h"
#include "instrument/engines/realtime/realtime_stream_engine.h"

namespace yq {

// The in/out record of GetFrame. The frames are row-major: row r (0..255)
// holds frameWidth values; each buffer may be null.
struct RealTimeFrame {
  float* colorFrame = nullptr;  // frameHeight x frameWidth: density, hits as a fraction of the window's
  float* alphaFrame = nullptr;  // frameHeight x frameWidth: persistence 0..1
  float* sweepMin = nullptr;    // sweepSize values
  float* sweepMax = nullptr;    // sweepSize values
  int frameCount = 0;           // out: running number of the frame
  int64_t timeStamp = 0;        // out: when the frame was finished, ns since 1970
};

// What the yq engine's shared machinery is built from.
struct RealTimePolicy {
  using Transport = DeviceInterface;
  using Host = EngineHost;
  using Command = CommandList;
  static constexpr double kSampleRate = yq::kSampleRate;
  static constexpr int kTransfersInFlight = 12;
  static constexpr int kConverterOffset = yq::kConverterOffset;
  static constexpr int kStoppedStatus = yqInvalidConfigurationErr;
  static constexpr const char* kUSBThreadName = "YQ Real Time USB Thread";
  static constexpr const char* kFFTThreadName = "YQ Real Time FFT Thread";
  static constexpr const char* kAccumThreadName = "YQ Real Time Accum Thread";

  static const uint8_t* FirstPacket(const CommandList& command) { return command.GetCommandBytes(0); }
  static CommandList StopCommand();
  static void OnAuxBlock(EngineHost& host, const uint8_t* block, instrument::RealTimeWarnings& warnings);
  // First that applies: the transport's status; yqFramingErr; yqUncalData
  // (the unit lost data); yqCPULimited (the host dropped I/Q it could not
  // keep up with); yqADCOverflow; yqTempDrift; 0. The warnings are cleared in
  // every case, so each is reported once.
  static int FrameStatus(EngineHost& host, const DeviceInterface& transport, instrument::RealTimeWarnings& warnings);
};

class RealTimeEngine final {
 public:
  // Copies the settings (with the plan's derived fields) and the plan,
  // allocates every buffer and starts the threads, whose USB thread starts
  // the unit. `host` must outlive the engine. Throws std::bad_alloc or
  // std::system_error when memory or threads cannot be had (nothing is left
  // running then).
  RealTimeEngine(EngineHost& host, const RealTimeSettings& settings, const RealTimePlan& plan);
  // Stops the stream, collects the transfers and joins the threads; a
  // GetFrame waiting meanwhile returns yqInvalidConfigurationErr.
  ~RealTimeEngine() = default;
  RealTimeEngine(const RealTimeEngine&) = delete;
  RealTimeEngine& operator=(const RealTimeEngine&) = delete;

  // Fills `frame` with the next frame in order, waiting while it is being
  // built (a reader more than 39 frames behind goes on from the oldest
  // frame held). Traces in dBm (log scale), mV (linear) or power (full
  // scale). Statuses as RealTimePolicy::FrameStatus; the transport's
  // status also when no frame came within 5 s after a failed transfer.
  YqStatus GetFrame(RealTimeFrame& frame);

  int FFTsPerFrame() const { return engine_.FFTsPerFrame(); }
  int FFTsPerWake() const { return engine_.FFTsPerWake(); }

 private:
  instrument::RealTimeStreamEngine<RealTimePolicy> engine_;
};

}  // namespace yq
