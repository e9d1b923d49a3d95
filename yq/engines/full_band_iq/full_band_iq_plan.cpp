#include "yq/engines/full_band_iq/full_band_iq_plan.h"

#include <cstdint>

#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"

namespace yq {

namespace {

constexpr int kRoughGain = 4;
constexpr int kFetchPackets = 4;  // one 32 KiB transfer: the engine's block of 8192 samples

}  // namespace

std::optional<CommandList> PlanFullBandIQ(double loFreq, YQ70Config& frontEnd) {
  if (!(loFreq <= kMaxFullBandLOFreq)) return std::nullopt;
  const int channel = GetClosestLOStepIQ(loFreq);
  if (channel < 1) return std::nullopt;
  const LOStep band = GetLOStep((channel + 7) / 8);
  uint32_t words[YQ70Config::kMaxConfigureWords];
  const int count = frontEnd.Configure(words, loFreq, band.rfCentre, kRoughGain, 0, kSweepChannel);
  CommandList command;
  command.StartNewCommand();
  command.AddWords(words, count);
  // Start code 0: the full-band stream, as the unit defines it.
  command.AddStartIQ(0);
  command.AddFetchIQ(kFetchPackets, 0);
  return command;
}

}  // namespace yq
