#pragma once

// One open WZ50 on the host: the abstract base of Device50A and Device50C.
// It owns the unit's USB transport, the model's settings copy and correction
// object, the sweep information the plans fill, the command packets, the
// decoder of the data pairs, and the port and UART state; it implements what
// the models share: the initiate gate, abort, flash pages, the WZ50D's
// core-band-bias table and port and UART control.
//
// Threading: every operation runs on the caller's thread, one caller per
// device at a time, with one exception: the client's abort
// (StopStreamForAbort, InterruptFetches) may come from another thread while
// a fetch runs in Fetch; the exports' gate (instrument/units/fetch_gate.h)
// lets EndAbortedAcquisition run only once the fetch has left. The
// transport's interface thread calls StoreData for each pair; it reads the
// mode and the initiated flag, which are atomics, and writes only through
// the pair decoder, whose fields callers read are atomics too. Destruction
// ends the interface thread before anything it reads is freed.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "wz/core/calibration/corrections.h"
#include "wz/core/data/pair_decoder.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/transport/device_interface.h"
#include "wz/core/transport/data_sink.h"
#include "wz/core/transport/device_command.h"
#include "wz/core/wz_api.h"
#include "wz/engines/audio/audio_engine.h"
#include "wz/engines/engine_factory.h"
#include "wz/engines/iq/iq_engine_interface.h"
#include "instrument/rings/iq_read_point_marks.h"
#include "wz/engines/realtime/realtime_engine.h"
#include "wz/engines/sweep/sweep_engine_interface.h"
#include "wz/engines/tg_sweep/tg_sweep_engine.h"

namespace wz {

// Operating modes.
inline constexpr int32_t kModeIdle = -1;
inline constexpr int32_t kModeSweepAcq = 0;
inline constexpr int32_t kModeRealTime = 1;
inline constexpr int32_t kModeIQ = 4;
inline constexpr int32_t kModeAudio = 7;
inline constexpr int32_t kModeTgSweep = 8;

// Power states of the WZ50D.
inline constexpr int32_t kPowerOn = 0;
inline constexpr int32_t kPowerStandby = 1;

struct OpenedDevice;

class Device : public DataSink {
 public:
  // 64 KiB flash pages the unit reads: 0..48.
  static constexpr uint32_t kLastReadPage = 48;
  static constexpr int kMaxUARTStreamEntries = 8;

  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the unit with `serial`: its transport, its model's device and the
  // model's open sequence. On a status >= 0 (0, or the warnings of
  // OpenDevice) `opened` holds the device and a fresh settings record of its
  // model; on a negative status the unit has been preset, so that it
  // restarts cleanly for another attempt, and `opened` is left as it was.
  static wzStatus OpenBySerial(int32_t serial, OpenedDevice& opened);
  // The model's open sequence: >= 0 opened (0, or the warnings 6 and 9 of
  // the calibration check), < 0 failed.
  virtual wzStatus OpenDevice() = 0;
  virtual wzStatus CloseDevice() = 0;
  virtual wzStatus InitCorrections() = 0;
  virtual wzStatus SelfCalIF() = 0;
  // Power control exists on the WZ50D only: the base answers on and does
  // nothing.
  virtual wzStatus SetPowerState(int32_t state);
  virtual wzStatus GetPowerState(int32_t& state) const;
  virtual bool IsInStandby() const { return false; }
  // The acquisition plans of the model.
  virtual wzStatus ConfigureSweep(uint32_t flag) = 0;
  virtual wzStatus ConfigureIQ(uint32_t flag) = 0;
  // Real-time spectrum at a fixed LO: -4 when span or RBW lie outside the
  // model's limits, nothing built. Not reached through Initiate, whose gate
  // admits sweeps and I/Q only.
  virtual wzStatus ConfigureRealTime(uint32_t flag) = 0;
  // Audio demodulation of the settings' audio record at a fixed LO near its
  // centre. Not reached through Initiate either.
  virtual wzStatus ConfigureAudio() = 0;
  // The tracking-generator sweep over the settings' span in their TG sweep
  // size, with the accessory of the transport: -17 when the firmware cannot
  // drive the accessory, nothing changed; -6, idle, when the engine cannot
  // be built. Not reached through Initiate either; the sweep fetch then runs
  // its passes.
  virtual wzStatus ConfigureTGSweep(uint32_t flag) = 0;

  // Resets the host's view of the unit before the model's open sequence.
  void InitDevice();

  // Queue the device's command, its second command, or `command` in the
  // transport's slot (waiting while the slot is full). -14 when the
  // transport has ended, else 0.
  wzStatus AddCommand();
  wzStatus AddSecondCommand();
  wzStatus AddCommand(const DeviceCommand& command);

  int32_t GetDeviceType() const;
  int32_t GetRev() const;
  bool IsWZ50D() const;
  bool IsIdle() const { return mode_.load() == kModeIdle; }
  bool IsStreaming() const override;
  bool ExpectingExternalTriggers() const;

  // Starts an acquisition in `mode` from `settings`: only sweep (0) and I/Q
  // (4) pass, anything else is -4 with nothing changed. The running
  // acquisition is aborted first; when its stop request did not reach the
  // unit, the transport's status, with the stream left running. Else the
  // plan's status, negative when it refused. After a failure the fetches
  // refuse (Fetch) until an initiate succeeds.
  wzStatus Initiate(const Settings& settings, uint32_t mode, uint32_t flag);
  // Stops the acquisition: -3 when idle, else 0 once the unit has the stop
  // request. A stop request whose write failed gives the transport's status
  // (-15, or -14 for a unit that is gone) and leaves the stream running, so
  // that another abort sends it again.
  wzStatus Abort();
  // The client's abort, which may come from another thread while a fetch
  // runs in Fetch, in three steps. StopStreamForAbort sends a stream's stop
  // beside the fetch (the transport's business alone, which a stream's fetch
  // does not touch): 0, at once when no stream runs, else as Abort reports a
  // failed stop, and the abort ends there, the fetch left running.
  // InterruptFetches (any thread) wakes the fetch's waits on the transport
  // and stops the engines in place: the fetch leaves, and its export gives
  // -20. Once it has left, EndAbortedAcquisition stops the acquisition as
  // Abort does and lets fetches wait again.
  wzStatus StopStreamForAbort();
  void InterruptFetches();
  wzStatus EndAbortedAcquisition();
  // Runs a fetch export's body (GetSweep, GetIQ, GetRealTimeFrame, GetAudio).
  // -3 after an initiate that failed, until an initiate succeeds or an abort
  // ends what runs: what a stream whose stop was lost still delivers belongs
  // to the configuration before, not to the one the caller asked for.
  template <typename Body>
  wzStatus Fetch(Body&& body) {
    if (initiateFailed_.load()) return wzDeviceNotConfiguredErr;
    return body();
  }
  void DestroyEngines();
  // The sweep fetch of wzFetchTrace: queues the sweep command, lets the
  // engine finish the traces (sweep-length values to each non-null pointer)
  // and reports the unit's state before the engine's status. -3 when no
  // sweep runs.
  // A tracking-generator sweep runs its primary pass (and its secondary
  // pass when the settings ask for it), each answered with a pass's data; a
  // pass the transport failed ends the acquisition and returns the
  // transport's status, one whose rows did not all come within a generous
  // bound -15.
  template <typename T>
  wzStatus GetSweep(T* min, T* max);
  // The I/Q fetch of wzGetIQ: fills the packet from the filtered I/Q engine
  // (unused trigger slots get `triggerSentinel`) and reports the unit's
  // state before the engine's status. -3 unless streaming I/Q; -17 when the
  // plan built the raw engine, which serves no packets.
  wzStatus GetIQ(wzIQPacket* packet, int32_t triggerSentinel);
  // The real-time fetch: the next frame into the non-null buffers (see
  // RealTimeEngine::GetSweepFrame), then the unit's state before the
  // engine's status. -3 unless a real-time acquisition runs.
  wzStatus GetRealTimeFrame(float* min, float* max, float* density, float* persistence);
  // The shortest signal a real-time frame is sure to show at full level (s);
  // -3 unless a real-time acquisition runs.
  wzStatus GetRealTimePoi(double& seconds) const;
  // The audio fetch: the next 4096 samples at 32 kHz (see AudioEngine::Get),
  // then the unit's state before the engine's status. -3 unless
  // demodulating.
  wzStatus GetAudio(float* audio);
  // Hands a new audio record to a running audio engine; nothing otherwise.
  void UpdateAudioSettings(const AudioConfig& config);
  // Releases the I/Q store's memory (hundreds of megabytes after a fast
  // stream); the next stream allocates it again. -10 unless idle.
  wzStatus FreeIQBuffer();
  // The unit restarts into its boot program.
  wzStatus Preset();

  // Maintenance overrides of the plans' IF centre and LO offset, used from
  // the next plan on.
  void SetIFOffsetOverride(double ifOffset, double loOffset, bool useIfOffset);
  // The IF offset (a fraction of the 20 MHz IF) moves the analysed quarter
  // of the spectrum by that fraction of its width: beyond +-0.5 it would
  // read bins outside the half spectrum the unit digitises. The LO offset
  // (Hz) shifts the LO and IF words, which alignment moves by a few MHz (the
  // WZ50A's spur avoidance by 10 MHz): beyond +-20 MHz, one IF span, no
  // unit is aligned, and far beyond the words' 16 bits overflow.
  static constexpr double kMaxIFOffsetFraction = 0.5;
  static constexpr double kMaxLOOffsetHz = 20e6;
  static bool IsPlausibleIFOffset(double ifOffset, double loOffset) {
    return std::fabs(ifOffset) <= kMaxIFOffsetFraction && std::fabs(loOffset) <= kMaxLOOffsetHz;
  }

  wzStatus GetTimebaseCorrection(double* ratio) const;
  // -4 for a ratio no unit has (Corrections::IsPlausibleOscRatio).
  wzStatus SetTimebaseCorrection(double ratio);
  wzStatus GetWZ50DTuningValue(uint16_t* value) const;
  wzStatus SetWZ50DTuningValue(uint16_t value);

  // Flash: a 64 KiB page into dst (false for a page beyond 48, without
  // touching the unit, or when the transfer failed); the whole flash and
  // the calibration region; 256-byte page writes; erasing.
  bool ReadFlashPage(uint32_t page, uint8_t* dst);
  bool ReadFullFlash(std::vector<uint8_t>& dst);
  bool ReadCalData(std::vector<uint8_t>& dst);
  bool WriteFlashPage(uint32_t page, const uint8_t* src);
  bool ClearFlash();
  wzStatus GetCoreBandBias(uint16_t* table);
  wzStatus WriteCoreBandBias(const uint16_t* table);
  wzStatus HasGeneratedCBB(bool& fresh) const;

  // The tracking-generator accessory, owned by the transport.
  TGInterface& TrackingGenerator() { return transport_->TrackingGenerator(); }
  // A thru reference for the tracking-generator sweep: flag 1 the first
  // (any time), flag 2 the second (once the first is stored, else -4); -3
  // unless that sweep runs, -4 for another flag.
  wzStatus RequestTgThru(int32_t flag);
  int32_t TgCalState() const { return tgCalState_.load(); }

  // Ports and the WZ50D's UART.
  wzStatus ConfigurePortIO(uint32_t port1, uint32_t port2, bool force);
  wzStatus ConfigureUARTRate(int32_t rate);
  wzStatus SetUARTSweeping(const double* frequencies, const uint8_t* data, int32_t count);
  wzStatus DisableUARTSweeping();
  // At most kMaxUARTStreamEntries entries (the command's room); more is -4.
  wzStatus SetUARTStreaming(const uint8_t* data, const uint32_t* counts, int32_t count);
  wzStatus DisableUARTStreaming();
  wzStatus ConfigurePortForUARTSwitching(uint32_t mode);
  wzStatus StopUARTDoppler();
  wzStatus WriteUARTImm(uint8_t data);

  // DataSink: the interface thread's pairs.
  int StoreData(int16_t* buffer1, int16_t* buffer2, int blocksPerStep, int blockIndex) override;
  int SweepBlocksPerStep() const override { return sweepInfo_.blocksPerStep; }

  bool Valid() const { return valid_; }
  int32_t SerialNumber() const { return serial_; }
  int32_t FirmwareVersion() const { return firmware_; }
  // The serial number the transport was opened for.
  int32_t TransportSerial() const { return transport_->Serial(); }
  int32_t Mode() const { return mode_.load(); }
  // Tests put an open device into a streaming mode whose plans the library
  // does not build yet, to see what refuses to run beside a stream.
  void SetModeForTesting(int32_t mode) { SetMode(mode); }
  const Settings& SettingsCopy() const { return *settings_; }
  const SweepInfo& GetSweepInfo() const { return sweepInfo_; }
  Corrections& GetCorrections() { return *corrections_; }
  const PairDecoder& Decoder() const { return decoder_; }
  double OscillatorRatio() const { return oscRatio_; }
  uint32_t PortWord() const { return portWord_.load(); }

 protected:
  struct UARTStreamState {
    uint32_t data;
    uint32_t countMinusOne;
  };

  // Ends the interface thread, which calls this device as its DataSink: the
  // model's destructor calls it last, before any part of the device goes
  // (the thread would otherwise call a half-destroyed object).
  void EndInterfaceThread() { transport_.reset(); }

  // Takes the transport and registers with it; the model supplies the
  // settings copy and the corrections.
  // The transport is taken by reference so that a model may read it while
  // building its corrections in the same initialiser list.
  Device(std::unique_ptr<DeviceInterface>&& transport, std::unique_ptr<Settings> settings,
         std::unique_ptr<Corrections> corrections);

  // Reads a 64 KiB flash page; the transfer status (-14 when the transport
  // has ended).
  wzStatus ReadFlashPageStatus(uint32_t page, uint8_t* dst);
  // Reads flash pages 8.. into `image` (its size in whole pages), stopping
  // at the first failed page with its status.
  wzStatus ReadCalibrationPages(std::vector<uint8_t>& image);
  // ReadCalibrationPages, then takes serial number and
  // firmware version from a programmed header, else marks the device not
  // valid. 0 when every page arrived.
  wzStatus ReadCalibrationImage(std::vector<uint8_t>& image);
  // The sweep information of an idle unit, and a cleared command.
  void ResetSweepInfo();
  // Waits until the transport has taken every queued command.
  void WaitForEmptySlot();
  wzStatus ConfigurePortIO_50D(uint32_t port1, uint32_t port2);
  wzStatus SendPortWord(uint32_t word);
  void SetMode(int32_t mode) { mode_.store(mode); }
  // The end of a sweep fetch whose command is queued: waits until the
  // transport has read the sweep, then `collect`s the engine's result. A
  // failed transfer's status, without collecting; -14 when the transport
  // has ended, -20 when the client aborted. The engine restarts after a sweep that did not all come.
  template <typename Collect>
  wzStatus FinishSweep(SweepEngineInterface& engine, Collect collect) {
    const wzStatus transfer = AwaitSweepData();
    const wzStatus collected = transfer != wzNoError ? transfer : collect();
    // Rows of a sweep whose data did not all come would shift the next one.
    if (collected == wzUSBTimeoutErr || transfer != wzNoError) engine.Restart();
    return collected;
  }
  // Waits until the interface thread has read the queued sweep (each
  // transfer bounded by its time-out): its transfer status, -14 when the
  // transport has ended, -20 as soon as the client aborts.
  wzStatus AwaitSweepData();
  // The engine of a sweep, held by whoever uses it: an abort from another
  // thread stops it and lets go, and the last user destroys it.
  std::shared_ptr<SweepEngineInterface> CurrentSweepEngine() const;
  // The sweep plans' last step: the engine of `kind` over the sweep
  // information (and the WZ50A's `residuals`), replacing any. -6 (and no
  // engine) when memory for it cannot be had.
  wzStatus InstallSweepEngine(SweepEngineKind kind, const ResidualInfo& residuals = {});
  void SetInitiated(bool initiated) { initiated_.store(initiated); }
  // The I/Q plans' last step: whether the stream reports external triggers,
  // then the raw engine when `direct`, else the filtered one with the IF
  // gains of the stream's patch; it replaces any I/Q engine. -6 (and no
  // engine) when it cannot be built.
  wzStatus InstallIQEngine(bool expectTriggers, bool direct, std::vector<double> gains);
  // The real-time plans' last step: the engine over the sweep information
  // with the plan's correction array, replacing any; the command is queued
  // and the mode set. -6 (and no engine) when it cannot be built.
  wzStatus InstallRealTimeEngine(const std::vector<double>& corrections, bool bandZeroAware);
  // The audio plans' last step: the engine for the receiver tuned to
  // `tunedFrequency`, replacing any; the command is queued and the mode
  // set. -6 (and no engine) when it cannot be built.
  wzStatus InstallAudioEngine(double tunedFrequency, bool inverted, bool bandZero);
  // The tracking-generator plans' first step: stops what runs and lets the
  // unit finish what it sends, so that no earlier pair reaches the new
  // engine.
  void StopForTgPlan();
  // Their last step: the engine over the sweep information and the
  // accessory, with the corrections of the two passes, replacing any; mode
  // 8. `flagA`: the WZ50A's slice geometry. -6 (and no engine) when it
  // cannot be built.
  wzStatus InstallTgEngine(bool flagA, const std::vector<double>& primary, const std::vector<double>& secondary);

  std::unique_ptr<DeviceInterface> transport_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Corrections> corrections_;
  SweepInfo sweepInfo_;
  DeviceCommand command_;
  DeviceCommand secondCommand_;
  PairDecoder decoder_;
  std::vector<int16_t> samples_;

  bool valid_ = true;
  int32_t serial_ = 0;
  int32_t firmware_ = 0;
  double oscRatio_ = 1.0;

  // Read by the interface thread when it looks for external triggers.
  std::atomic<uint32_t> portWord_{0};
  std::atomic<bool> uartStreamingActive_{false};
  std::atomic<bool> port2TriggerMode_{false};
  uint32_t uartRate_ = 0;
  bool uartMode_ = false;
  std::vector<UARTSweepState> uartSweepList_;
  std::vector<UARTStreamState> uartStreamList_;

 private:
  std::atomic<int32_t> mode_{kModeIdle};
  mutable std::mutex engineMutex_;
  std::shared_ptr<SweepEngineInterface> sweepEngine_;  // guarded by engineMutex_
  // The filtered I/Q engine's ring lives here, so that its memory is
  // allocated once per device rather than per stream.
  instrument::IQSampleStore iqStore_;
  std::shared_ptr<IQEngineInterface> iqEngine_;  // guarded by engineMutex_
  std::atomic<bool> iqTriggers_{false};
  std::shared_ptr<RealTimeEngine> realTimeEngine_;  // guarded by engineMutex_
  std::shared_ptr<RealTimeEngine> CurrentRealTimeEngine() const;
  std::shared_ptr<AudioEngine> audioEngine_;  // guarded by engineMutex_
  std::shared_ptr<AudioEngine> CurrentAudioEngine() const;
  std::shared_ptr<IQEngineInterface> CurrentIQEngine() const;
  std::shared_ptr<TGSweepEngine> tgEngine_;  // guarded by engineMutex_
  std::shared_ptr<TGSweepEngine> TgEngine() const;
  // References to every engine, taken together under engineMutex_ and
  // stopped outside it: a fetch blocked in an engine takes the lock on its
  // way out, and its own reference keeps the engine alive until it has left.
  struct EngineRefs {
    std::shared_ptr<SweepEngineInterface> sweep;
    std::shared_ptr<IQEngineInterface> iq;
    std::shared_ptr<RealTimeEngine> realTime;
    std::shared_ptr<AudioEngine> audio;
    std::shared_ptr<TGSweepEngine> tg;
    void StopAll() const;
  };
  EngineRefs EnginesInUse() const;
  EngineRefs TakeEngines();
  template <typename T>
  wzStatus GetTgSweep(T* min, T* max);
  // Arms the accessory for `pass`, queues its command and waits until the
  // transport has read its data and the worker has processed every point.
  wzStatus RunTgPass(TGSweepEngine& engine, int pass);
  // The interface thread's part of an I/Q stream: triggers, time, engine.
  int StoreIQ(const int16_t* buffer1, const int16_t* buffer2);
  // Sends the unit the stop of its stream: 0 once it has it, else the
  // transport's status.
  wzStatus SendStopRequest();
  // Initiate's steps after its mode gate.
  wzStatus StartAcquisition(const Settings& settings, uint32_t mode, uint32_t flag);
  // Abort's steps after a stream's stop reached the unit: idle, the engines
  // gone. -3 when idle already.
  wzStatus EndAcquisition(bool wasStreaming);
  // Set by InterruptFetches: a fetch's waits on the transport give up.
  // Cleared once the interrupted fetch has left, or, should it not have left
  // within the abort's bound, by the next initiate.
  std::atomic<bool> fetchesInterrupted_{false};
  std::atomic<bool> initiateFailed_{false};
  // Advanced by the tracking-generator sweep's thread.
  std::atomic<int32_t> tgCalState_{kTgCalNone};
  std::atomic<bool> initiated_{false};
};

// An opened unit: its device and the settings record its exports edit.
struct OpenedDevice {
  std::unique_ptr<Device> device;
  std::unique_ptr<Settings> settings;
};

}  // namespace wz
