// Data-channel reads: captures, streams, packets and frequency-switching
// slots, with the faults that must come back as errors rather than as
// samples made of whatever the buffer held.

#include <algorithm>
#include <complex>

#include "kq/core/model/sampling.h"
#include "kq/tests/transport/link_fixture.h"
#include "sim/kq/tone_estimate.h"

namespace kq_test {
namespace {

using kq::IQSample;

constexpr int kPacketBytes = 2048;

class DataReads : public LinkFixture {
 protected:
  // A KQ10 with a tone 25 kHz above the frequency its LO is left at.
  kq::DeviceInterface& OpenWithTone() {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.tones = {{1000.025e6, 0.25}};
    kq::DeviceInterface& link = OpenKQ10(setup);
    link.QuickSetLO(1000e6 + 10.7e6, 1);  // 10.7 MHz above: the tone 25000 - 5555.56 Hz up
    link.SelectIFFreq(0, 0);
    Unit().ClearFrames();
    return link;
  }

  std::size_t DataPending() { return sim::ftdi::StateOf(units_[0].bridge, 0).pendingToHost; }

  // A slot header and its packets as the unit frames them.
  static Bytes Slot(std::uint8_t slot, std::uint8_t stepsMinusOne, int packets) {
    Bytes bytes = {0xE1, 0x1E, slot, stepsMinusOne};
    bytes.resize(4 + static_cast<std::size_t>(packets) * kPacketBytes, 0x01);
    return bytes;
  }

  void Inject(const Bytes& bytes) { sim::ftdi::SendToHost(units_[0].bridge, 0, bytes); }
};

constexpr double kToneOffsetHz = 25000.0 - (10.7e6 - 10694444.44444444);

TEST_F(DataReads, CaptureDeliversTheScaledSamples) {
  kq::DeviceInterface& link = OpenWithTone();
  std::vector<IQSample> samples(4096);
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 0);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'S', 8}}));
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, kq::kSampleRateHz), kToneOffsetHz, 0.5);
  EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 4096), 0.25, 1e-3);
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(DataReads, CaptureFaultsAreStatusesAndLeaveTheChannelEmpty) {
  struct Case {
    const char* name;
    std::uint32_t header;
    long dataBytes;
    int count;
    int status;
  };
  const Case cases[] = {
      {"header A5 5A F0 0E", 0x0EF05AA5u, -1, 4096, 6},
      {"capture cut short", 0x0FF05AA5u, 4 + 3 * 4096, 4096, 5},
      // 1000 samples ask the unit for one packet (512): the rest never comes.
      {"count not a multiple of 512", 0x0FF05AA5u, -1, 1000, 5},
  };
  for (const Case& c : cases) {
    kq::DeviceInterface& link = OpenWithTone();
    Unit().SetStreamHeader(c.header);
    Unit().LimitDataBytes(c.dataBytes);
    std::vector<IQSample> samples(4096, IQSample(7.0, 7.0));
    EXPECT_EQ(link.GetSomeData(samples.data(), c.count), c.status) << c.name;
    EXPECT_EQ(DataPending(), 0u) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

// A capture counts its waits in milliseconds: data a minute late are still
// taken, and a capture whose data never come gives up after about 100 s.
TEST_F(DataReads, CaptureWaitsForLateDataWithinItsBudget) {
  kq::DeviceInterface& link = OpenWithTone();
  Unit().DelayCaptureData(60000);
  std::vector<IQSample> samples(4096);
  std::uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 0);
  EXPECT_GE(instrument::GetSystemTicks() - before, 60000u);
  EXPECT_NEAR(sim::kq::RmsAmplitude(samples.data(), 4096), 0.25, 1e-3);

  Unit().DelayCaptureData(0);
  Unit().LimitDataBytes(4);  // the header, then nothing
  before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 5);
  const std::uint64_t waited = instrument::GetSystemTicks() - before;
  EXPECT_GE(waited, 90000u);
  EXPECT_LE(waited, 100010u);
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(DataReads, StreamedCaptureReadsWholeStreamPacketsAndStops) {
  kq::DeviceInterface& link = OpenWithTone();
  std::vector<IQSample> samples(10000, IQSample(7.0, 7.0));
  EXPECT_EQ(link.FillHeapData(samples.data(), 10000), 0);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{'T'}, {'3'}}));
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 8192, kq::kSampleRateHz), kToneOffsetHz, 0.5);
  EXPECT_EQ(samples[8192], IQSample(7.0, 7.0)) << "samples beyond two stream packets are not read";
  EXPECT_FALSE(Unit().Streaming());
  EXPECT_EQ(DataPending(), 0u);

  Unit().LimitDataBytes(4 + 4096 * 4 + 100);
  EXPECT_EQ(link.FillHeapData(samples.data(), 8192), -1) << "the second packet came short";
}

TEST_F(DataReads, AStreamKeepsComingWhileTheHostReadsAndStopsOnRequest) {
  kq::DeviceInterface& link = OpenWithTone();
  EXPECT_EQ(link.StartStreaming(), 0);
  EXPECT_EQ(link.HeaderWord(), kq::DeviceInterface::kStreamHeader);
  std::vector<IQSample> samples(4096);
  for (int read = 0; read < 100; ++read) {  // 1.6 MB, far more than the backlog
    ASSERT_EQ(link.GetStreamingPacket(samples.data()), 0) << read;
    instrument::SystemSleep(9);
  }
  EXPECT_NEAR(sim::kq::ToneFrequencyHz(samples.data(), 4096, kq::kSampleRateHz), kToneOffsetHz, 0.5);
  EXPECT_EQ(link.StopStreaming(), 0);
  EXPECT_FALSE(Unit().Streaming());
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(DataReads, PacketReadWaitsABoundedTimeAndLeavesTheOutputAlone) {
  kq::DeviceInterface& link = OpenWithTone();
  std::vector<IQSample> packet(512, IQSample(7.0, 7.0));
  const std::uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetPartialData(packet.data()), 0);
  EXPECT_EQ(packet[0], IQSample(7.0, 7.0));
  EXPECT_LT(instrument::GetSystemTicks() - before, 1000u) << "a missing packet is given up within its budget";

  Inject(Bytes(kPacketBytes - 1, 0));
  EXPECT_EQ(link.GetPartialData(packet.data()), 0) << "one byte short";
  Inject(Bytes{0x40});  // the last sample's Q: 0x4000
  EXPECT_EQ(link.GetPartialData(packet.data()), 1);
  EXPECT_EQ(packet[511], IQSample(0.0, 0.5));
  Bytes next(kPacketBytes - 1, 0);
  next.push_back(0xC0);
  Inject(next);
  EXPECT_EQ(link.GetPartialData(packet.data()), 1);
  EXPECT_EQ(packet[511], IQSample(0.0, -0.5));
}

TEST_F(DataReads, FrequencySwitchingSlotsAreReadOrSkippedByLength) {
  kq::DeviceInterface& link = OpenWithTone();
  link.SetupFSLoop(0, 5000, 9);  // 10 steps
  link.SetupFSLoop(1, 6000, 4);  // 5 steps
  link.StartFSLoop(2, 2);
  std::vector<IQSample> slot(10240);
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 10240), 0);
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 10240), -(10000 * 20 + 10)) << "slot 1 has 10 packets";
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 10240), 0) << "back in step after the skip";
  link.StopStreaming();
  EXPECT_FALSE(Unit().Streaming());
}

TEST_F(DataReads, SlotLengthIsStepsTimesPacketsPerStep) {
  kq::DeviceInterface& link = OpenWithTone();
  // The slots the test sends are defined, but none is started: the unit
  // sends nothing itself.
  link.SetupFSLoop(5, 5000, 9);
  link.SetupFSLoop(6, 6000, 9);
  link.StartFSLoop(0, 2);
  std::vector<IQSample> slot(10240);
  Inject(Slot(5, 9, 20));
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 10240), 5);
  EXPECT_EQ(link.FSLoopSlot(), 5);
  Inject(Slot(5, 9, 20));
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 5120), -100020);
  EXPECT_EQ(DataPending(), 0u) << "the mismatched slot was dropped";
  Inject(Slot(6, 9, 19));
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 10240), -1) << "its last packet never came";
}

// A mark alone in the samples (of a slot the loop did not define, or with
// another step count) heads no slot: the search passes it, where skipping
// by its bytes would throw away slots of good data.
TEST_F(DataReads, LostFramingIsFoundAgainAtTheNextHeader) {
  struct Case {
    const char* name;
    std::size_t junk;  // bytes before the header, the first 4 read as a header
    Bytes falseMarks = {};  // at byte 40 of the junk
  };
  const Case cases[] = {
      {"header at offset 100", 104},
      {"header at the block's last pair", 2050},
      {"header at an odd offset, after bytes lost in an odd number", 105},
      {"marks in the samples that head no slot", 104, {0xE1, 0x1E, 0x03, 0x09, 0xE1, 0x1E, 0x07, 0x05}},
  };
  for (const Case& c : cases) {
    kq::DeviceInterface& link = OpenWithTone();
    link.SetupFSLoop(7, 5000, 0);
    link.SetupFSLoop(8, 5001, 0);
    link.StartFSLoop(0, 1);
    Bytes stream(c.junk, 0x00);
    std::copy(c.falseMarks.begin(), c.falseMarks.end(), stream.begin() + 40);
    const Bytes lost = Slot(7, 0, 1);
    const Bytes next = Slot(8, 0, 1);
    stream.insert(stream.end(), lost.begin(), lost.end());
    stream.insert(stream.end(), next.begin(), next.end());
    Inject(stream);
    std::vector<IQSample> slot(512);
    EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 512), 8) << c.name;
    EXPECT_EQ(DataPending(), 0u) << c.name;
    link_.reset();
    units_.clear();
    sim::ftdi::ResetBus();
  }
}

// Bytes lost inside a slot leave its read whole (its last packet takes the
// next slot's first bytes); the header after it is then not where it ended,
// and the search that finds the framing again says so.
TEST_F(DataReads, BytesLostInASlotShowAtTheHeaderAfterIt) {
  kq::DeviceInterface& link = OpenWithTone();
  link.SetupFSLoop(7, 5000, 0);
  link.SetupFSLoop(8, 5001, 0);
  link.StartFSLoop(0, 1);
  Bytes stream = Slot(7, 0, 1);
  stream.resize(stream.size() - 100);
  for (const std::uint8_t slot : {8, 7, 8}) {
    const Bytes next = Slot(slot, 0, 1);
    stream.insert(stream.end(), next.begin(), next.end());
  }
  Inject(stream);
  std::vector<IQSample> samples(512);
  bool inPlace = false;
  EXPECT_EQ(link.FindFSLoopSlot(&inPlace), 7);
  EXPECT_TRUE(inPlace);
  EXPECT_EQ(link.ReadFSLoopSlot(samples.data(), 512), 7);
  EXPECT_EQ(link.FindFSLoopSlot(&inPlace), 8) << "the slot after the next header";
  EXPECT_FALSE(inPlace);
  EXPECT_EQ(link.ReadFSLoopSlot(samples.data(), 512), 8);
  EXPECT_EQ(DataPending(), 0u);
}

TEST_F(DataReads, AnUnpluggedUnitGivesErrorsNotData) {
  kq::DeviceInterface& link = OpenWithTone();
  sim::ftdi::SetUnplugged(units_[0].bridge, true);
  std::vector<IQSample> samples(4096, IQSample(7.0, 7.0));
  EXPECT_EQ(link.GetSomeData(samples.data(), 4096), 6) << "no stream header came";
  const std::uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(link.GetPartialData(samples.data()), 0);
  EXPECT_EQ(instrument::GetSystemTicks(), before) << "no wait for a unit that has gone";
  EXPECT_EQ(link.GetStreamingPacket(samples.data()), -1);
  EXPECT_EQ(link.FillHeapData(samples.data(), 4096), -1);
  EXPECT_EQ(samples[0], IQSample(7.0, 7.0));
  double celsius = 99.0;
  EXPECT_FALSE(link.ReadTemp(&celsius));
  Bytes image(4096);
  EXPECT_FALSE(link.ReadQvxFile(image.data()));
  Bytes block(kq::DeviceInterface::kKQ10BlockBytes);
  EXPECT_FALSE(link.ReadBinFile(image.data(), block.data(), false));
}

TEST_F(DataReads, ASilentUnitEndsTheSearchForFraming) {
  kq::DeviceInterface& link = OpenWithTone();
  link.StartFSLoop(0, 1);
  Inject(Bytes(3000, 0x00));
  std::vector<IQSample> slot(512);
  EXPECT_EQ(link.GetStreamingFSLoopSlot(slot.data(), 512), -1);
  EXPECT_EQ(link.FixFSLFraming(), -1);
}

}  // namespace
}  // namespace kq_test
