#include "zr/engines/custom_data/custom_data_engine.h"

#include <cstring>

#include "zr/core/model/blocks.h"
#include "zr/core/transport/device_interface.h"

namespace zr {

namespace {
// The custom transfers use the transport's first slot, as the protocol
// operations do: no engine stream runs beside this engine.
constexpr int kSlot = 0;
}  // namespace

CustomDataEngine::CustomDataEngine(DeviceInterface& transport) : transport_(transport) {
  workThread_ = std::thread([this] { transport_.SendCommands(idleList_); });
}

CustomDataEngine::~CustomDataEngine() {
  JoinWorkThread();
  if (blocks_ > 0) transport_.FinishDataXfer(kSlot);
}

void CustomDataEngine::JoinWorkThread() {
  if (workThread_.joinable()) workThread_.join();
}

ZrStatus CustomDataEngine::BeginDataXfer(int n, uint8_t* dst) {
  if (n < 1 || n > kMaxBlocks || dst == nullptr) return zrInvalidParameterErr;
  if (blocks_ > 0) return zrInvalidConfigurationErr;
  JoinWorkThread();

  CommandList list;
  list.AddFetchCustomData(static_cast<uint16_t>(n));
  list.AddFetchAux(AuxBlocksFor(n));
  // The data transfer is posted before the packet asks for the blocks.
  transport_.BeginDataXfer(kSlot, static_cast<int>((n + AuxBlocksFor(n)) * kUnitBlockBytes), kTransferTimeoutMs);
  transport_.SendCommands(list);
  dst_ = dst;
  blocks_ = n;
  return zrNoError;
}

ZrStatus CustomDataEngine::FinishDataXfer() {
  if (blocks_ == 0) return zrInvalidConfigurationErr;
  const instrument::XferResult result = transport_.FinishDataXfer(kSlot);
  const int blocks = blocks_;
  blocks_ = 0;
  // A bad transfer leaves the transport's status at -6; one that failed
  // before this one may have left the unit's answer out of step.
  const ZrStatus status = transport_.TransferStatus();
  if (!result.Good() || status != zrNoError) return status != zrNoError ? status : zrConnectionLostErr;
  std::memcpy(dst_, result.data, static_cast<size_t>(blocks * kUnitBlockBytes));
  return zrNoError;
}

}  // namespace zr
