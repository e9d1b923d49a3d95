#pragma once

// ZrDevice: one open zr unit behind a slot of the device table. It owns the
// transport, the calibration corrections, the front-end state, the aux readers
// and at most one measurement engine; its settings records and identity are
// the ZrDeviceState it derives from. Each export checks its arguments and then
// calls exactly one method declared here (or one setter of ZrDeviceState).
//
// Methods run on the caller's thread; calls on one device must not overlap.
// Statuses follow ZrStatus: "busy" below means streaming (mode > 1) or sweeps
// still queued, answered with -8 rather than waiting; "sends" means the call
// talks to the unit and returns the transport's transfer status (0 or -6).

#include <cstdint>
#include <string>

#include "zr/core/device_records.h"
#include "zr/core/device_state.h"
#include "zr/core/zr_api.h"

class DeviceInterface;
struct ZrDeviceTestAccess;

class ZrDevice : public ZrDeviceState {
 public:
  // Takes ownership of a connected transport.
  explicit ZrDevice(DeviceInterface* transport);
  ~ZrDevice();
  ZrDevice(const ZrDevice&) = delete;
  ZrDevice& operator=(const ZrDevice&) = delete;

  // ------------------------------------------------ life, power, network

  // Reads aux blocks until the unit's converter link is up (-54 after ten
  // tries), then programs the front end and cycles standby to on. Sends.
  ZrStatus InitializeDevice();
  // Stops the engines and puts the unit into standby. Sends.
  ZrStatus CloseDevice();
  // Stops the engines; the device becomes idle.
  ZrStatus Abort();
  // Asks the unit to restart (the caller then closes the device).
  ZrStatus Preset();
  // Host and device address texts of a networked unit; empty for USB.
  std::string GetNetworkedHostIP() const;
  std::string GetNetworkedDeviceIP() const;
  // Calibration image read at connect failed its checksum.
  bool CheckSumInvalid() const;
  // Bytes per second over `seconds` (clamped to 0.016..100); idle networked
  // units only (-8).
  ZrStatus NetworkedSpeedTest(double seconds, double& bytesPerSecond);
  ZrStatus SetPowerState(ZrPowerState state);  // -8 busy; sends
  ZrStatus GetPowerState(ZrPowerState* state) const;

  // ------------------------------------------- diagnostics and services

  // -3 on ZR80 models.
  ZrStatus HasIFOutput(bool& present) const;
  // Refreshes an idle unit's aux data when older than 1 s.
  ZrStatus GetDeviceDiagnostics(ZrDeviceDiagnostics* diagnostics);
  // -8 (with zeros) on units without an SFP port.
  ZrStatus GetSFPDiagnostics(ZrSFPDiagnostics* diagnostics);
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
  ZrStatus GetGPSInfo(ZrBool refresh, ZrBool* updated, ZrGpsInfo* info, char* nmea,
                      int* nmeaLen);
  ZrStatus WriteToGPS(const uint8_t* message, int length);

  // ------------------------------------------------- modes and engines

  // Admits sweep (1) and I/Q streaming (3); others -8 with nothing changed.
  ZrStatus Configure(ZrMode mode);
  ZrStatus GetCurrentMode(ZrMode* mode) const;
  // Mode-gated copies of the records with the plan's results (-8 otherwise).
  ZrStatus GetSweepSettings(ZrSweepSettings& settings) const;
  ZrStatus GetRealTimeSettings(ZrRealTimeSettings& settings) const;
  ZrStatus GetIQParameters(double& center, double& sampleRate, double& bandwidth) const;
  ZrStatus GetIQCorrection(float& scale) const;

  ZrStatus StartSweep(int position);
  // Blocks until the sweep at `position` is complete.
  ZrStatus FinishSweep(int position, float* sweepMin, float* sweepMax, int64_t* timestamp);
  ZrStatus QueueGPIO(int position, uint8_t data);
  ZrStatus GetRealTimeFrame(ZrRealTimeFrame* frame);
  // Blocks until packet->count samples are there.
  ZrStatus GetIQ(ZrIQPacket* packet);
  ZrStatus GetAudio(float* audio);

  ZrStatus IQSweepListGetCorrections(float* corrections);
  ZrStatus IQSweepListGetSweep(void* dst, int64_t* timestamps);
  ZrStatus IQSweepListBeginSweep(int position, void* dst, int64_t* timestamps);
  ZrStatus IQSweepListFinishSweep(int position);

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

  ZrStatus CustomBeginDataXfer(int count, uint8_t* buffer);
  ZrStatus CustomFinishDataXfer();

 private:
  // Tests build devices of a chosen model without a unit behind them.
  friend struct ZrDeviceTestAccess;

  DeviceInterface* transport_;
};
