// The wz I/Q ring: markers from the read point, overrun, purge, 16-bit
// conversion and the read-point time.

#include "wz/engines/iq/iq_engine_ring.h"
#include "wz/core/model/sampling.h"

#include <gtest/gtest.h>

#include <vector>

namespace wz_test {
using namespace wz;
using wz::IQCircularBuffer;  // not the kit's ring of the same name
namespace {


// Each real part is its index plus start and the imaginary part is zero, so a value read back
// names its sample: Ramp(60, 100) runs from 100 to 159.
std::vector<Cplx32f> Ramp(int count, float start) {
  std::vector<Cplx32f> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) s[static_cast<size_t>(i)] = {start + static_cast<float>(i), 0.0f};
  return s;
}

struct ReadResult {
  std::vector<Cplx32f> samples;
  std::vector<int> triggers;
  int sec = -1;
  int nsec = -1;
  bool loss = false;
};

// Offers Read room for want samples and eight markers, then trims both vectors to the counts it
// returned, so the sizes show what was delivered. Pass the e used in Append, because the
// read-point time depends on it.
ReadResult ReadFloats(IQCircularBuffer& ring, int want, int e = 0) {
  ReadResult r;
  r.samples.resize(static_cast<size_t>(want));
  r.triggers.resize(8);
  int got = 0;
  int found = 0;
  ring.Read(r.samples.data(), want, got, r.triggers.data(), 8, found, e, kSampleRate, r.sec, r.nsec,
            IQCircularBuffer::kComplex32f, r.loss);
  r.samples.resize(static_cast<size_t>(got));
  r.triggers.resize(static_cast<size_t>(found));
  return r;
}

TEST(WzIQRing, TriggersAndTimeFollowTheReadPoint) {
  IQSampleStore store;
  IQCircularBuffer ring(store);
  ring.Resize(100);
  const int triggers[] = {3, 25};
  // 40 samples at e = 2 (100 ns each) from 7 s + 999,999,000 ns.
  ring.Append(Ramp(40, 0).data(), 40, triggers, 2, 7, 999999000, 2, kSampleRate, -1);

  ReadResult first = ReadFloats(ring, 20, 2);
  ASSERT_EQ(first.samples.size(), 20u);
  EXPECT_EQ(first.triggers, std::vector<int>({3}));
  EXPECT_EQ(first.sec, 7);
  EXPECT_EQ(first.nsec, 999999000);

  ReadResult second = ReadFloats(ring, 50, 2);
  ASSERT_EQ(second.samples.size(), 20u);  // only what is stored
  EXPECT_FLOAT_EQ(second.samples[0].re, 20.0f);
  // Markers count from the read point: sample 25 of the block, less the 20 already read, is 5.
  EXPECT_EQ(second.triggers, std::vector<int>({5}));
  // 20 samples of 100 ns later, carried into the next second.
  EXPECT_EQ(second.sec, 8);
  // 20 samples of 100 ns add 2,000 ns to 999,999,000 ns, which leaves 1,000 ns after the carry.
  EXPECT_EQ(second.nsec, 1000);
  EXPECT_FALSE(second.loss);
}

TEST(WzIQRing, OverrunEmptiesTheRingAndMarksTheGap) {
  IQSampleStore store;
  IQCircularBuffer ring(store);
  ring.Resize(100);
  ring.Append(Ramp(60, 0).data(), 60, nullptr, 0, 1, 0, 0, kSampleRate, -1);
  // 60 stored and 60 new samples exceed the 100 the ring holds, so the stored ones are dropped and
  // the new block goes in whole.
  ring.Append(Ramp(60, 100).data(), 60, nullptr, 0, 1, 0, 0, kSampleRate, -1);  // no room

  EXPECT_EQ(ring.Size(), 60);
  EXPECT_TRUE(ring.SampleLoss());
  EXPECT_FALSE(ring.SampleLoss());  // taken
  ReadResult r = ReadFloats(ring, 10);
  EXPECT_FLOAT_EQ(r.samples[0].re, 100.0f);  // the newest block survives
  // Taking the flag through SampleLoss does not use up the marker in the stream; the read that
  // passes it still reports it, once.
  EXPECT_TRUE(r.loss);
  EXPECT_FALSE(ReadFloats(ring, 10).loss);
}

TEST(WzIQRing, LossMarkerIsReportedByTheReadThatCoversIt) {
  IQSampleStore store;
  IQCircularBuffer ring(store);
  ring.Resize(100);
  // The last argument is the index of the sample where the loss lies, or -1 for none. Reading 30
  // samples covers 0 to 29, so the marker at 30 waits for the next read.
  ring.Append(Ramp(40, 0).data(), 40, nullptr, 0, 1, 0, 0, kSampleRate, 30);
  EXPECT_FALSE(ReadFloats(ring, 30).loss);
  EXPECT_TRUE(ReadFloats(ring, 1).loss);
}

TEST(WzIQRing, ClearPurgesSamplesAndMarkers) {
  IQSampleStore store;
  IQCircularBuffer ring(store);
  ring.Resize(100);
  const int trigger = 5;
  // Trigger 5 and loss marker 2 both lie within the ten samples read after the purge, so either
  // would show if it survived.
  ring.Append(Ramp(40, 0).data(), 40, &trigger, 1, 1, 0, 0, kSampleRate, 2);
  ring.Clear();
  EXPECT_EQ(ring.Size(), 0);
  ring.Append(Ramp(10, 50).data(), 10, nullptr, 0, 2, 0, 0, kSampleRate, -1);
  ReadResult r = ReadFloats(ring, 10);
  EXPECT_FLOAT_EQ(r.samples[0].re, 50.0f);
  EXPECT_TRUE(r.triggers.empty());
  EXPECT_FALSE(r.loss);
  EXPECT_EQ(r.sec, 2);
}

TEST(WzIQRing, SixteenBitSamplesSaturate) {
  IQSampleStore store;
  IQCircularBuffer ring(store);
  ring.Resize(10);
  // Full scale is 32768: 0.5 becomes 16384, while 1.5 would be 49152 and stops at 32767, and -1.5
  // stops at -32768.
  const std::vector<Cplx32f> s = {{0.5f, -0.5f}, {1.5f, -1.5f}};
  ring.Append(s.data(), 2, nullptr, 0, 0, 0, 0, kSampleRate, -1);
  Cplx16s out[2];
  int got = 0;
  int found = 0;
  int sec = 0;
  int nsec = 0;
  bool loss = false;
  ring.Read(out, 2, got, nullptr, 0, found, 0, kSampleRate, sec, nsec, IQCircularBuffer::kComplex16s, loss);
  ASSERT_EQ(got, 2);
  EXPECT_EQ(out[0].re, 16384);
  EXPECT_EQ(out[0].im, -16384);
  EXPECT_EQ(out[1].re, 32767);
  EXPECT_EQ(out[1].im, -32768);
}

}  // namespace
}  // namespace wz_test
