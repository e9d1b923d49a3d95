#pragma once

// Device: one open YQ70 behind a slot of the device table. It owns the
// unit's transport, its corrections and front-end programmer, the settings
// records (DeviceState, which it derives from), the three aux readers,
// the GPS calibration record and at most one acquisition engine. Each export
// checks its arguments and then calls one method declared here or one setter
// of DeviceState.
//
// Modes: idle, sweep (1) and I/Q streaming (3) through Configure; the
// ConfigureX methods build the other engines (real time, the I/Q sweep
// list, audio, the full-band capture, the narrow-RBW sweep), which no export
// reaches yet. Streaming (the real-time, I/Q streaming and audio modes) keeps
// the unit sending data: no command may be sent then, and the methods that
// would send answer yqInvalidConfigurationErr. "Sends" below means the call
// talks to the unit and returns the transport's status afterwards (0, or
// yqConnectionLostErr, which stays).
//
// Threading: methods run on the caller's thread; calls on one device must not
// overlap. UpdateAuxData(const AuxData&) also runs on engine threads for every
// aux block they receive: what it writes and callers read (framing flag, time
// of the last block, firmware version) is atomic, and the timebase values and
// the GPS calibration record are guarded by timebaseMutex_. The caller-side
// refresh UpdateAuxData() uses the transport's slot 0, so it runs only while
// no stream does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "instrument/units/engine_slots.h"
#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_status_reader.h"
#include "yq/core/aux/aux_trigger_reader.h"
#include "yq/core/aux/gps_record_file.h"
#include "yq/core/aux/ubx.h"
#include "yq/core/calibration/corrections.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/device/yq_device_state.h"
#include "yq/core/transport/device_interface.h"
#include "yq/core/yq_api.h"
#include "yq/engines/full_band_iq/full_band_iq_engine.h"
#include "yq/engines/engine_factory.h"
#include "yq/engines/narrow_sweep/narrow_sweep_engine.h"
#include "yq/engines/iq_sweep_list/iq_sweep_list_engine.h"

namespace yq {

class CommandList;

struct FirmwareVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

class Device;
// The sweep-list fetches refuse a null destination: the engine's thread
// would write through it. The engines' destructors end what they have queued.
using EngineSlots = instrument::EngineSlots<
    Device,
    instrument::SlotStatuses<YqStatus, yqInvalidConfigurationErr, yqNullPtrErr, instrument::NullDestinations::kRefused>,
    yqModeIQSweepList, instrument::QueuedSweeps::kLeftToEngines, SweepEngineInterface, RealTimeEngine,
    IQEngineInterface, AudioEngine, IQSweepListEngine>;

class Device final : public DeviceState, public EngineHost, public EngineSlots {
 public:
  // The aux data count as stale after this long (ms); the queries then read
  // the unit's state afresh.
  static constexpr uint64_t kAuxStaleMs = 1000;
  static constexpr int kDefaultUARTDivisor = 164;  // about 0.5 MBd
  // The front end settles this long after leaving standby (ms).
  static constexpr int kPowerUpSettleMs = 50;

  // Connects to the unit and creates and initialises its Device. On a status
  // >= 0 `device` holds it and the status is the warning the open reports; on a
  // negative status nothing is left open.
  static YqStatus OpenUSB(int serial, std::unique_ptr<Device>& device);
  // Takes ownership of a connected transport; loads the corrections of its
  // calibration image and chooses the timebase start value (the newest of
  // the image's tuning values and the GPS calibration record). Sends nothing.
  explicit Device(std::unique_ptr<DeviceInterface> transport);
  // Stops the engine (joining its threads) before the transport goes.
  ~Device();

  // ------------------------------------------------------------- life

  // Programs the front end, reference, GPS discipline and timebase, then
  // reads the unit's state. 0; yqInvalidCalData when the calibration image
  // failed its check; the status of the state read when it failed.
  YqStatus InitializeDevice();
  // Stops the engine and puts the unit into standby. 0.
  YqStatus CloseDevice();
  // Stops the engine; the device becomes idle. Sends nothing, unless
  // InterruptFetches cut a sweep short: the unit's stream is then brought
  // back in step (DeviceInterface::AlignXfers, 100 ms and more). 0.
  YqStatus Abort();
  // Any thread, while a fetch may wait on another (yqAbort, yqCloseDevice,
  // yqPresetDevice): ends the waits of the fetches under way, which return
  // yqAbortedErr; frees nothing. Abort (or the close, which aborts) follows
  // on the same thread once they have left.
  void InterruptFetches();
  // Restarts the unit into its boot program (3000 ms); the caller then
  // closes the device. 0.
  YqStatus Preset();
  // Destroys every engine (joining its threads), the audio engine before the
  // I/Q engine it reads from; the device becomes idle.
  void DestroyEngines();
  // The configuration gate: sweep and I/Q streaming only (others
  // yqInvalidConfigurationErr with nothing changed). Powers the unit on,
  // takes its temperature for the corrections, resends the timebase unless
  // GPS disciplines it, and builds the engine. A failure leaves it idle.
  YqStatus Configure(YqMode mode);
  YqMode GetCurrentMode() const { return mode_; }

  // The modes the gate does not admit, each prepared as Configure prepares
  // (the previous engines destroyed first) and built from its settings
  // record. The device enters the mode unless the plan failed (negative
  // status: idle); a warning of the plan is not passed on.
  YqStatus ConfigureRealTime();     // real time (2)
  YqStatus ConfigureIQSweepList();  // I/Q sweep list (4)
  // Audio (5) over an I/Q engine of its own, which rewrites the I/Q record
  // to the audio centre; a warning of the I/Q plan leaves the device idle.
  YqStatus ConfigureAudio();
  YqStatus ConfigureFullBandIQ();   // full-band capture (100), at the full-band LO
  YqStatus ConfigureNarrowSweep();  // sweep (1) by the narrow-RBW engine

  // ------------------------------------------------ power, reference, ports

  YqStatus SetPowerState(YqPowerState state);  // not streaming; sends when it changes
  YqStatus GetPowerState(YqPowerState& state) const;
  YqStatus SetReference(YqReference reference);  // not streaming; sends when it changes
  YqStatus GetReference(YqReference& reference) const;
  YqStatus SetGPIOPort(YqGPIOFunction function);  // idle only; sends
  YqStatus GetGPIOPort(YqGPIOFunction& function) const;
  // Idle only. The divisor of the unit's 81.92 MHz clock nearest to `baud`,
  // held within 1..32768 (computed in double: any finite rate, 0 and
  // negative ones included, gives a divisor in range). Sends when the port
  // is a UART.
  YqStatus SetUARTBaudRate(double baud);
  YqStatus GetUARTBaudRate(float& baud) const;
  // Port yqGPIOUARTDirect and not streaming only; sends.
  YqStatus WriteUARTDirect(uint8_t byte);
  YqStatus SetFanSetPoint(float celsius);  // not streaming; sends
  // Refreshes the aux data first when not streaming (a failure is returned).
  YqStatus GetFanSettings(float* setPoint, float* reading);

  // ----------------------------------------------------------- timebase

  // Not streaming. The applied DAC value becomes v + the corrections' tuning
  // offset (modulo 2^16); sends it.
  YqStatus SetCoarseTuneVal(uint16_t value);
  // Null: nothing written. 0.
  YqStatus GetCoarseTuneVal(uint16_t* value) const;
  YqStatus SetGPSTimebaseUpdate(YqBool enabled);  // not streaming; sends when it changes
  YqStatus GetGPSTimebaseUpdate(YqBool& enabled) const;

  // ----------------------------------------------------------- aux data

  // Fetches the unit's aux blocks on slot 0 and hands the first to the
  // dispatcher. 0, or the transport's status when the read went bad.
  YqStatus UpdateAuxData();
  // The aux dispatcher: framing flag, firmware version, the three readers,
  // and the timebase DAC value GPS discipline chose (recorded in the GPS
  // calibration file when it moves by 8 or more). Any thread.
  void UpdateAuxData(const AuxData& block) override;
  bool HasFramingIssues() const override { return framing_.load(std::memory_order_relaxed); }
  // Refreshes when stale; non-null outputs from the status reader.
  YqStatus GetDeviceDiagnostics(float* voltage, float* current, float* temperature);

  // ---------------------------------------------------------------- GPS

  YqStatus GetGPSState(YqGPSState& state);  // refreshes when stale
  // Refreshes first when asked and not streaming (a failure is returned
  // after the reader's outputs are written).
  YqStatus GetGPSInfo(YqBool refresh, YqBool* updated, GPSInfo* info, char* nmea, int* nmeaLen);
  YqStatus GetGPSHoldOverInfo(YqBool* usingHoldover, uint32_t* lastUpdate) const;
  // Not streaming. 1..kMaxGPSWriteBytes bytes (the exports check), zero-padded
  // to whole words; sends.
  YqStatus WriteToGPS(const uint8_t* data, int length);
  // Idle only; yqGPSErr for any GPS problem. Polls the receiver's CFG-NAV5,
  // waits up to 25 x 100 ms for its reply and writes it back with the model.
  YqStatus SetGPSPlatformModel(YqGPSPlatformModel model);

  // Bytes one command packet carries to the receiver (two words per 4 bytes).
  static constexpr int kMaxGPSWriteBytes = 1024;

  // -------------------------------------------------- queries, maintenance

  int GetSerialNumber() const { return transport_->SerialNumber(); }
  FirmwareVersion GetVersionInfo() const;
  // Null: nothing written. 0.
  YqStatus GetCalInfo(uint32_t* date) const;
  YqStatus GetDeviceTempRange(YqTempRange& range) const { return corrections_.GetDeviceTempRange(range); }
  YqStatus SetCorrectionMode(YqCorrectionMode mode) { return corrections_.SetCorrectionMode(mode); }
  YqStatus SetCorrectionIndex(int index) { return corrections_.SetCorrectionIndex(index); }
  // Replaces the corrections' image; under the timebase lock, since engine
  // threads read its tuning offset when GPS discipline moves the DAC.
  YqStatus ManualLoadCorrections(const YQ70CalData* cal);
  bool HasDithering() const { return statusReader_.HasDithering(); }
  // The unit's calibration image holds a calibration.
  bool HasCorrections() const;

  // ------------------------------------------------------------- fetches

  // Each yqInvalidConfigurationErr unless the mode and its engine match.
  // GetSweep takes the stepped sweep engine, else the narrow one. The I/Q
  // sweep list's fetches are EngineSlots'.
  YqStatus GetSweep(float* sweepMin, float* sweepMax, int64_t* timestamp);
  YqStatus GetRealTimeFrame(RealTimeFrame& frame);
  YqStatus GetAudio(float* audio);
  YqStatus GetIQFullBand(float* iq);
  YqStatus GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp,
                 YqBool purge, int* sampleLoss, int* samplesRemaining);
  YqStatus GetIQCorrection(float& scale) const;
  YqStatus GetIQParameters(double* sampleRate, double* bandwidth) const;
  YqStatus GetSweepSettings(SweepSettings& settings) const;
  YqStatus GetRealTimeSettings(RealTimeSettings& settings) const;

  // --------------------------------------------------- EngineHost

  DeviceInterface& Transport() override { return *transport_; }
  yq::Corrections& Corrections() override { return corrections_; }
  YQ70Config& FrontEnd() override { return frontEnd_; }
  AuxStatusReader& StatusReader() override { return statusReader_; }
  AuxTriggerReader& TriggerReader() override { return triggerReader_; }
  AuxGPSReader& GPSReader() override { return gpsReader_; }
  instrument::IQRingStorage& IQStorage() override { return iqStorage_; }

 private:
  // The audio type and IF bandwidth reach a running audio engine, from its
  // next block on.
  void AudioSettingsChanged() override;
  // The real-time, I/Q and audio modes keep the unit streaming.
  bool Streaming() const;
  bool Idle() const { return mode_ == yqModeIdle; }
  // Not streaming and the last aux block over kAuxStaleMs old: refresh.
  YqStatus RefreshAuxIfStale();
  // An empty command of one packet, for the words of one setting.
  static CommandList OnePacket();
  // Sends one command; the transport's status after it.
  YqStatus Send(const CommandList& command);
  YqStatus SendWords(const uint32_t* words, int count);
  YqStatus SendReference();
  YqStatus SendGPSDOCommand();
  YqStatus SendUARTConfiguration();
  // Resends the coarse tune value unless GPS disciplines the timebase.
  YqStatus UpdateDeviceTimebase();
  // Follows the DAC value the unit's GPS discipline chose.
  void FollowDisciplinedDac(uint32_t dac);
  // The receiver's reply to a CFG-NAV5 poll, when one came whole and sound.
  std::optional<UBXMsg> AwaitNav5Reply();
  SweepPlanDevice PlanDevice() const;
  // What every configuration does before its plan: the engines destroyed,
  // the unit powered on, the temperature state and readers refreshed, the
  // timebase resent unless GPS disciplines it. 0, or the failure (idle).
  YqStatus PrepareForPlan();
  // Runs the plan of `mode`; its status.
  YqStatus BuildEngineFor(YqMode mode);
  // PrepareForPlan, BuildEngineFor and EnterMode.
  YqStatus ConfigureAs(YqMode mode);
  // The device enters `mode` when the plan did not fail and left the mode's
  // engine; otherwise it is idle with no engine. 0 or the plan's failure.
  YqStatus EnterMode(YqMode mode, YqStatus planned);
  // The device is in `mode` and holds the engine that serves its fetches.
  bool ServesMode(YqMode mode) const;

  // Destroyed last: the engines' threads use it until they are joined.
  std::unique_ptr<DeviceInterface> transport_;

  std::atomic<bool> framing_{false};
  // InterruptFetches cut a sweep short; the abort that follows on the same
  // thread realigns the stream.
  bool sweepCut_ = false;
  YqMode mode_ = yqModeIdle;
  YqPowerState powerState_ = yqPowerStandby;
  std::atomic<uint64_t> lastAuxTicks_{0};  // GetSystemTicks (ms) of the last aux block handled

  mutable std::mutex timebaseMutex_;
  uint16_t coarseTune_ = 0x8000;   // guarded by timebaseMutex_
  uint16_t appliedDac_ = 0x8000;   // guarded by timebaseMutex_: coarse + tuning offset, as sent
  GPSCal gpsCal_;            // guarded by timebaseMutex_

  std::atomic<int> firmwareMajor_{0};
  std::atomic<int> firmwareMinor_{0};
  std::atomic<int> firmwareRevision_{0};

  yq::Corrections corrections_;
  YqReference reference_ = yqRefInternal;
  YqGPIOFunction gpioPort_ = yqGPIOTriggerIn;
  std::atomic<YqBool> gpsTimebaseUpdate_{yqFalse};
  int uartDivisor_ = kDefaultUARTDivisor;
  YQ70Config frontEnd_;
  SweepBinOffsets binOffsets_;

  AuxStatusReader statusReader_;
  AuxTriggerReader triggerReader_;
  AuxGPSReader gpsReader_;

  // Fetch buffer of UpdateAuxData(): one aux block, 8-byte aligned.
  std::unique_ptr<AuxData> auxBuffer_;

  // The engine slots of the modes only this family has, beside EngineSlots',
  // filled by the configurations and emptied by DestroyEngines. One engine
  // serves a mode, the audio engine excepted, which reads from the I/Q
  // engine.
  std::unique_ptr<NarrowSweepEngine> narrowEngine_;
  std::unique_ptr<FullBandIQEngine> fullBandEngine_;
};

}  // namespace yq
