#pragma once

// IQStreamOutput: what a zr or yq I/Q streaming engine's producer thread
// shares with the client — the IQCircularBuffer between them, the semaphore
// the producer posts after every appended block, the ADC-overflow and
// data-loss flags its aux blocks raise — and the client's fetch over them
// with its statuses. The engine derives from it and runs its own threads.
//
// Fetch statuses: the transport's status ends a fetch at once (FetchFromIQRing
// says what is delivered then). Otherwise, first that applies: the stream is
// out of step (its last aux block lacked the aux magic), data was lost since
// the last fetch (the unit said so, or the engine dropped a block), the input
// overloaded the converter since the last fetch, the unit's temperature has
// drifted, no error. Each fetch clears the lost-data and overflow flags.
//
// What differs by family is its Family policy:
//   using Status = ...;  using Host = ...;  using AuxBlock = ...;
//   static constexpr Status kNoError, kDataLoss, kAdcOverflow, kTempDrift;
//   static int TransferStatus(Host&);
//   static bool OutOfStep(const Host&);
//   // The status an out-of-step stream reports, given the transport's.
//   static Status OutOfStepStatus(int transferStatus);
//   static bool TemperatureDrift(Host&);
//   // Hands an aux block to the host and reads its flags from it or from
//   // the host's readers.
//   static IQAuxFlags HandAuxBlock(Host&, AuxBlock&);
// The Host offers IQRingStorage& IQStorage(), which outlives the engine.
//
// Threading: the producer thread calls Publish, HandAuxBlock and
// NoteDataLoss; the client's thread calls Fetch. The engine stops and joins
// its threads before this part is destroyed.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <semaphore>

#include "instrument/engines/iq/iq_ring_fetch.h"
#include "instrument/rings/iq_gap_marks.h"

namespace instrument {

// The flags of one aux block that the fetch reports.
struct IQAuxFlags {
  bool adcOverflow = false;
  bool dataLost = false;
};

// What a fetch hands back beside its samples and status.
struct IQStreamFetchEnd {
  // False when the transport's status ended the fetch; the ring's state
  // below is then not read.
  bool reachedEnd = false;
  int samplesRemaining = 0;
  bool sampleLoss = false;
};

template <typename Family>
class IQStreamOutput {
 public:
  using Status = typename Family::Status;
  using Host = typename Family::Host;

  IQStreamOutput(const IQStreamOutput&) = delete;
  IQStreamOutput& operator=(const IQStreamOutput&) = delete;

  // The linear factor complex-float output carries: sqrt(10^(levelOffsetDb / 10)).
  float LevelScalar() const { return levelScalar_; }

 protected:
  IQStreamOutput(Host& host, double levelOffsetDb)
      : host_(host),
        ring_(host.IQStorage()),
        levelScalar_(static_cast<float>(std::sqrt(std::pow(10.0, levelOffsetDb / 10.0)))) {}
  ~IQStreamOutput() = default;

  // Client's thread: fills `fetch` (the caller sets its destination, count,
  // type and triggers; float output gets the level scalar) after emptying the
  // ring if `purge`, and says in `end` how it ended.
  Status Fetch(IQFetch& fetch, bool purge, IQStreamFetchEnd& end) {
    if (purge) ring_.Clear();
    if (fetch.type == IQGapMarks::kComplex32f) fetch.scale = levelScalar_;
    const int transfer =
        FetchFromIQRing(ring_, ready_, running_, [this] { return Family::TransferStatus(host_); }, fetch);
    if (transfer != 0) return static_cast<Status>(transfer);
    end.reachedEnd = true;
    end.samplesRemaining = static_cast<int>(ring_.SamplesInBuffer());
    end.sampleLoss = ring_.SampleLoss();
    return Warning();
  }

  // Producer thread: stores one block and wakes the fetch.
  void Publish(const void* samples, int n, const double* triggers, int nTriggers, int64_t time) {
    ring_.Append(samples, n, triggers, nTriggers, time);
    ready_.release();
  }
  // Producer thread: copies the aux block that ends a transfer (any
  // alignment), hands it to the host and notes its flags. True when it
  // reported lost data: a gap in the stream before this block's samples,
  // which the caller marks in the ring from the thread that appends them
  // (IQGapMarks::MarkSampleLoss places it before the next Append).
  bool HandAuxBlock(const uint8_t* bytes) {
    std::memcpy(&aux_, bytes, sizeof aux_);
    const IQAuxFlags flags = Family::HandAuxBlock(host_, aux_);
    if (flags.adcOverflow) adcOverflow_.store(true, std::memory_order_release);
    if (flags.dataLost) NoteDataLoss();
    return flags.dataLost;
  }
  // Producer thread: data went missing on the host's side.
  void NoteDataLoss() { dataLoss_.store(true, std::memory_order_release); }

  bool Running() const { return running_.load(std::memory_order_acquire); }
  // Ends the producer's loops and a fetch that waits.
  void StopRunning() {
    running_.store(false, std::memory_order_release);
    ready_.release();
  }

  Host& host_;
  IQCircularBuffer<IQGapMarks> ring_;

 private:
  Status Warning() {
    const bool lost = dataLoss_.exchange(false, std::memory_order_acq_rel);
    const bool overflow = adcOverflow_.exchange(false, std::memory_order_acq_rel);
    if (Family::OutOfStep(host_)) return Family::OutOfStepStatus(Family::TransferStatus(host_));
    if (lost) return Family::kDataLoss;
    if (overflow) return Family::kAdcOverflow;
    if (Family::TemperatureDrift(host_)) return Family::kTempDrift;
    return Family::kNoError;
  }

  const float levelScalar_;
  // Hosts read aux blocks in place as 64-bit fields: never overlay one on a
  // transfer buffer at an arbitrary offset.
  typename Family::AuxBlock aux_{};
  std::counting_semaphore<> ready_{0};
  std::atomic<bool> running_{true};
  std::atomic<bool> adcOverflow_{false};
  std::atomic<bool> dataLoss_{false};
};

}  // namespace instrument
