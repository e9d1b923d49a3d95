#include "yq/engines/full_band_iq/full_band_iq_engine.h"

#include "dsp/convert.h"
#include "dsp/types.h"
#include "yq/core/frontend/yq70_config.h"
#include "yq/core/frontend/yq70_tuning.h"

namespace yq {

namespace {

constexpr int kRoughGain = 4;
constexpr int kFetchPackets = 4;  // one 32 KiB transfer
constexpr int kTransferBytes = EngineIQFullBand::kBlockSamples * static_cast<int>(sizeof(Cplx16s));
constexpr int kTimeoutMs = 2000;

}  // namespace

std::optional<YqCommand> EngineIQFullBand::Plan(double loFreq, Yq70Config& frontEnd) {
  if (!(loFreq <= kMaxLOFreq)) return std::nullopt;
  const int channel = GetClosestLOStepIQ(loFreq);
  if (channel < 1) return std::nullopt;
  const YqLOStep band = GetLOStep((channel + 7) / 8);
  uint32_t words[Yq70Config::kMaxConfigureWords];
  const int count = frontEnd.Configure(words, loFreq, band.rfCentre, kRoughGain, 0, kSweepChannel);
  YqCommand command;
  command.StartNewCommand();
  command.AddWords(words, count);
  // Start code 0: the full-band stream, as the unit defines it.
  command.AddStartIQ(0);
  command.AddFetchIQ(kFetchPackets, 0);
  return command;
}

EngineIQFullBand::EngineIQFullBand(DeviceInterface& transport, const YqCommand& command)
    : transport_(transport), command_(command) {}

YqStatus EngineIQFullBand::GetIQ(float* dst) {
  // The read is posted before the command, so the unit's packets have a
  // transfer to go to.
  transport_.BeginDataXfer(0, kTransferBytes, kTimeoutMs);
  transport_.SendCommands(command_);
  const instrument::XferResult result = transport_.FinishDataXfer(0);
  if (result.Good()) {
    DSP::Convert_DCOffset_16sc32fc(reinterpret_cast<const Cplx16s*>(result.data), reinterpret_cast<Cplx32f*>(dst),
                                   kConverterOffset, kBlockSamples);
  }
  return static_cast<YqStatus>(transport_.TransferStatus());
}

}  // namespace yq
