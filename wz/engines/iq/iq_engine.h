#pragma once

// IQEngine: the filtered I/Q stream. Each transfer of real 80 MHz samples is
// converted to float into a large input store; a filter thread takes them
// in blocks of 393,216 through FastFIR_32f (complex baseband at
// 80 MHz / 2^(d+1), corrected by the IF gains of the stream's patch), and,
// for decimations above 128, through a second decimating low-pass; each
// chunk of output (the input's 1,048,576 samples) goes into the ring with
// its triggers and time, from which the client reads packets at its own pace.
//
// Overflow control: when the filter thread falls behind by 80 % of the input
// store, transfers are discarded until the backlog is down to 20 %; the gap
// becomes a loss marker in the output where the stream resumes. A ring the
// client does not empty in time is emptied and marked the same way.
//
// Threading: Store runs on the device's data-path thread and never blocks;
// the filter thread (started by the constructor, joined by the destructor)
// runs the filters and appends to the ring; GetIQ runs on the client's
// thread and waits, in bounded slices, for the filter thread's chunks.
// pending_ and the input-ready and output-ready semaphores hand data over;
// the loss queue has its own mutex; the chunk table's rows are read a chunk
// after the data path closed them. Nothing allocates per transfer.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "wz/core/settings/settings.h"
#include "wz/core/settings/sweep_plan_records.h"
#include "wz/core/support/semaphore.h"
#include "wz/core/wz_api.h"
#include "wz/engines/engine_host.h"
#include "wz/engines/iq/chunk_table.h"
#include "wz/engines/iq/iq_engine_interface.h"
#include "wz/engines/iq/fast_fir_32f.h"
#include "instrument/rings/iq_read_point_marks.h"
#include "instrument/engines/iq/iq_decimation.h"
#include "wz/core/model/sampling.h"

namespace wz {

class IQEngine final : public IQEngineInterface {
 public:
  static constexpr int kStoreTransfers = 96;
  static constexpr int kStoreBlocks = 73;
  static constexpr int kStoreSamples = kStoreTransfers * kTransferSamples;  // 73 filter blocks
  static constexpr int kDropAbove = 22963814;   // 80 % of the input store
  static constexpr int kResumeBelow = 5740954;  // 20 %
  static constexpr int kRingChunks = 60;
  static constexpr int kGetTriggerSlots = 64;

  // Reads the I/Q fields of settings and the stream's patch, tuning offset
  // and band-zero flag of sweep; gains: one linear gain per 19.53125 kHz bin
  // of the 4096-point input transform (fewer than 2048: none applied).
  // ringStore: the device's store, resized here to sixty chunks. host: its
  // transfer status, which a fetch stops waiting on and returns once it is
  // nonzero.
  IQEngine(const Settings* settings, const SweepInfo* sweep, std::vector<double> gains,
           instrument::IQSampleStore& ringStore, EngineHost host);
  ~IQEngine() override;

  int Store(const int16_t* samples, const int32_t* triggers, uint32_t sec, uint32_t nsec,
            double sampleRate) override;
  // A packet of one chunk (524,288 / 2^e samples) with 64 trigger slots.
  int Get_32f(float* out, int32_t* triggers) override;
  // The time of the next chunk the filter thread will produce.
  void GetLastTime(uint32_t* sec, uint32_t* nsec) override;
  // Ends the filtering; a waiting GetIQ returns with what it has.
  void Stop() override;

  // Fills the packet (purge first when asked): iqCount samples of the
  // settings' data type, trigger positions from the packet's first sample
  // (unused slots get `triggerSentinel`), the time of the first sample,
  // whether a gap lies before any of them, and the samples still buffered.
  // 0, or the transport's nonzero status when it fails while waiting.
  int GetIQ(wzIQPacket* packet, int32_t triggerSentinel);

  // Tests hold the filter thread to build a backlog that the data path has
  // to drop; releasing lets it catch up.
  void HoldFilterForTesting(bool hold);

  // 80 MHz periods between an input and its output.
  int FilterDelay() const;
  int RingBlock() const { return ringBlock_; }

 private:
  void FilterThread();
  void Put(Cplx32f* samples, int lossIndex);
  void QueueLoss(int position);
  bool TakeLossIn(int begin, int end, int& position);

  const int firstExponent_;   // d
  const int secondExponent_;  // s, 0 without the second stage
  const int totalExponent_;   // e
  const int dataType_;
  const int chunkOutput_;     // n = 524,288 >> d
  const bool flip_;
  std::atomic<bool> running_{true};
  std::atomic<bool> held_{false};
  std::unique_ptr<FastFIR_32f> fastFir_;
  instrument::IQDecimationChain secondStage_;
  int ringBlock_;
  DSP::Vector<float> input_;
  DSP::Vector<Cplx32f> chunk_;
  DSP::Vector<Cplx32f> accumulator_;  // 2n filter outputs
  int storeTransfer_ = 0;             // data path
  int filterBlock_ = 0;               // filter thread
  std::atomic<int> outputRow_{0};
  std::atomic<int> pending_{0};
  bool dropping_ = false;             // data path
  std::atomic<double> sampleRate_{kSampleRate};
  semaphore inputReady_;
  semaphore outputReady_;
  ChunkTable chunks_;
  std::mutex lossMutex_;
  std::array<int, 64> losses_{};      // guarded by lossMutex_: a FIFO of input-store positions
  int lossHead_ = 0;                  // guarded by lossMutex_
  int lossCount_ = 0;                 // guarded by lossMutex_
  instrument::IQCircularBuffer<instrument::IQReadPointMarks> ring_;
  EngineHost host_;
  std::thread thread_;
};

}  // namespace wz
