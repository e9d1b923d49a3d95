/*
 * Supplies what the generic sweep-list engine needs from this device: reading aux blocks, dating
 * steps and reducing a sweep's problems to one status. HandleAux collects flags block by block,
 * and SweepStatus later weighs them against the transport's and device's state. The flags are only
 * raised here, never cleared, so one bad block marks the whole sweep that shares them.
 */
#include "zr/engines/iq_sweep_list/iq_sweep_list_engine.h"

#include <cstring>

#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

namespace {

// ns per sample at the full rate of each transport (native rate family).
constexpr int kNetworkNanosPerSample = 5;
constexpr int kUSBNanosPerSample = 20;

}  // namespace

IQSweepListPolicy::IQSweepListPolicy(bool networked)
    : nanosPerSample_(networked ? kNetworkNanosPerSample : kUSBNanosPerSample),
      streamingDelayNanos_(networked ? GetIQStreamingDelayTimeNet(zrIQStreamSampleRateNative)
                                     : GetIQStreamingDelayTimeUSB(zrIQStreamSampleRateNative)) {}

// Returns true only on the last repeat, the one case in which `time` is written.
bool IQSweepListPolicy::HandleAux(SweepEngineHost& device, const uint8_t* block, bool lastRepeat, int samplesCaptured,
                                  instrument::IQSweepListFlags& flags, int64_t& time) {
  std::memcpy(&aux_, block, sizeof(aux_));
  // Must precede the reads below, which take their answers from the readers this call feeds.
  device.UpdateAuxData(aux_, true, !lastRepeat);
  const AuxStatusReader& status = device.StatusReader();
  if (status.ADCOverflow()) flags.adcOverflow = true;
  if (status.IQSampleLoss()) flags.dataLoss = true;
  if (!lastRepeat) return false;

  AuxGPSReader& gps = device.GPSReader();
  if (gps.IsGPSDataValid()) {
    // Over USB, 2048 captured samples take 40960 ns off, besides the delay. The cast keeps the
    // product in 64 bits.
    time = gps.GetLockedIQTime() -
           (streamingDelayNanos_ + static_cast<int64_t>(nanosPerSample_) * samplesCaptured);
    // The host-anchored time base carries on from here should GPS be lost.
    gps.SetUnlockedIQTime(time);
  } else {
    time = gps.GetUnlockedIQTime();
  }
  return true;
}

int IQSweepListPolicy::SweepStatus(SweepEngineHost& device, DeviceInterface& transport,
                                   const instrument::IQSweepListFlags& flags) const {
  // The first hit hides the rest: with overflow and data loss both flagged, only zrAdcOverflow is
  // returned.
  const ZrStatus transfer = transport.TransferStatus();
  if (transfer != zrNoError) return transfer;
  if (device.HasSyncIssues()) return zrSyncErr;
  if (device.StatusReader().TemperatureDrift()) return zrTempDrift;
  if (flags.adcOverflow) return zrAdcOverflow;
  if (flags.dataLoss) return zrUncalData;
  return zrNoError;
}

}  // namespace zr
