// The client's side of an I/Q streaming engine over a bare host: which of the
// flags raised since the last fetch a fetch reports, that it clears them,
// that the transport's status ends it before anything else, and the level
// scalar that float output carries.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/types.h"
#include "instrument/engines/iq/iq_stream_output.h"

namespace instrument_test {

namespace {

// The tests drive a Stream, which exposes the protected side of IQStreamOutput, over a FakeHost
// whose plain fields stand in for the transport and the hardware state. FakeFamily is the bridge:
// the engine asks it for statuses and predicates, and it answers from the host's fields at that
// moment. Flags raised by HandAux or NoteDataLoss and samples from PublishSamples meet in Fetch,
// whose return code the tests compare. The error codes here are negative and differ from the
// family's 0, 2, 3 and 4, so a result shows which condition won.
constexpr int kOutOfStep = -11;
constexpr int kTransferFailed = -6;

// An aux block whose 64-bit field a misaligned overlay would tear.
struct FakeAux {
  uint64_t flags = 0;
};
constexpr uint64_t kOverflowBit = 1;
constexpr uint64_t kLostBit = 2;

struct FakeHost {
  instrument::IQRingStorage& IQStorage() { return storage; }
  instrument::IQRingStorage storage;
  int transferStatus = 0;
  bool outOfStep = false;
  bool tempDrift = false;
  int auxBlocksHanded = 0;
};

struct FakeFamily {
  using Status = int;
  using Host = FakeHost;
  using AuxBlock = FakeAux;
  static constexpr Status kNoError = 0;
  static constexpr Status kDataLoss = 3;
  static constexpr Status kAdcOverflow = 2;
  static constexpr Status kTempDrift = 4;
  static int TransferStatus(Host& host) { return host.transferStatus; }
  static bool OutOfStep(const Host& host) { return host.outOfStep; }
  static Status OutOfStepStatus(int) { return kOutOfStep; }
  static bool TemperatureDrift(Host& host) { return host.tempDrift; }
  // The two results are positional, overflow first and loss second. Both bits may be set in one
  // block, and the call count shows that a block was handed over once.
  static instrument::IQAuxFlags HandAuxBlock(Host& host, FakeAux& block) {
    ++host.auxBlocksHanded;
    return {(block.flags & kOverflowBit) != 0, (block.flags & kLostBit) != 0};
  }
};

class Stream : public instrument::IQStreamOutput<FakeFamily> {
 public:
  Stream(FakeHost& host, double levelOffsetDb) : IQStreamOutput(host, levelOffsetDb) {
    // The sample rate and the 64-sample float ring must be in place before the first Publish. At
    // most 8 samples are published per test, so the ring never fills and no loss arises by
    // accident.
    ring_.marks().SetSampleRate(1e6);
    ring_.Resize(64, instrument::IQGapMarks::kComplex32f);
  }
  using IQStreamOutput::Fetch;
  using IQStreamOutput::NoteDataLoss;
  using IQStreamOutput::Publish;

  // Hands an aux block with `flags` from an odd offset of a transfer.
  bool HandAux(uint64_t flags) {
    // One spare byte lets the 8-byte block occupy bytes 1 to 8. The flags are copied in with
    // memcpy because a uint64_t must not be stored through a misaligned pointer.
    std::array<uint8_t, sizeof(FakeAux) + 1> transfer{};
    std::memcpy(transfer.data() + 1, &flags, sizeof flags);
    return HandAuxBlock(transfer.data() + 1);
  }
  // n samples of (0.01, -0.01).
  void PublishSamples(int n) {
    const std::vector<Cplx32f> samples(static_cast<size_t>(n), Cplx32f{0.01f, -0.01f});
    Publish(samples.data(), n, nullptr, 0, 0);
  }
  int FetchFloats(std::vector<Cplx32f>& out, instrument::IQStreamFetchEnd& end) {
    // The type stays at its default, which has to be the float format because the buffer holds
    // Cplx32f.
    instrument::IQFetch fetch;
    fetch.data = out.data();
    fetch.count = static_cast<int>(out.size());
    return Fetch(fetch, false, end);
  }
};

TEST(IQStreamOutput, AFetchReportsTheFirstFlagThatAppliesAndClearsTheOnesItTook) {
  struct Case {
    const char* name;
    uint64_t auxFlags;
    bool hostDroppedBlock;
    bool tempDrift;
    bool outOfStep;
    int expected;
  };
  const Case cases[] = {
      {"nothing", 0, false, false, false, 0},
      {"temperature drift", 0, false, true, false, FakeFamily::kTempDrift},
      {"overflow over drift", kOverflowBit, false, true, false, FakeFamily::kAdcOverflow},
      {"unit's loss over overflow", kOverflowBit | kLostBit, false, true, false, FakeFamily::kDataLoss},
      {"host's dropped block", 0, true, false, false, FakeFamily::kDataLoss},
      {"out of step over all", kOverflowBit | kLostBit, true, true, true, kOutOfStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    Stream stream(host, 0.0);
    // Handing over the block already tells the caller whether the unit lost data; an overflow
    // alone returns false.
    EXPECT_EQ(stream.HandAux(c.auxFlags), (c.auxFlags & kLostBit) != 0);
    EXPECT_EQ(host.auxBlocksHanded, 1);
    if (c.hostDroppedBlock) stream.NoteDataLoss();
    host.tempDrift = c.tempDrift;
    host.outOfStep = c.outOfStep;
    // Published after the flags are raised, so that a loss lies before these samples and the fetch
    // delivering them reports it. Eight samples feed two fetches of four.
    stream.PublishSamples(8);

    std::vector<Cplx32f> out(4);
    instrument::IQStreamFetchEnd end;
    EXPECT_EQ(stream.FetchFloats(out, end), c.expected);
    EXPECT_TRUE(end.reachedEnd);
    EXPECT_EQ(end.samplesRemaining, 4);

    // The loss and overflow flags went with that fetch; the host's state stays.
    host.outOfStep = false;
    // The drift and step states are read live from the host, so they must be reset by hand. A
    // result of 0 then proves that the first fetch cleared loss and overflow, even where it
    // reported out of step instead.
    host.tempDrift = false;
    EXPECT_EQ(stream.FetchFloats(out, end), 0);
  }
}

TEST(IQStreamOutput, TheTransportsStatusEndsAFetchBeforeItsFlagsAreTaken) {
  FakeHost host;
  Stream stream(host, 0.0);
  stream.HandAux(kOverflowBit);
  host.transferStatus = kTransferFailed;
  std::vector<Cplx32f> out(4);
  instrument::IQStreamFetchEnd end;
  // Nothing has been published, so the failure has to come back without waiting for samples.
  EXPECT_EQ(stream.FetchFloats(out, end), kTransferFailed);
  EXPECT_FALSE(end.reachedEnd);

  host.transferStatus = 0;
  stream.PublishSamples(4);
  // The overflow raised before the failed fetch is still pending, and the first fetch that
  // succeeds reports it.
  EXPECT_EQ(stream.FetchFloats(out, end), FakeFamily::kAdcOverflow);
}

TEST(IQStreamOutput, FloatOutputCarriesTheLevelScalarAndSixteenBitOutputDoesNot) {
  FakeHost host;
  Stream stream(host, 20.0);  // 10^(20/20): ten times the amplitude
  EXPECT_FLOAT_EQ(stream.LevelScalar(), 10.0f);
  stream.PublishSamples(8);

  std::vector<Cplx32f> floats(4);
  instrument::IQStreamFetchEnd end;
  ASSERT_EQ(stream.FetchFloats(floats, end), 0);
  for (const Cplx32f& s : floats) {
    EXPECT_FLOAT_EQ(s.re, 0.1f);
    EXPECT_FLOAT_EQ(s.im, -0.1f);
  }

  std::vector<Cplx16s> shorts(4);
  instrument::IQFetch fetch;
  fetch.data = shorts.data();
  fetch.count = 4;
  fetch.type = instrument::IQGapMarks::kComplex16s;
  ASSERT_EQ(stream.Fetch(fetch, false, end), 0);
  for (const Cplx16s& s : shorts) {
    // 0.01 of full scale is 327.68 counts, so 327 and 328 both pass. With the level scalar applied
    // it would be about 3277 and fail.
    EXPECT_NEAR(s.re, 0.01 * 32768, 1.0);  // full scale 1.0
    EXPECT_NEAR(s.im, -0.01 * 32768, 1.0);
  }
}

}  // namespace

}  // namespace instrument_test
