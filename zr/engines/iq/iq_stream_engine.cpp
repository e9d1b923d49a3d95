#include "zr/engines/iq/iq_stream_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/arithmetic.h"
#include "dsp/scalar.h"
#include "zr/core/aux/aux_status_reader.h"
#include "zr/core/transport/device_interface.h"
#include "zr/core/shared/iq_trigger_sentinel.h"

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
  MarkDataLoss();
  return true;
}

void IQStreamEngine::MarkDataLoss() {
  dataLoss_.store(true, std::memory_order_release);
  ring_.MarkSampleLoss();
}

ZrStatus IQStreamEngine::GetIQ(ZrIQPacket* packet) {
  if (packet->purge == zrTrue) ring_.Clear();
  const int type = settings_.dataType;
  const size_t bytesPerSample = type == zrDataType16sc ? sizeof(Cplx16s) : sizeof(Cplx32f);
  auto* data = static_cast<uint8_t*>(packet->data);
  int remaining = packet->count;
  int done = 0;
  int triggerSpace = packet->triggerBufSize > 0 ? packet->triggerBufSize : 0;
  int triggersDone = 0;

  while (Running() && remaining > 0) {
    const ZrStatus transfer = host_.Transport().TransferStatus();
    if (transfer != zrNoError) return transfer;
    if (ring_.SamplesInBuffer() == 0) {
      (void)dataReady_.try_acquire_for(kFetchWaitSlice);
      continue;
    }
    int got = 0;
    int found = 0;
    int64_t time = 0;
    ring_.Read(data + static_cast<size_t>(done) * bytesPerSample, remaining, got,
               packet->triggers + triggersDone, triggerSpace, found, time, type);
    // Positions within the whole delivered block.
    for (int k = 0; k < found; ++k) packet->triggers[triggersDone + k] += done;
    if (done == 0) packet->timestamp = time;
    remaining -= got;
    done += got;
    triggerSpace -= found;
    triggersDone += found;
  }

  const double sentinel = IQTriggerSentinel();
  for (int k = triggersDone; k < packet->triggerBufSize; ++k) packet->triggers[k] = sentinel;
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
  if (host_.HasSyncIssues()) status = zrSyncErr;
  return status;
}
