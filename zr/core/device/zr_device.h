#pragma once

// Device: one open zr unit behind a slot of the device table. It owns the
// transport, the calibration corrections, the front-end state, the aux readers
// and at most one measurement engine; its settings records and identity are
// the DeviceState it derives from. Each export checks its arguments and then
// calls exactly one method declared here (or one setter of DeviceState).
//
// Methods run on the caller's thread; calls on one device must not overlap.
// Statuses follow ZrStatus: "busy" below means streaming (mode > 1), sweeps
// still queued or a custom-data engine built, answered with -8 rather than
// waiting; "sends" means the call talks to the unit and returns the
// transport's transfer status (0 or -6).
//
// Threading: UpdateAuxData(const AuxData&, ...) also runs on engine threads,
// for every aux block they receive. What it writes and callers read (sync
// flag, timebase DAC values, GPS discipline, time of the last block) is
// atomic, and the GPS calibration record is guarded by gpsCalMutex_. The
// caller-side refreshes (UpdateAuxData(bool) and the queries built on it)
// use the transport's slot 0, so they run only while no engine does: idle, or
// sweep mode with no sweep queued.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instrument/units/engine_slots.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "zr/core/transport/command_list.h"
#include "zr/core/calibration/corrections.h"
#include "zr/core/settings/device_records.h"
#include "zr/core/device/zr_device_state.h"
#include "zr/core/frontend/lorf.h"
#include "zr/core/settings/settings.h"
#include "zr/core/zr_api.h"
#include "zr/engines/engine_factory.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/sweep/sweep_engine_host.h"

namespace zr_test {
struct DeviceTestAccess;
}  // namespace zr_test

namespace zr {

class DeviceInterface;
struct AuxData;

// The ZR90 LO calibration mode (process-wide, off at load): read when a ZR90
// is initialised; set by zrAdmin90SetLOCalMode.
void SetZR90LOCalMode(bool enabled);
bool IsZR90LOCalMode();

// The sweep plan Configure(sweep) runs for a sweep record (its RBW already
// limited to 12.5 Hz .. 12.5 MHz) and the device's preselector switch: the
// normal or the fast one.
SweepPlanKind ChooseSweepPlan(const ZrSweepSettings& settings, bool preselector);

// Serves its engines as their SweepEngineHost and IQEngineHost: they see only the
// transport, the aux handling and the readers.
class Device;
// The sweep-list fetches hand a null destination on to the engine. Queued
// sweeps are completed and their traces discarded before the engines go.
using EngineSlots = instrument::EngineSlots<
    Device,
    instrument::SlotStatuses<ZrStatus, zrInvalidConfigurationErr, zrNullPtrErr, instrument::NullDestinations::kForwarded>,
    zrModeIQSweepList, instrument::QueuedSweeps::kFinishedFirst, SweepEngineInterface, RealTimeEngineInterface,
    IQEngineInterface, AudioEngineInterface, IQSweepListEngineInterface>;

class Device : public DeviceState, public SweepEngineHost, public IQEngineHost, public EngineSlots {
 public:
  // Takes ownership of a connected transport. Null builds a device with no
  // unit behind it (tests of the exports): every transfer fails.
  explicit Device(DeviceInterface* transport);
  // Stops the engines (joining their threads) before the transport goes.
  ~Device() override;

  // ------------------------------------------------ life, power, network

  // Connects to the unit (booting it into its run program and reading its
  // calibration as needed), creates and initialises its Device. On a status
  // >= 0 `device` holds it and the status is the warning the open reports
  // (8 calibration newer than the library, 9 checksum failed); on a negative
  // status nothing is left open. Defined in zr_device_open.cpp.
  static ZrStatus OpenUSB(int serialNumber, std::unique_ptr<Device>& device);
  static ZrStatus OpenNetworked(const char* hostAddr, const char* deviceAddr, uint16_t port,
                                std::unique_ptr<Device>& device);

  // Reads aux blocks until the unit's converter link is up (-54 after ten
  // tries, the unit then preset), then programs the front end and cycles
  // standby to on. 0 otherwise: transfer failures stay in the transport's
  // status.
  ZrStatus InitializeDevice();
  // Stops the engines and puts the unit into standby. 0.
  ZrStatus CloseDevice();
  // Stops the engines; the device becomes idle. Sends nothing, unless
  // InterruptFetches cut a sweep short: the unit's stream is then brought
  // back in step (DeviceInterface::AlignXfers, 100 ms and more, at most
  // 0.7 s; a unit that does not answer by then leaves the lost connection in
  // the transport's status). 0.
  ZrStatus Abort();
  // Any thread, while a fetch may wait on another (zrAbort, zrCloseDevice,
  // zrPreset): ends the waits of the fetches under way, which return
  // zrAbortedErr; frees nothing. The transfers in flight are cancelled and
  // later ones fail at once, so that every engine's wait ends on the failed
  // transfer rather than its time-out; the sweep, I/Q and real-time engines
  // stop besides. Abort or close follows on the same thread once the fetches have
  // left, and lets transfers go out again.
  // `fetchesInside`: a fetch was admitted and may wait; without one no
  // transfer is cancelled, and an abort stops a stream as the engine's
  // teardown does.
  void InterruptFetches(bool fetchesInside);
  // Asks the unit to restart (the caller then closes the device). 0.
  ZrStatus Preset();
  // Host and device address texts of a networked unit; empty for USB.
  std::string GetNetworkedHostIP() const;
  std::string GetNetworkedDeviceIP() const;
  // Calibration image read at connect failed its checksum.
  bool CheckSumInvalid() const;
  // Bytes per second over `seconds` (clamped to 0.016..100); idle networked
  // units only (-8); -6 when a transfer went bad.
  ZrStatus NetworkedSpeedTest(double seconds, double& bytesPerSecond);
  // Larger datagrams on the network link; idle networked units only (-8); -6
  // when the switch did not reach the unit.
  ZrStatus SetNetworkedFragmentation(bool enable);
  ZrStatus GetNetworkedFragmentation(bool& enabled) const;
  ZrStatus SetPowerState(ZrPowerState state);  // -8 busy; sends
  ZrStatus GetPowerState(ZrPowerState* state) const;

  // --------------------------------------------------------- aux blocks

  // Handles one aux block: sync flag, firmware numbers, status, trigger and
  // GPS readers, and the GPS-disciplined timebase value. Any thread.
  void UpdateAuxData(const AuxData& block, bool iqBlock, bool skipGPS) override;
  void UpdateAuxData(AuxData* block, bool iqBlock, bool skipGPS) override {
    UpdateAuxData(*block, iqBlock, skipGPS);
  }
  // Fetches one aux block on slot 0 and handles it. A failed fetch leaves
  // every value as it was (the transport's status tells). Caller's thread,
  // no engine running.
  void UpdateAuxData(bool iqBlock);
  // RF board temperature (degC), refreshed first when the last block is over
  // a second old and the unit is not busy.
  float GetRFBoardTemperature();

  // ------------------------------------------------ predicates and parts

  ZrMode GetCurrentMode() const { return mode_; }
  bool IsIdleState() const { return mode_ == zrModeIdle; }
  bool IsStreamingState() const { return mode_ > zrModeSweeping; }
  bool HasOutstandingSweeps() const;
  // The last aux block did not start with the aux magic.
  bool HasSyncIssues() const override { return syncIssue_.load(std::memory_order_acquire); }

  // For the plans and engines.
  DeviceInterface& Transport() override { return *transport_; }
  zr::Corrections& Corrections() { return corrections_; }
  AuxStatusReader& StatusReader() override { return statusReader_; }
  const AuxStatusReader& StatusReader() const override { return statusReader_; }
  AuxTriggerReader& TriggerReader() override { return triggerReader_; }
  AuxGPSReader& GPSReader() override { return gpsReader_; }
  instrument::IQRingStorage& IQStorage() override { return iqStorage_; }
  bool PreselectorEnabled() const { return preselector_; }
  const std::vector<ZrGPIOStep>& GPIOSweep() const { return gpioSweep_; }
  const GPIOSwitchState& GPIOSwitching() const { return gpioSwitching_; }
  // Appends the model's LO and RF words of one step (lorf.h).
  void ConfigureLORF(CommandList& list, LORFSetup& setup) { frontEnd_.ConfigureLORF(list, setup); }
  // ZR90: appends the power-on words of bands 3..6 when a plan needs them.
  bool ZR90EnableBand3PowerSupply(CommandList& list) { return frontEnd_.AddBand3PowerSupply(list); }

  // ------------------------------------------- diagnostics and services

  // -3 on ZR80 models.
  ZrStatus HasIFOutput(bool& present) const;
  // Refreshes an idle unit's aux data when older than 1 s.
  ZrStatus GetDeviceDiagnostics(ZrDeviceDiagnostics* diagnostics);
  // -8 (with zeros) on units without an SFP port.
  ZrStatus GetSFPDiagnostics(SFPDiagnostics* diagnostics);
  ZrStatus GetCalInfo(uint64_t* date) const;
  ZrStatus SetFanThreshold(int celsius);  // 10..90 degC; -8 not idle; sends
  ZrStatus GetFanThreshold(int* celsius) const;
  // frequency 24e9..43.5e9 Hz (-5); ZR90 with calibrated IF output only (-3)
  // unless ignoreCorrections; -8 not idle. Sends.
  ZrStatus SetIFOutput(double frequency, bool ignoreCorrections);
  ZrStatus SetPreselector(ZrBool enabled);
  ZrStatus GetPreselector(ZrBool* enabled) const;

  // GPIO and SPI: -8 busy; the immediate ones send.
  ZrStatus ConfigGPIOImm(ZrGPIOState first, ZrGPIOState second);
  ZrStatus GetGPIOState(ZrGPIOState* first, ZrGPIOState* second) const;
  ZrStatus WriteGPIOImm(uint8_t data);
  ZrStatus ReadGPIO(uint8_t* data);
  ZrStatus WriteSPIImm(uint32_t data, int byteCount);
  ZrStatus DisableGPIOSweep();
  ZrStatus SetGPIOSweep(const ZrGPIOStep* steps, int count);
  ZrStatus DisableGPIOSwitching();
  // -5 count outside 1..64; -4 either pointer null; 1 when a count was clamped.
  ZrStatus SetGPIOSwitching(const uint8_t* gpio, const uint32_t* counts, int count);

  // References, timebase, GPS: the setters need an idle unit (-8) and send
  // only when the value changes.
  ZrStatus EnableReferenceOut(ZrBool enabled);
  ZrStatus GetReferenceOutState(ZrBool* enabled) const;
  ZrStatus SetReference(ZrReference reference);
  ZrStatus GetReference(ZrReference* reference) const;
  ZrStatus SetGPSTimebaseUpdate(ZrBool enabled);
  ZrStatus GetGPSTimebaseUpdate(ZrBool* enabled) const;
  ZrStatus GetGPSHoldOverInfo(ZrBool* usingGPSHoldover, uint64_t* lastHoldoverTime);
  ZrStatus GetGPSState(ZrGPSState* state);
  // -16 without a fix.
  ZrStatus GetGPSInfo(ZrBool refresh, ZrBool* updated, GpsInfo* info, char* nmea,
                      int* nmeaLen);
  // At most 1020 bytes (-5); -8 not idle or firmware without GPS writes. Sends.
  ZrStatus WriteToGPS(const uint8_t* message, int length);

  // ------------------------------------------------- modes and engines

  // Admits sweep (1) and I/Q streaming (3); others -8 with nothing changed.
  ZrStatus Configure(ZrMode mode);

  // The plans of the engines Configure does not admit. Each first does what
  // Configure does before its plan (the previous engine destroyed, the unit
  // powered on, temperature state and timebase refreshed), then builds its
  // engine from the mode's settings record and enters the mode named; a
  // failed plan leaves the device idle with no engine. Statuses as
  // engine_factory.h.
  ZrStatus ConfigureNarrowSweep();     // sweep (1): StartSweep returns 0, FinishSweep acquires
  ZrStatus ConfigureHWRealTime();      // real time (2) computed by the unit
  ZrStatus ConfigureSWRealTime();      // real time (2) computed on the host
  ZrStatus ConfigureAudio();           // audio (4), over an I/Q engine of its own
  ZrStatus ConfigureSegmentedIQ();     // segmented I/Q (5)
  // I/Q sweep list (6) over USB or over the network; -8 on a unit of the
  // other link, or for an empty step list.
  ZrStatus ConfigureIQSweepListUSB();
  ZrStatus ConfigureIQSweepListNet();
  // The custom-data engine; the device stays idle (0), busy for the other
  // calls that use the transport while the engine exists.
  ZrStatus ConfigureCustomData();

  // Completes and discards queued sweeps, then destroys every engine.
  void DestroyEngines();
  // Any engine exists: its threads may read the calibration and use the
  // transport.
  bool HasEngine() const;

  ZrStatus GetCurrentMode(ZrMode* mode) const;
  // Mode-gated copies of the records with the plan's results (-8 otherwise).
  ZrStatus GetSweepSettings(ZrSweepSettings& settings) const;
  ZrStatus GetRealTimeSettings(ZrRealTimeSettings& settings) const;
  ZrStatus GetIQParameters(double& center, double& sampleRate, double& bandwidth) const;
  ZrStatus GetIQCorrection(float& scale) const;
  // The sample type the running I/Q stream delivers (fixed when it was
  // configured).
  ZrStatus GetIQDataType(ZrDataType& type) const;

  ZrStatus StartSweep(int position);
  // Blocks until the sweep at `position` is complete.
  ZrStatus FinishSweep(int position, float* sweepMin, float* sweepMax, int64_t* timestamp);
  ZrStatus QueueGPIO(int position, uint8_t data);
  ZrStatus GetRealTimeFrame(RealTimeFrame* frame);
  // Blocks until packet->count samples are there.
  ZrStatus GetIQ(IQPacket* packet);
  ZrStatus GetAudio(float* audio);

  ZrStatus SegIQGetMaxCaptures(int* maxCaptures);
  ZrStatus SegIQStartCapture(int capture);
  ZrStatus SegIQWaitForCapture(int capture);
  ZrStatus SegIQWaitForCaptureAsync(int capture, ZrBool& completed);
  ZrStatus SegIQFinishCapture(int capture);
  ZrStatus SegIQGetTimeoutStatus(int capture, int segment, ZrBool* timedOut);
  ZrStatus SegIQGetSegmentTime(int capture, int segment, int64_t* timestamp);
  ZrStatus SegIQReadSamples(int capture, int segment, void* iq, int offset, int length);

  // Full-band stepped capture: configure (idle units only, -8), start, finish
  // (blocks; count x samples-per-step complex floats into iq).
  ZrStatus ConfigFullBandStepped(const ZrFullBandStep* steps, int count);
  ZrStatus InitFullBandStepped();
  ZrStatus FinishFullBandStepped(float* iq);
  // Destroys the full-band engine (joining its thread); the device is idle
  // again. Touches no other engine and no state an abort's InterruptFetches
  // uses, so that a full-band fetch may end its capture while an abort waits
  // for it.
  void EndFullBandStepped();

  ZrStatus CustomBeginDataXfer(int count, uint8_t* buffer);
  ZrStatus CustomFinishDataXfer();

 private:
  // Tests build devices of a chosen model without a unit behind them.
  friend struct ::zr_test::DeviceTestAccess;
  friend struct DeviceAdmin;  // the zrAdmin exports (zr_api_admin_device.h)

  // The audio type and IF bandwidth reach a running audio engine from here.
  void AudioSettingsChanged() override;

  // Streaming, sweeps queued, or a custom transfer possibly pending: the
  // caller's thread leaves slot 0 alone.
  bool Busy() const { return IsStreamingState() || HasOutstandingSweeps() || customEngine_ != nullptr; }
  // The aux refresh rule of the queries: not busy and the last block at least
  // a second old.
  void RefreshAuxIfStale();
  void LoadCalibration();
  void BuildPowerStateCommands();
  // Sends the standby or power-on list and records the new state; the
  // transfer status after it.
  ZrStatus SendPowerState(ZrPowerState state);
  // Sends one list, for the services that answer with the transfer status.
  ZrStatus SendAndReport(const CommandList& list);
  ZrStatus SendReferences();
  // dacSent_ := timebaseDac_ + the corrections' temperature offset; returns it.
  uint16_t RecalibrateDac();
  // Resends the calibrated timebase DAC value unless GPS disciplines it.
  void UpdateDeviceTimebase();
  // What a configuration does before its plan: the engines destroyed (the
  // device idle), the unit out of standby, the temperature state, readers
  // and timebase refreshed. Returns the transport's status: a unit whose
  // transfers have failed gets no plan, and the device stays idle.
  ZrStatus PrepareForPlan();
  // The plan's status; the device enters `mode` unless it failed.
  ZrStatus EnterMode(ZrMode mode, ZrStatus planned);
  ZrStatus ConfigureIQSweepList(bool networked);
  // What the plans read from and write to the device.
  SweepPlanDevice PlanRecord();
  void FollowGPSTimebase();

  // Destroyed last (after the engines, whose threads use it). Null for a
  // device without a unit, which uses one shared transport that answers
  // nothing.
  std::unique_ptr<DeviceInterface> ownedTransport_;
  DeviceInterface* transport_;
  AuxStatusReader statusReader_;
  AuxTriggerReader triggerReader_;
  AuxGPSReader gpsReader_;
  // Fetch buffer of UpdateAuxData(bool): one aux block, 8-byte aligned.
  std::unique_ptr<AuxData> auxBuffer_;

  mutable std::mutex gpsCalMutex_;
  GPSCal gpsCal_;  // guarded by gpsCalMutex_

  // Bits 0-7 GPIO output byte, 8 and 9 the two ZrGPIOStates, 10-11 SPI byte
  // count - 1: the whole word goes to the unit with every GPIO change.
  uint32_t gpioWord_ = 0;

  zr::Corrections corrections_;
  FrontEnd frontEnd_;
  bool preselector_ = false;
  ZrBool refOut_ = zrFalse;
  ZrReference reference_ = zrReferenceInternal;
  std::atomic<ZrBool> gpsTimebaseUpdate_{zrFalse};
  // Coarse timebase tuning from calibration or the GPS store, and the value
  // last sent (timebaseDac_ + the corrections' temperature offset); both also
  // follow the unit's own GPS discipline on engine threads.
  std::atomic<uint16_t> timebaseDac_{32768};
  std::atomic<uint16_t> dacSent_{32768};
  bool hasIFOutput_ = false;
  std::atomic<bool> gpsDisciplined_{false};
  bool hasPLL_ = false;  // the unit can discipline its timebase to GPS
  ZrMode mode_ = zrModeIdle;
  // InterruptFetches cut a sweep or a transfer short; the abort that follows
  // on the same thread realigns the stream (a close leaves that to the next
  // open).
  bool sweepCut_ = false;
  ZrPowerState powerState_ = zrPowerStateStandby;
  std::atomic<uint64_t> lastAuxTicks_{0};  // GetSystemTicks (ms) of the last block handled
  int fanThreshold_ = 50;                  // degC
  bool fragmentation_ = false;
  std::atomic<bool> syncIssue_{false};
  std::vector<ZrGPIOStep> gpioSweep_;      // ascending frequency
  GPIOSwitchState gpioSwitching_;

  uint32_t calLOOffset_ = 0;  // zrAdminSetLOOffset: 7.8125 MHz units, 0..4

  CommandList powerOnList_;
  CommandList standbyList_;

  // The engine slots of the modes only this family has, beside EngineSlots',
  // built through engine_factory.h by the configurations (the full-band
  // capture by ConfigFullBandStepped) and destroyed by DestroyEngines. At
  // most one engine runs, the audio engine excepted, which reads from an I/Q
  // engine of its own. The sweep slot holds the normal, fast or narrow-span
  // engine.
  std::unique_ptr<FullBandSteppedEngineInterface> fullBandStepped_;
  std::unique_ptr<SegmentedIQEngineInterface> segmentedEngine_;
  std::unique_ptr<CustomDataEngineInterface> customEngine_;
};

}  // namespace zr
