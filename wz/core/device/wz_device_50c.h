#pragma once

// The WZ50C (device type 2, board revisions 1 and 2) and the WZ50D (type 3).
// Opening powers a WZ50D on, runs one sweep with default settings and reads
// the calibration image, checking every page and, on a WZ50D, the image's
// checksum and core band bias. Closing leaves a WZ50D in standby.

#include <memory>

#include "wz/core/calibration/corrections_50c.h"
#include "wz/core/device/wz_device.h"
#include "wz/core/settings/lo_tables.h"

namespace wz {

class Device50C final : public Device {
 public:
  explicit Device50C(std::unique_ptr<DeviceInterface> transport);
  // Closes (a WZ50D goes to standby) before the transport ends.
  ~Device50C() override;

  // The initialization sweep's failure, else InitCorrections' status.
  wzStatus OpenDevice() override;
  wzStatus CloseDevice() override;
  // 0; 6 when the image holds no calibration; 9 when a WZ50D image fails its
  // checksum; a negative transfer status when a page or the core-band-bias
  // write failed.
  wzStatus InitCorrections() override;
  // The WZ50C and WZ50D need no IF self-calibration.
  wzStatus SelfCalIF() override { return wzNoError; }
  // WZ50D only (else -17); -10 while streaming. A command goes out only when
  // the state changes.
  wzStatus SetPowerState(int32_t state) override;
  wzStatus GetPowerState(int32_t& state) const override;
  bool IsInStandby() const override { return powerState_ == kPowerStandby; }
  wzStatus ConfigureSweep(uint32_t flag) override;
  wzStatus ConfigureIQ(uint32_t flag) override;
  wzStatus ConfigureRealTime(uint32_t flag) override;
  wzStatus ConfigureAudio() override;
  // Every WZ50D, and a WZ50C with firmware from version 5 on, drives the
  // accessory.
  wzStatus ConfigureTGSweep(uint32_t flag) override;

  wzStatus SendPowerCommand(int32_t state);
  // One sweep with default settings; its status.
  wzStatus InitializationSweep();
  // WZ50C: lowers the oscillator ratio by `ppm` parts per million and writes
  // the new entry of the timebase list to flash. False when the list is full
  // or the write failed.
  bool AddTimebaseCorrection50C(double ppm);
  // Whether lowering the ratio by `ppm` leaves one a unit can have.
  bool AcceptsTimebaseCorrection50C(double ppm) const {
    return Corrections::IsPlausibleOscRatio(Corrections().GetOscRatio() - ppm * 1e-6);
  }
  // WZ50D tuning words: free slots of the list; appends one and rewrites
  // the list's two flash pages (false when full or a write failed).
  int32_t GetAvailableTuningWordSlots50D() const;
  bool AddTuningWordToFlash50D(uint16_t word);
  // Replaces the rough-gain tables in use (not the flash copy).
  void ApplyRoughGains(const uint8_t* tableA, const uint8_t* tableB) { Corrections().SetRoughGains(tableA, tableB); }

  std::span<const LoBand> LoTable() const { return loTable_; }

  // One step of band zero through both IF halves, for calibration.
  wzStatus ConfigureBandZeroOnlySweep();
  // The sweep command and its patch list, as the sweep plan gives them
  // from the sweep information.
  void PlanSweepCommand();
  // The one-entry streaming command at a fixed LO (`centre`, Hz) and its
  // patch, in band 0 when `bandZero`; the I/Q, real-time and audio plans
  // share it.
  void SetupRealTimeCommand(double centre, bool bandZero);
  // The tracking-generator sweep's command at `gain` (step) and
  // `attenuation` (dB), its second pass's command and the patch list, from
  // the sweep information the plan filled.
  void SetupTGCommand(int gain, int attenuation);

 private:
  Corrections50C& Corrections() { return static_cast<Corrections50C&>(*corrections_); }
  const Corrections50C& Corrections() const { return static_cast<const Corrections50C&>(*corrections_); }

  std::span<const LoBand> loTable_;
  int32_t powerState_ = kPowerOn;
};

}  // namespace wz
