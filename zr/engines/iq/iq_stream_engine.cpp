/*
 * Ties the shared stream output to this device family: it sizes the transfer queue, turns aux
 * blocks into overflow and loss flags, and carries a client's packet through Fetch and back.
 */
#include "zr/engines/iq/iq_stream_engine.h"

#include <algorithm>

#include "dsp/scalar.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/transport/device_interface.h"

namespace zr {

int IQTransferDepth(float queueSizeMs) {
  // A queue of 10 ms gives 3.81, rounded to 4 transfers; 0 ms still gives 2, and 100 ms stops at
  // 16.
  return std::clamp(DSP::RoundToInt(queueSizeMs / 2.62144), 2, 16);
}

int IQStreamFamily::TransferStatus(Host& host) { return host.Transport().TransferStatus(); }

bool IQStreamFamily::TemperatureDrift(Host& host) { return host.StatusReader().TemperatureDrift(); }

instrument::IQAuxFlags IQStreamFamily::HandAuxBlock(Host& host, AuxData& block) {
  // The status reader is asked only after this update, so the flags belong to this block.
  host.UpdateAuxData(&block, true, false);
  const AuxStatusReader& status = host.StatusReader();
  return {status.ADCOverflow(), status.IQSampleLoss()};
}

IQStreamEngine::IQStreamEngine(IQEngineHost& host, const IQSettings& settings, const IQStreamTuning& tuning)
    : IQEngineInterface(settings), IQStreamOutput(host, tuning.levelOffsetDb), tuning_(tuning) {}

ZrStatus IQStreamEngine::GetIQ(IQPacket* packet) {
  instrument::IQFetch fetch;
  fetch.data = packet->data;
  fetch.count = packet->count;
  fetch.type = settings_.dataType == zrDataType16sc ? instrument::IQGapMarks::kComplex16s
                                                     : instrument::IQGapMarks::kComplex32f;
  fetch.triggers = packet->triggers;
  fetch.triggerCount = packet->triggerBufSize;
  instrument::IQStreamFetchEnd end;
  const ZrStatus status = Fetch(fetch, packet->purge == zrTrue, end);
  // The packet's outputs stay as the caller left them when the fetch ended early.
  if (!end.reachedEnd) return status;
  // With no samples delivered there is nothing to stamp, so the old timestamp stays.
  if (fetch.delivered > 0) packet->timestamp = fetch.time;
  packet->samplesRemaining = static_cast<int32_t>(end.samplesRemaining);
  packet->sampleLoss = end.sampleLoss ? zrTrue : zrFalse;
  return status;
}

}  // namespace zr
