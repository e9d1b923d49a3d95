/*
 * Turns the real ADC stream into decimated complex samples held in a ring. Store converts
 * transfers to floats in a circular input store; the filter thread runs blocks of them through the
 * first stage into an accumulator, and Put sends each full chunk through the optional second stage
 * and appends it to the ring with its triggers, time and gap position. GetIQ fetches from that
 * ring. An atomic pending count and a semaphore link Store to the filter thread, and a small
 * locked queue tells it where input was dropped.
 */
#include "wz/engines/iq/iq_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/complex.h"
#include "dsp/convert.h"
#include "wz/engines/iq/iq_packet_fetch.h"
#include "instrument/base/touch_pages.h"
#include "wz/core/model/sampling.h"

namespace wz {
namespace {

constexpr int kBlockInput = FastFIR_32f::kInputPerCall;
constexpr double kSecondStageInputRate = 312500.0;  // the first stage's output at d = 7
constexpr int kSecondStageTapsPerFactor = 128;

// Full scale of the 16-bit output lies 10 dB above the reference level.
double SixteenBitScale(double referenceLevel) { return std::pow(10.0, (referenceLevel + 10.0) / 20.0); }

bool Flipped(const SweepInfo& sweep) { return !sweep.patches.Empty() && sweep.patches[0].inversion != 0; }

}  // namespace

IQEngine::IQEngine(const Settings* settings, const SweepInfo* sweep, std::vector<double> gains,
                   instrument::IQSampleStore& ringStore, EngineHost host)
    : firstExponent_(settings->iqFirstStageExponent),
      secondExponent_(settings->iqSecondStage ? settings->iqSecondStageExponent : 0),
      totalExponent_(settings->iqDecimationExponent),
      dataType_(settings->iqDataType),
      chunkOutput_(524288 >> settings->iqFirstStageExponent),
      flip_(Flipped(*sweep)),
      ringBlock_(chunkOutput_ >> secondExponent_),
      chunks_(kRingChunks, 0),
      ring_(ringStore, 1e9 / kComplexSampleRate, kSampleRate),
      host_(std::move(host)) {
  // An inverted band mirrors the spectrum: its gains run the other way and
  // the tuning offset changes sign.
  if (flip_) std::reverse(gains.begin(), gains.end());
  const double offset = flip_ ? -sweep->iqTuningOffset : sweep->iqTuningOffset;
  // In cycles per input sample: at 80 MHz a 4 MHz offset gives 0.25 + 0.05 = 0.3, or 0.2 when
  // flipped.
  const double centre = sweep->bandZero ? settings->center / kSampleRate : 0.25 + offset / kSampleRate;
  if (dataType_ == instrument::IQReadPointMarks::kComplex16s) {
    // Dividing the gains puts the 16-bit scaling into the filter response, so it must precede
    // AddCorrections. A reference level of 10 gives a scale of 10^(20 / 20) = 10.
    const double scale = SixteenBitScale(settings->referenceLevel);
    for (double& g : gains) g /= scale;
  }
  fastFir_ = std::make_unique<FastFIR_32f>(firstExponent_, centre, settings->iqFirstStageBandwidth / kSampleRate,
                                           sweep->bandZero);
  fastFir_->AddCorrections(gains);
  if (secondExponent_ > 0) {
    // The designer makes odd lengths only: one tap short of 128 per factor.
    const int factor = 1 << secondExponent_;
    secondStage_.AddStage(factor, kSecondStageTapsPerFactor * factor - 1,
                          settings->iqSecondStageBandwidth / kSecondStageInputRate * 0.5);
  }
  // Replaces the table made with delay 0: FilterDelay can be asked only once the first stage
  // exists.
  chunks_ = ChunkTable(kRingChunks, FilterDelay());
  input_.resize(kStoreSamples);
  // Mapped now, not by the stream's first pass on the data path.
  instrument::TouchPages(input_.mem, static_cast<size_t>(input_.capacity) * sizeof(float));
  chunk_.resize(ringBlock_);
  // Twice a chunk is enough: fill is below one chunk before a filter call, and a call adds 196608
  // >> d samples against a chunk's 524288 >> d.
  accumulator_.resize(2 * static_cast<int64_t>(chunkOutput_));
  ring_.Resize(kRingChunks * ringBlock_);
  // Started last, because the thread uses the filters, buffers and ring set up above.
  thread_ = std::thread([this] { FilterThread(); });
}

IQEngine::~IQEngine() {
  Stop();
  // The thread must have ended before the members it works on are destroyed.
  thread_.join();
}

void IQEngine::Stop() {
  running_.store(false);
  pending_.store(0);
  // The filter thread and a fetch may each be asleep on its own semaphore, so both are posted
  // after running_ is cleared.
  inputReady_.post();
  outputReady_.post();
}

void IQEngine::HoldFilterForTesting(bool hold) {
  held_.store(hold);
  // On release this wakes the filter thread to work off what is already pending, without waiting
  // for another transfer.
  inputReady_.post();
}

int IQEngine::FilterDelay() const {
  // The second stage's delay is in its input samples, 256 ADC periods each.
  const int secondDelay = secondExponent_ > 0 ? (kSecondStageTapsPerFactor * (1 << secondExponent_) - 1) / 2 : 0;
  // With a second-stage factor of 4, 511 taps delay by 255 samples, or 65,280 ADC periods; the
  // first stage's 8,704 bring the total to 73,984.
  return fastFir_->FilterDelay() + 256 * secondDelay;
}

void IQEngine::QueueLoss(int position) {
  std::lock_guard lock(lossMutex_);
  if (lossCount_ == static_cast<int>(losses_.size())) return;  // one gap a slot; the ring reports older ones
  losses_[static_cast<size_t>((lossHead_ + lossCount_++) % static_cast<int>(losses_.size()))] = position;
}

bool IQEngine::TakeLossIn(int begin, int end, int& position) {
  std::lock_guard lock(lossMutex_);
  if (lossCount_ == 0) return false;
  const int front = losses_[static_cast<size_t>(lossHead_)];
  // Gaps are queued in the order they occur, so only the oldest is examined; one that lies in a
  // later block stays queued.
  if (front < begin || front >= end) return false;
  position = front;
  lossHead_ = (lossHead_ + 1) % static_cast<int>(losses_.size());
  --lossCount_;
  return true;
}

int IQEngine::Store(const int16_t* samples, const int32_t* triggers, uint32_t sec, uint32_t nsec,
                    double sampleRate) {
  const int pending = pending_.load();
  if (!dropping_ && pending > kDropAbove) {
    dropping_ = true;
    // storeTransfer_ stands still while dropping, so this is where the first transfer after the
    // gap will be written.
    QueueLoss(storeTransfer_ * kTransferSamples);
  }
  if (dropping_) {
    // Two thresholds keep the engine from switching at every transfer. A skipped transfer is not
    // recorded in the chunk table either, which keeps the table's positions in step with the
    // stored samples.
    if (pending >= kResumeBelow) return 0;
    dropping_ = false;
  }
  DSP::Convert_16s32f_Sfs(samples, input_.mem + static_cast<int64_t>(storeTransfer_) * kTransferSamples,
                          kTransferSamples, 15);
  storeTransfer_ = (storeTransfer_ + 1) % kStoreTransfers;
  chunks_.Record(triggers, sec, nsec);
  sampleRate_.store(sampleRate);
  // Counted only after the samples and their triggers are in place, since the filter thread may
  // take them as soon as the count rises.
  pending_.fetch_add(kTransferSamples);
  inputReady_.post();
  return 0;
}

void IQEngine::FilterThread() {
  const int perCall = fastFir_->OutputPerCall();
  int fill = 0;
  int lossIndex = -1;
  while (running_.load()) {
    inputReady_.wait();
    // Drains all it can on one wake-up, because blocks and transfers differ in size; later posts
    // may then find nothing to do.
    while (running_.load() && !held_.load() && pending_.load() > kBlockInput) {
      const int begin = filterBlock_ * kBlockInput;
      int position = 0;
      if (TakeLossIn(begin, begin + kBlockInput, position)) {
        // In the accumulator's units: the first stage's output samples.
        lossIndex = ((position - begin) >> (firstExponent_ + 1)) + fill;
      }
      fastFir_->Filter(input_.mem + begin, accumulator_.mem + fill);
      filterBlock_ = (filterBlock_ + 1) % kStoreBlocks;
      // Released only after filtering, so that Store counts the block as occupied while it is
      // being read.
      pending_.fetch_sub(kBlockInput);
      fill += perCall;
      // At exponent 7 a call yields 1,536 samples and a chunk takes 4,096: the third call reaches
      // 4,608, and 512 carry over to the next chunk.
      if (fill >= chunkOutput_) {
        Put(accumulator_.mem, lossIndex);
        std::copy(accumulator_.mem + chunkOutput_, accumulator_.mem + fill, accumulator_.mem);
        fill -= chunkOutput_;
        lossIndex = -1;
      }
    }
  }
}

void IQEngine::Put(Cplx32f* samples, int lossIndex) {
  // Conjugation mirrors the spectrum back, undoing the band's inversion.
  if (flip_) DSP::Conj_32fc(samples, samples, chunkOutput_);
  int kept = chunkOutput_;
  if (secondExponent_ > 0) {
    kept = secondStage_.Process(samples, chunkOutput_);
    // The gap's place among the samples the second stage keeps.
    if (lossIndex >= 0) lossIndex >>= secondExponent_;
  }
  std::copy_n(samples, std::min(kept, ringBlock_), chunk_.mem);

  const int row = outputRow_.load();
  std::array<int, ChunkTable::kTriggersPerRow> triggers{};
  int count = 0;
  const int32_t* positions = chunks_.TriggerRow(row);
  while (count < ChunkTable::kTriggersPerRow && positions[count] != 0) {
    // Input positions become output samples: at total exponent 9, position 10,240 becomes 10,240
    // >> 10 = 10. A small position can become 0, so the count, not a 0, marks the end of this
    // list.
    triggers[static_cast<size_t>(count)] = positions[count] >> (totalExponent_ + 1);
    ++count;
  }
  const ChunkTable::Time time = chunks_.TimeOf(row);
  outputRow_.store((row + 1) % kRingChunks);
  ring_.Append(chunk_.mem, ringBlock_, triggers.data(), count, time.sec, time.nsec, totalExponent_,
               sampleRate_.load(), lossIndex);
  outputReady_.post();
}

int IQEngine::GetIQ(wzIQPacket* packet, int32_t triggerSentinel) {
  // Clearing comes before the fetch, so a purging call gets no samples buffered earlier.
  if (packet->purge != 0) ring_.Clear();
  packet->sampleLoss = 0;
  IQPacketFetch fetch;
  fetch.data = packet->iqData;
  fetch.count = packet->iqCount;
  fetch.type = dataType_;
  fetch.triggers = packet->triggers;
  fetch.triggerCount = packet->triggerCount;
  fetch.triggerSentinel = triggerSentinel;
  fetch.decimationExponent = totalExponent_;
  fetch.sampleRate = sampleRate_.load();
  const int status = instrument::FetchFromIQRing(ring_, outputReady_, running_, host_.transferStatus, fetch);
  packet->sec = fetch.sec;
  packet->nano = fetch.nsec;
  packet->sampleLoss = fetch.loss ? 1 : 0;
  packet->dataRemaining = static_cast<int>(ring_.SamplesInBuffer());
  return status;
}

int IQEngine::Get_32f(float* out, int32_t* triggers) {
  wzIQPacket packet{};
  packet.iqData = out;
  // One chunk's worth of output: 1,024 samples at total exponent 9.
  packet.iqCount = 524288 >> totalExponent_;
  packet.triggers = triggers;
  packet.triggerCount = triggers != nullptr ? kGetTriggerSlots : 0;
  return GetIQ(&packet, 0);
}

void IQEngine::GetLastTime(uint32_t* sec, uint32_t* nsec) {
  // outputRow_ has already moved past the last chunk appended, so this is the row Put will use
  // next.
  const ChunkTable::Time t = chunks_.TimeOf(outputRow_.load());
  if (sec != nullptr) *sec = t.sec;
  if (nsec != nullptr) *nsec = t.nsec;
}

}  // namespace wz
