#include "yq/engines/iq_sweep_list/iq_sweep_list_engine.h"

#include <cmath>
#include <cstring>

#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_status_reader.h"
#include "yq/core/model/sampling.h"

namespace yq {

namespace {

// One sample of the 61.44 MS/s stream, ns.
constexpr double kNanosPerSample = kTicksPerSample * kTickNanos;

}  // namespace

bool IQSweepListPolicy::HandleAux(EngineHost& host, const uint8_t* block, bool lastRepeat, int samplesCaptured,
                                  instrument::IQSweepListFlags& flags, int64_t& time) {
  std::memcpy(&aux_, block, sizeof(aux_));
  host.UpdateAuxData(aux_);
  if ((aux_.statusWord & aux::kAdcOverflow) != 0) flags.adcOverflow = true;
  if ((aux_.statusWord & aux::kDataLost) != 0) flags.dataLoss = true;
  if (!lastRepeat) return false;
  // The block is stamped when the step's data have left the unit: back-dated
  // by the capture's length to the step's first sample.
  time = host.GPSReader().GetLockedIQTime() - std::llround(samplesCaptured * kNanosPerSample);
  return true;
}

int IQSweepListPolicy::SweepStatus(EngineHost& host, DeviceInterface& transport,
                                   const instrument::IQSweepListFlags& flags) const {
  const int transfer = transport.TransferStatus();
  if (transfer != yqNoError) return transfer;
  if (host.HasFramingIssues()) return yqFramingErr;
  if (flags.dataLoss) return yqUncalData;
  if (flags.adcOverflow) return yqADCOverflow;
  if (host.StatusReader().TempWarning()) return yqTempDrift;
  return yqNoError;
}

}  // namespace yq
