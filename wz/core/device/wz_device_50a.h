#pragma once

// The WZ50A (device type 1). Opening runs the IF self-calibration on either
// side of the calibration image read, so that the IF response is measured
// with the unit warm and again with its corrections in place.

#include <array>
#include <memory>

#include "wz/core/calibration/corrections_50a.h"
#include "wz/core/device/wz_device.h"
#include "wz/core/device/if_self_cal.h"

namespace wz {

class Device50A final : public Device {
 public:
  static constexpr int kSelfCalSteps = 288;

  explicit Device50A(std::unique_ptr<DeviceInterface> transport);
  ~Device50A() override;

  wzStatus OpenDevice() override;
  wzStatus CloseDevice() override;
  // Reads flash pages 8..15; the transfer status of the first page that
  // failed, else 0 (an uncalibrated image opens with zero corrections).
  wzStatus InitCorrections() override;
  wzStatus SelfCalIF() override;
  wzStatus ConfigureSweep(uint32_t flag) override;
  wzStatus ConfigureIQ(uint32_t flag) override;
  wzStatus ConfigureRealTime(uint32_t flag) override;
  wzStatus ConfigureAudio() override;
  // Every firmware from version 5 on drives the accessory.
  wzStatus ConfigureTGSweep(uint32_t flag) override;

  // Starts the self-calibration sweep over one half (0 or 1) of the IF.
  wzStatus ConfigureIFSelfCal(int half);

  // The one-entry streaming command at a fixed LO (`centre`, Hz) and its
  // patch; the I/Q, real-time and audio plans share it.
  void SetupRealTimeCommand(double centre);
  // The tracking-generator sweep's command, its second pass's command and
  // the patch list, from the sweep information the plan filled.
  void SetupTGCommand();
  const ResidualInfo& Residuals() const { return residuals_; }

 private:
  Corrections50A& Corrections() { return static_cast<Corrections50A&>(*corrections_); }
  // The measured levels of the self-calibration sweep running, 288 values.
  wzStatus ReadCalSweep(double* levels);

  ResidualInfo residuals_;
};

}  // namespace wz
