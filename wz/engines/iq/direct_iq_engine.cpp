/*
 * Copies the device's 16-bit transfers into a circular store and hands them on as whole chunks of
 * floats, unfiltered. Store writes by transfer and Get_32f reads by chunk; an atomic count of
 * unread samples and a semaphore link the two, while a chunk table with one row per stored chunk
 * supplies triggers and times.
 */
#include "wz/engines/iq/direct_iq_engine.h"

#include <algorithm>

#include "dsp/convert.h"
#include "wz/core/wz_api.h"
#include "instrument/base/touch_pages.h"

namespace wz {

DirectIQEngine::DirectIQEngine() : chunks_(kChunks, 0) {
  store_.resize(kStoreSamples);
  // Mapped now, not by the stream's first pass on the data path.
  instrument::TouchPages(store_.mem, static_cast<size_t>(store_.capacity) * sizeof(int16_t));
}

DirectIQEngine::~DirectIQEngine() { Stop(); }

void DirectIQEngine::Stop() {
  stopping_.store(true);
  dataReady_.post();
}

int DirectIQEngine::Store(const int16_t* samples, const int32_t* triggers, uint32_t sec, uint32_t nsec, double) {
  std::copy_n(samples, kTransferSamples, store_.mem + static_cast<int64_t>(storeTransfer_) * kTransferSamples);
  storeTransfer_ = (storeTransfer_ + 1) % kTransfers;
  const int available = available_.fetch_add(kTransferSamples) + kTransferSamples;
  if (available > kStoreSamples) {
    // The reader is a whole store behind: what it has not read is gone.
    available_.store(0);
  } else if (available > ChunkTable::kChunkSamples) {
    dataReady_.post();
  }
  chunks_.Record(triggers, sec, nsec);
  return 0;
}

int DirectIQEngine::Get_32f(float* out, int32_t* triggers) {
  // The first chunk needs four transfers (1,196,032 samples), as three bring only 897,024. The
  // count is tested again after each wait, because a post may be left over from a chunk already
  // read.
  while (available_.load() <= ChunkTable::kChunkSamples) {
    if (stopping_.load()) return wzDeviceNotConfiguredErr;
    dataReady_.wait();
  }
  DSP::Convert_16s32f_Sfs(store_.mem + static_cast<int64_t>(readChunk_) * ChunkTable::kChunkSamples, out,
                          ChunkTable::kChunkSamples, 15);
  available_.fetch_sub(ChunkTable::kChunkSamples);
  if (triggers != nullptr) {
    std::copy_n(chunks_.TriggerRow(readChunk_), ChunkTable::kTriggersPerRow, triggers);
  }
  readChunk_ = (readChunk_ + 1) % kChunks;
  return 0;
}

void DirectIQEngine::GetLastTime(uint32_t* sec, uint32_t* nsec) {
  // Adding kChunks first keeps the index from going negative: TimeRow 0 gives row 72.
  const int row = (chunks_.TimeRow() + kChunks - 1) % kChunks;
  const ChunkTable::Time t = chunks_.TimeOf(row);
  if (sec != nullptr) *sec = t.sec;
  if (nsec != nullptr) *nsec = t.nsec;
}

}  // namespace wz
