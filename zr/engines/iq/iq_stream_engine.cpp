#include "zr/engines/iq/iq_stream_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/arithmetic.h"
#include "dsp/scalar.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/engines/iq/iq_ring_fetch.h"

namespace zr {

int IQTransferDepth(float queueSizeMs) {
  return std::clamp(DSP::RoundToInt(queueSizeMs / 2.62144), 2, 16);
}

IQStreamEngine::IQStreamEngine(IQEngineHost& host, const ZrIQSettings& settings, const IQStreamTuning& tuning)
    : IQInterface(settings),
      host_(host),
      tuning_(tuning),
      ring_(host.IQStorage()),
      levelScalar_(static_cast<float>(std::sqrt(std::pow(10.0, tuning.levelOffsetDb / 10.0)))) {}

bool IQStreamEngine::HandAuxBlock(const uint8_t* bytes) {
  std::memcpy(&aux_, bytes, sizeof(aux_));
  host_.UpdateAuxData(&aux_, true, false);
  return NoteAuxStatus();
}

void IQStreamEngine::Publish(const void* samples, int n, const double* triggers, int nTriggers, int64_t time) {
  ring_.Append(samples, n, triggers, nTriggers, time);
  dataReady_.release();
}

bool IQStreamEngine::NoteAuxStatus() {
  const AuxStatusReader& status = host_.StatusReader();
  if (status.ADCOverflow()) adcOverflow_.store(true, std::memory_order_release);
  if (!status.IQSampleLoss()) return false;
  dataLoss_.store(true, std::memory_order_release);
  return true;
}

ZrStatus IQStreamEngine::GetIQ(ZrIQPacket* packet) {
  if (packet->purge == zrTrue) ring_.Clear();
  const int type = settings_.dataType;
  instrument::IQFetch fetch;
  fetch.data = packet->data;
  fetch.count = packet->count;
  fetch.type = type == zrDataType16sc ? instrument::IQCircularBuffer::kComplex16s : instrument::IQCircularBuffer::kComplex32f;
  fetch.triggers = packet->triggers;
  fetch.triggerCount = packet->triggerBufSize;
  DeviceInterface& transport = host_.Transport();
  const int transfer =
      instrument::FetchFromIQRing(ring_, dataReady_, running_, [&transport] { return transport.TransferStatus(); }, fetch);
  if (transfer != zrNoError) return static_cast<ZrStatus>(transfer);
  if (fetch.delivered > 0) packet->timestamp = fetch.time;
  packet->samplesRemaining = static_cast<int32_t>(ring_.SamplesInBuffer());
  packet->sampleLoss = ring_.SampleLoss() ? zrTrue : zrFalse;
  if (type == zrDataType32fc) DSP::MulC_32f_I(levelScalar_, static_cast<float*>(packet->data), 2 * packet->count);

  ZrStatus status = zrNoError;
  if (adcOverflow_.exchange(false, std::memory_order_acq_rel)) {
    status = zrAdcOverflow;
  } else if (host_.StatusReader().TemperatureDrift()) {
    status = zrTempDrift;
  }
  if (dataLoss_.exchange(false, std::memory_order_acq_rel)) status = zrUncalData;
  if (host_.HasSyncIssues()) {
    // A transfer that failed while the samples were read leaves a sync issue
    // behind it (what arrived held no whole aux block); the transport's
    // status, set before it, is the cause and is reported in its place.
    const int failed = transport.TransferStatus();
    status = failed != zrNoError ? static_cast<ZrStatus>(failed) : zrSyncErr;
  }
  return status;
}

}  // namespace zr
