/*
 * Checks how PairDecoder turns the two buffers of a pair into diagnostics, status codes, trigger
 * positions and time stamps. The tests fill in PairFields, let the simulator build both buffers,
 * and pass them to Decode or ParseExtTriggers. A pair holds 16 blocks that alternate between the
 * buffers: even blocks in time order lie in buffer 1, odd ones in buffer 2. Counters, pending
 * flags and a carried trigger outlive a pair, so the order of calls within a test matters;
 * TakeStatus, ResetStream and ResetCounters each clear a different part of that state.
 */
#include "wz/core/data/pair_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sim/wz/data_pair.h"
#include "wz/core/data/data_block.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace wz_test {
using namespace wz;
namespace {

// A pair the unit would send with `fields` and silent samples.
class Pair {
 public:
  explicit Pair(const sim::wz::PairFields& fields)
      : pair_(sim::wz::BuildPair(fields, std::span<const int16_t, kSamplesPerPair>(Silence()))) {}

  // The pointers reach into this object's own bytes, so the Pair must outlive the decoder call. A
  // temporary passed to Decode below does, since it lives to the end of the full expression.
  const int16_t* Buffer1() const { return reinterpret_cast<const int16_t*>(pair_.buffer1.data()); }
  const int16_t* Buffer2() const { return reinterpret_cast<const int16_t*>(pair_.buffer2.data()); }
  // Gives write access to buffer 2 alone, so a test can make its copy of a field differ from the
  // one in buffer 1.
  std::vector<uint8_t>& Bytes2() { return pair_.buffer2; }

 private:
  static const std::vector<int16_t>& Silence() {
    static const std::vector<int16_t> silence(kSamplesPerPair, 0);
    return silence;
  }
  sim::wz::DataPair pair_;
};

// Consecutive frame counts in time order, as a healthy unit numbers them.
sim::wz::PairFields Healthy(uint16_t firstFrame = 100) {
  sim::wz::PairFields f;
  for (int t = 0; t < kBlocksPerPair; ++t) f.frame[t] = static_cast<uint16_t>(firstFrame + t);
  return f;
}

void Decode(PairDecoder& decoder, const Pair& pair) {
  // The decoder needs room for a whole pair of samples. One buffer serves every call and is
  // overwritten each time, as the tests look at the decoder's state and not at the samples.
  static std::vector<int16_t> samples(kSamplesPerPair);
  decoder.Decode(pair.Buffer1(), pair.Buffer2(), samples.data());
}

struct HeaderCase {
  bool wz50d;
  uint16_t slot;
  uint16_t value;
  // A pointer to member lets one loop check a different field of Diagnostics in each row.
  float Diagnostics::*field;
  float expected;
};

// Temperatures count sixteenths of a degree: 480 / 16 = 30. The value -160 is sent as 65376, which
// is 4086 after the division; its low 9 bits are 502, and 502 - 512 = -10.
TEST(PairDecoderHeader, DecodesEachDiagnosticSlot) {
  const HeaderCase cases[] = {
      {false, 0, 1200, &Diagnostics::a, 1.2f},
      {false, 1, 1000, &Diagnostics::b, 3.0f},
      {false, 2, 3300, &Diagnostics::c, 3.3f},
      {false, 3, 40, &Diagnostics::d, 40.0f},
      {true, 3, 40, &Diagnostics::d, 100.0f},
      {false, 4, 480, &Diagnostics::temperature, 30.0f},
      // 262.5 degrees reads as 9-bit two's complement: -249.5.
      {false, 4, 4200, &Diagnostics::temperature, -249.5f},
      {false, 4, static_cast<uint16_t>(-160), &Diagnostics::temperature, -10.0f},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " value " << c.value);
    PairDecoder decoder(c.wz50d);
    sim::wz::PairFields f = Healthy();
    f.diagSlot = c.slot;
    f.diagValue = c.value;
    Decode(decoder, Pair(f));
    EXPECT_FLOAT_EQ(decoder.GetDiagnostics().*c.field, c.expected);
  }
}

TEST(PairDecoderHeader, IgnoresAPairWhoseCopiesDisagree) {
  PairDecoder decoder(false);
  sim::wz::PairFields f = Healthy();
  f.diagSlot = 4;
  f.diagValue = 480;
  Decode(decoder, Pair(f));
  f.diagValue = 640;
  Pair disagreeing(f);
  // The byte index is twice the word index. Flipping 0x10 turns 640 into 656 in buffer 2, so the
  // copies read 40 and 41 degrees and the earlier 30 must stand. The intact pair that follows
  // shows that the decoder accepts values again.
  disagreeing.Bytes2()[2 * kDiagValueWord] ^= 0x10;
  Decode(decoder, disagreeing);
  EXPECT_FLOAT_EQ(decoder.GetDiagnostics().temperature, 30.0f);
  Decode(decoder, Pair(f));
  EXPECT_FLOAT_EQ(decoder.GetDiagnostics().temperature, 40.0f);
}

TEST(PairDecoderTrailer, FramingNeedsBuffer2ToFollowBuffer1) {
  struct Case {
    uint16_t frame1, frame2;
    bool good;
  };
  for (const Case c : {Case{0x1234, 0x1235, true}, Case{0xFFFF, 0x0000, true},
                       Case{0x1234, 0x1236, false}, Case{0x1235, 0x1234, false}}) {
    SCOPED_TRACE(::testing::Message() << c.frame1 << " then " << c.frame2);
    PairDecoder decoder(false);
    sim::wz::PairFields f = Healthy();
    // The remaining counts stay at 102 to 115, so the good cases also show that a jump between the
    // second and third blocks is not held against the pair. The count is 16 bits wide, hence
    // 0xFFFF is properly followed by 0.
    f.frame[0] = c.frame1;
    f.frame[1] = c.frame2;
    Decode(decoder, Pair(f));
    EXPECT_EQ(decoder.FramingGood(), c.good);
    EXPECT_EQ(decoder.TakeStatus(0, wzNoError), c.good ? wzNoError : wzPacketFramingErr);
  }
}

// A broken pair among good ones is reported by the next status taken, once:
// the stream's good pairs after it do not hide it.
TEST(PairDecoderTrailer, FramingErrorIsReportedOnceWhateverFollows) {
  PairDecoder decoder(false);
  sim::wz::PairFields f = Healthy();
  f.frame[0] = 0x1234;
  f.frame[1] = 0x1236;
  Decode(decoder, Pair(f));
  f.frame[1] = 0x1235;
  Decode(decoder, Pair(f));
  // Reading the flag does not clear it; taking the status does.
  EXPECT_FALSE(decoder.FramingGood());
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzPacketFramingErr);
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzNoError);
}

TEST(PairDecoderTrailer, FpgaWordLowWordFirst) {
  PairDecoder decoder(false);
  sim::wz::PairFields f = Healthy();
  // The word travels as 0x5678 and then 0x1234; joined the wrong way round it would read
  // 0x56781234.
  f.fpgaWord = 0x12345678;
  Decode(decoder, Pair(f));
  EXPECT_EQ(decoder.FpgaWord(), 0x12345678u);
}

TEST(PairDecoderTrailer, CounterChangesRaiseFlagsReportedOnce) {
  PairDecoder decoder(false);
  sim::wz::PairFields f = Healthy();
  f.overflowCounter = 7;
  f.calCounter = 40;
  // The first pair only records the counters, whatever they read.
  Decode(decoder, Pair(f));
  EXPECT_FALSE(decoder.AdcOverflow());
  EXPECT_FALSE(decoder.Uncalibrated());
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzNoError);

  f.overflowCounter = 8;
  Decode(decoder, Pair(f));
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzADCOverflow);
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzNoError);

  f.calCounter = 41;
  Decode(decoder, Pair(f));
  // The second argument is the status to give when nothing is pending, so the uncalibrated flag
  // goes ahead of it once and the next call returns it unchanged.
  EXPECT_EQ(decoder.TakeStatus(0, wzAdjustedParameter), wzUncalSweep);
  EXPECT_EQ(decoder.TakeStatus(0, wzAdjustedParameter), wzAdjustedParameter);

  f.overflowCounter = 9;
  f.calCounter = 42;
  Decode(decoder, Pair(f));
  // A transfer failure speaks first and leaves the flags for later.
  EXPECT_EQ(decoder.TakeStatus(wzUSBTimeoutErr, wzNoError), wzUSBTimeoutErr);
  // Both flags are pending and the uncalibrated one wins. Taking it clears the overflow as well,
  // which is therefore not reported by a later call.
  EXPECT_EQ(decoder.TakeStatus(0, wzNoError), wzUncalSweep);
  EXPECT_FALSE(decoder.AdcOverflow());
  EXPECT_FALSE(decoder.Uncalibrated());

  // Counters are counted from the open, not from the stream.
  decoder.ResetStream();
  f.overflowCounter = 10;
  Decode(decoder, Pair(f));
  EXPECT_TRUE(decoder.AdcOverflow());
  // The overflow raised just above is still pending here. After the reset it is gone, and the next
  // pair sets a new baseline, so the step from 10 to 11 raises nothing.
  decoder.ResetCounters();
  f.overflowCounter = 11;
  Decode(decoder, Pair(f));
  EXPECT_FALSE(decoder.AdcOverflow());
}

// Trigger counters as the unit keeps them: one more in each block that
// reports a trigger, at the given positions.
struct Trigger {
  int block;  // time order 0..15
  uint16_t position;
};

// The caller's counter runs on from pair to pair, as the decoder compares each pair with the one
// before. Starting from 0x0100, a trigger in block 3 leaves blocks 0 to 2 at 0x0100 and blocks 3
// to 15 at 0x0101. Give at most one trigger per block: a second would raise the count again but
// overwrite the position.
sim::wz::PairFields WithTriggers(uint16_t& counter, std::initializer_list<Trigger> triggers) {
  sim::wz::PairFields f = Healthy();
  for (int t = 0; t < kBlocksPerPair; ++t) {
    for (const Trigger& trigger : triggers) {
      if (trigger.block != t) continue;
      ++counter;
      f.triggerPosition[t] = trigger.position;
    }
    f.triggerCounter[t] = counter;
  }
  return f;
}

class PairDecoderTriggers : public ::testing::Test {
 protected:
  // Parses one pair and returns the listed positions. It also checks that a zero follows the last
  // entry, except when the list is full and has no room for one.
  std::vector<int32_t> Parse(PairDecoder& decoder, std::initializer_list<Trigger> triggers,
                             bool expecting = true) {
    const Pair pair(WithTriggers(counter_, triggers));
    decoder.ParseExtTriggers(pair.Buffer1(), pair.Buffer2(), expecting);
    const int32_t* list = decoder.Triggers();
    if (decoder.TriggerCount() < PairDecoder::kMaxTriggers) {
      EXPECT_EQ(list[decoder.TriggerCount()], 0) << "the entry after the last";
    }
    return {list, list + decoder.TriggerCount()};
  }

  // Takes a decoder past the first pair of its stream, which only records
  // the count.
  void Start(PairDecoder& decoder) {
    // The trigger in block 3 moves the count during the recorded pair, so the decoder must keep
    // the count of the last block. Keeping the first one would show a false trigger in the next
    // pair.
    decoder.ResetStream();
    EXPECT_TRUE(Parse(decoder, {{3, 500}}).empty());
  }

  // GoogleTest builds a new fixture for each test, so the count begins here every time. As it is
  // not zero, a decoder that assumed zero would see a change in the very first block.
  uint16_t counter_ = 0x0100;
};

using Positions = std::vector<int32_t>;

TEST_F(PairDecoderTriggers, FirstPairOfAStreamRecordsNoTriggersNowOrLater) {
  PairDecoder decoder(false);
  decoder.ResetStream();
  EXPECT_TRUE(Parse(decoder, {{0, 100}, {5, 200}}).empty());
  EXPECT_EQ(Parse(decoder, {{2, 300}}), Positions{2 * kSamplesPerBlock + 300});
}

TEST_F(PairDecoderTriggers, PositionsCountFromThePairStartPlusTheDelay) {
  PairDecoder decoder(false);
  Start(decoder);
  // Buffer 1 block 2 is block 4 in time order, buffer 2 block 0 is block 1.
  EXPECT_EQ(Parse(decoder, {{1, 10}, {4, 18000}}),
            (Positions{kSamplesPerBlock + 10, 4 * kSamplesPerBlock + 18000}));
  decoder.SetTriggerDelay(86);
  EXPECT_EQ(Parse(decoder, {{0, 1000}}), Positions{1086});
  // A corrupt delay takes the position past an int32: the trigger is
  // dropped, neither listed at a wrapped position nor carried.
  decoder.SetTriggerDelay(std::numeric_limits<int32_t>::max() - 500);
  // The sum is 500 above the int32 maximum. The empty pair after it would bring out a trigger that
  // had been carried.
  EXPECT_TRUE(Parse(decoder, {{0, 1000}}).empty());
  EXPECT_TRUE(Parse(decoder, {}).empty());
  decoder.SetTriggerDelay(0);
  EXPECT_TRUE(Parse(decoder, {{6, 100}}, false).empty()) << "ports not set to trigger";
}

// The limit depends on the model flag: position 5 moves on a block and 6 stays when it is false,
// while 9 moves and 10 stays when it is true. The block moves but the position within it does not,
// so block 3 at 5 becomes 4 * 18688 + 5 = 74757.
TEST_F(PairDecoderTriggers, EarlyPositionsBelongToTheNextBlock) {
  PairDecoder wz50c(false);
  Start(wz50c);
  EXPECT_EQ(Parse(wz50c, {{3, 5}, {5, 6}}),
            (Positions{4 * kSamplesPerBlock + 5, 5 * kSamplesPerBlock + 6}));
  PairDecoder wz50d(true);
  // The shared counter has moved on by three since the fixture was built; Start lets this decoder
  // record where it stands now.
  Start(wz50d);
  EXPECT_EQ(Parse(wz50d, {{3, 9}, {5, 10}}),
            (Positions{4 * kSamplesPerBlock + 9, 5 * kSamplesPerBlock + 10}));
}

TEST_F(PairDecoderTriggers, ATriggerBeyondThePairIsCarriedToTheNext) {
  PairDecoder decoder(false);
  Start(decoder);
  // Buffer 2 block 7 at 3: position 299008 + 3, the next pair's sample 3.
  EXPECT_TRUE(Parse(decoder, {{15, 3}}).empty());
  // The carried trigger comes first, which keeps the list in time order, and the empty pair after
  // this one shows that it is listed once.
  EXPECT_EQ(Parse(decoder, {{2, 700}}), (Positions{3, 2 * kSamplesPerBlock + 700}));
  EXPECT_TRUE(Parse(decoder, {}).empty());
}

TEST_F(PairDecoderTriggers, TheCarryDoesNotDependOnEarlierTriggersOfThePair) {
  PairDecoder decoder(false);
  Start(decoder);
  EXPECT_EQ(Parse(decoder, {{0, 100}, {15, 2}}), Positions{100});
  EXPECT_EQ(Parse(decoder, {}), Positions{2});
}

TEST_F(PairDecoderTriggers, AbortForgetsACarriedTrigger) {
  PairDecoder decoder(false);
  Start(decoder);
  EXPECT_TRUE(Parse(decoder, {{15, 3}}).empty());
  decoder.ResetStream();
  // This list is empty in any case, because the first pair after a reset only records the count.
  // The second call shows that the carried trigger is really gone and not just held back.
  EXPECT_TRUE(Parse(decoder, {}).empty());
  EXPECT_TRUE(Parse(decoder, {}).empty());
}

TEST(PairDecoderTime, StampsFromTheClockThenByThePairDuration) {
  // 999 ms past a whole second.
  instrument_test::ScopedFakeClock clock(1'700'000'000'999'000'000ull);
  PairDecoder decoder(false);
  decoder.ResetStream();
  decoder.UpdateTimestamp();
  EXPECT_EQ(decoder.StreamSeconds(), 1'700'000'000u);
  EXPECT_EQ(decoder.StreamNanoseconds(), 999'000'000u);
  instrument::AdvanceFakeClockForTesting(50);  // later pairs count samples, not the clock
  // One pair lasts 3.7376 ms: 999 ms + 3.7376 ms carries into the next second and leaves 2737600
  // ns. Had the clock been read again, the 50 ms step would show.
  decoder.UpdateTimestamp();
  EXPECT_EQ(decoder.StreamSeconds(), 1'700'000'001u);
  EXPECT_NEAR(decoder.StreamNanoseconds(), 2'737'600.0, 1.0);
  decoder.UpdateTimestamp();
  EXPECT_NEAR(decoder.StreamNanoseconds(), 6'475'200.0, 1.0);
  decoder.ResetStream();
  // After a reset the clock is read once more: 999 ms + 50 ms gives 49 ms into the next second.
  decoder.UpdateTimestamp();
  EXPECT_EQ(decoder.StreamSeconds(), 1'700'000'001u);
  EXPECT_EQ(decoder.StreamNanoseconds(), 49'000'000u);
}

}  // namespace
}  // namespace wz_test
