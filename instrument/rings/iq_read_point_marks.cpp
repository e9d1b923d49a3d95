/*
 * Keeps trigger and loss markers as positions from the read point, with the time of the sample
 * there, for a ring of complex float samples. Appended adds markers behind the stored samples and
 * redates the read point from the newest block; Consumed hands out the markers a read covers and
 * shifts the rest. The lists and the time rely on the ring's lock.
 */
#include "instrument/rings/iq_read_point_marks.h"

#include <algorithm>
#include <cmath>

#include "dsp/convert.h"
#include "platform/assert/always_assert.h"

namespace instrument {
namespace {

constexpr int64_t kRingNanosPerSecond = 1000000000;

// Moves the positions below `span` out of `list`, hands each to `take`, and
// counts the rest from the new read point.
template <typename Take>
void Consume(std::vector<int>& list, int span, Take take) {
  // Relies on ascending order. With span 100, a list of 20 and 130 hands over 20 and keeps 30.
  const auto end = std::find_if(list.begin(), list.end(), [span](int p) { return p >= span; });
  for (auto it = list.begin(); it != end; ++it) take(*it);
  list.erase(list.begin(), end);
  for (int& p : list) p -= span;
}

}  // namespace

IQReadPointMarks::IQReadPointMarks(double baseNanos, double baseRate) : baseNanos_(baseNanos), baseRate_(baseRate) {
  // Reserved up front so that appending up to the limits does not allocate; clearing a vector
  // keeps its capacity.
  triggers_.reserve(kMaxTriggers);
  losses_.reserve(kMaxLosses);
}

int64_t IQReadPointMarks::NanosPerSample(int decimationExponent, double sampleRate) const {
  return std::llround(baseNanos_ * std::ldexp(1.0, decimationExponent) * (baseRate_ / sampleRate));
}

void IQReadPointMarks::Empty() {
  triggers_.clear();
  losses_.clear();
}

void IQReadPointMarks::CheckBlock(int count, int capacity) { ALWAYS_ASSERT("wz_iq_ring", count <= capacity); }

void IQReadPointMarks::Discard() {
  sampleLoss_.store(true);
  losses_.push_back(0);
}

void IQReadPointMarks::Appended(uint64_t fill, uint64_t, const Block& block) {
  const int at = static_cast<int>(fill);
  // With 100 samples stored at 10 ns each, the read point lies 1000 ns before the block's first
  // sample.
  readTime_ = static_cast<int64_t>(block.sec) * kRingNanosPerSecond + block.nsec -
              at * NanosPerSample(block.decimationExponent, block.sampleRate);
  for (int k = 0; k < block.nTriggers && block.triggers != nullptr; ++k) {
    if (static_cast<int>(triggers_.size()) == kMaxTriggers) break;
    triggers_.push_back(at + block.triggers[k]);
  }
  // KeepsContent has already had a full list discarded, so there is room here.
  if (block.lossIndex >= 0) losses_.push_back(at + block.lossIndex);
}

void IQReadPointMarks::BeginRead(Request& request) {
  request.loss = false;
  request.nTriggers = 0;
}

void IQReadPointMarks::CopyOut(const Cplx32f* src, int samples, void* dst, int done, const Request& request) {
  if (request.type == kComplex16s) {
    DSP::Convert_32fc16sc(src, static_cast<Cplx16s*>(dst) + done, samples);
  } else {
    std::copy_n(src, samples, static_cast<Cplx32f*>(dst) + done);
  }
}

void IQReadPointMarks::Consumed(int got, Request& request) {
  if (got < 1) return;
  // With no room the triggers still leave the list, since positions must follow the read point.
  const int room = request.triggers != nullptr ? std::max(request.maxTriggers, 0) : 0;
  Consume(triggers_, got, [&](int p) {
    if (request.nTriggers < room) request.triggers[request.nTriggers++] = p;
  });
  Consume(losses_, got, [&](int) { request.loss = true; });

  request.sec = static_cast<int>(readTime_ / kRingNanosPerSecond);
  request.nsec = static_cast<int>(readTime_ % kRingNanosPerSecond);
  // Keeps the time right for a further read that comes before the next block redates it.
  readTime_ += got * NanosPerSample(request.decimationExponent, request.sampleRate);
}

}  // namespace instrument
