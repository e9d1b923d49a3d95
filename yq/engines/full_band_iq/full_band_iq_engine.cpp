#include "yq/engines/full_band_iq/full_band_iq_engine.h"

#include "dsp/convert.h"
#include "dsp/types.h"
#include "yq/core/model/sampling.h"

namespace yq {

namespace {

constexpr int kTransferBytes = FullBandIQEngine::kBlockSamples * static_cast<int>(sizeof(Cplx16s));
constexpr int kTimeoutMs = 2000;

}  // namespace

FullBandIQEngine::FullBandIQEngine(DeviceInterface& transport, const CommandList& command)
    : transport_(transport), command_(command) {}

YqStatus FullBandIQEngine::GetIQ(float* dst) {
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
