// The interface thread's data paths against a simulated unit: sweep reads,
// streaming with its stop and flush, and transfer failures.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "wz/core/transport/device_interface.h"
#include "wz/tests/transport/recording_device.h"
#include "wz/tests/transport/transport_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::wz::Model;

class DataPaths : public TransportTest {
 protected:
  void Open(Model model = Model::kWZ50C2, int blocksPerStep = 16) {
    unit_ = Plug(model, 10000001);
    device_ = std::make_unique<RecordingDevice>(blocksPerStep);
    transport_ = std::make_unique<DeviceInterface>(10000001);
    ASSERT_EQ(transport_->State(), DeviceInterface::kStateOpen);
    transport_->SetDevice(device_.get());
  }

  void TearDown() override {
    transport_.reset();
    TransportTest::TearDown();
  }

  // Queues `command` and waits until the thread has answered it.
  void Run(const DeviceCommand& command) {
    ASSERT_TRUE(transport_->AddCommand(command));
    ASSERT_TRUE(transport_->WaitUntilIdle());
  }

  void StartStreaming() {
    device_->SetStreaming(true);
    ASSERT_TRUE(transport_->AddCommand(Stream()));
  }

  std::shared_ptr<sim::wz::UsbUnit> unit_;
  std::unique_ptr<RecordingDevice> device_;
  std::unique_ptr<DeviceInterface> transport_;
};

TEST_F(DataPaths, ASweepReadsItsPairsAndHandsOverTheSamples) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // blocks per step, steps
    int blocksPerStep;
    std::vector<int> blockIndices;  // handed to the device with each pair
  };
  const Case cases[] = {
      {{{16, 3}}, 16, {0, 0, 0}},
      {{{32, 2}, {8, 4}}, 32, {0, 16, 0, 16, 0, 16}},
      {{{12, 5}}, 12, {0, 4, 8}},
      {{{8, 1}}, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockIndices.size());
    Bus::UnplugAll();
    Open(Model::kWZ50C2, c.blocksPerStep);
    device_->ExpectStream(*unit_, unit_->NextSample());
    Run(Sweep(c.entries));
    EXPECT_EQ(transport_->TransferStatus(), 0);
    EXPECT_EQ(device_->BlockIndices(), c.blockIndices);
    EXPECT_EQ(device_->WrongPairs(), 0);
    EXPECT_EQ(unit_->PairsSent(), c.blockIndices.size());
    EXPECT_TRUE(device_->Decoder().FramingGood());
    transport_.reset();
  }
}

TEST_F(DataPaths, ASelfCalibrationSweepIsReadLikeASweep) {
  Open(Model::kWZ50A);
  DeviceCommand selfCal = Sweep({{16, 20}});
  selfCal.SetOpcode(kOpSelfCalSweep);
  Run(selfCal);
  EXPECT_EQ(device_->Pairs(), 20);
  EXPECT_EQ(transport_->TransferStatus(), 0);
}

TEST_F(DataPaths, StreamingRunsUntilTheStopAndLeavesNothingInFlight) {
  Open();
  device_->ExpectStream(*unit_, unit_->NextSample());
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(12));
  EXPECT_FALSE(transport_->IsIdle());
  Run(Stream(kStopRequestBit));
  EXPECT_FALSE(unit_->IsStreaming());
  EXPECT_EQ(transport_->TransferStatus(), 0);
  EXPECT_EQ(device_->WrongPairs(), 0);
  const int streamed = device_->Pairs();

  // Nothing of the stream is left in flight: the next sweep reads exactly its
  // own pairs, from where the unit's stream now is.
  device_->ExpectStream(*unit_, unit_->NextSample());
  Run(Sweep({{16, 5}}));
  EXPECT_EQ(device_->Pairs(), streamed + 5);
  EXPECT_EQ(device_->WrongPairs(), 0);
  EXPECT_EQ(transport_->TransferStatus(), 0);
}

TEST_F(DataPaths, OnlyAStreamingDeviceEndsTheStream) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(2));
  device_->SetStreaming(false);
  ASSERT_TRUE(transport_->AddCommand(Stream(kStopRequestBit)));
  const int before = device_->Pairs();
  ASSERT_TRUE(device_->WaitForPairs(before + 12));
  EXPECT_EQ(transport_->CommandsQueued(), 1);
  device_->SetStreaming(true);
  ASSERT_TRUE(transport_->WaitUntilIdle());
  EXPECT_FALSE(unit_->IsStreaming());
}

TEST_F(DataPaths, OtherCommandsEndTheStreamAndAreThenSent) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(2));
  DeviceCommand port = Opcode(kOpPortConfig);
  port.SetU32(kPortWordOffset, 0x148);
  Run(port);
  const std::vector<sim::wz::CommandPacket> received = unit_->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].portWord, 0x148u);
  // The unit still streams until told to stop; the host no longer reads.
  Run(Stream(kStopRequestBit));
  EXPECT_FALSE(unit_->IsStreaming());
}

TEST_F(DataPaths, AStopWithoutEndMarkerNeitherStreamsNorFlushes) {
  Open();
  Run(Stream(0x02));
  EXPECT_EQ(device_->Pairs(), 0);
  EXPECT_FALSE(unit_->IsStreaming());
  EXPECT_EQ(unit_->Received().size(), 1u);
}

TEST_F(DataPaths, AfterStreamingASweepCountsItsOwnPairs) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(1));
  Run(Stream(kStopRequestBit));
  const int streamed = device_->Pairs();
  Run(Sweep({{16, 2}}));
  EXPECT_EQ(device_->Pairs(), streamed + 2);
}

// Pairs that did not arrive whole never reach the device; the first failure
// of the command is its transfer status.
struct FaultCase {
  const char* name;
  uint8_t endpoint;
  Fault fault;
  int status;
};

TEST_F(DataPaths, FailedSweepPairsAreReportedAndNotHandedOver) {
  const FaultCase cases[] = {
      {"time-out", 0x81, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT), wzUSBTimeoutErr},
      {"stall", 0x82, Fault::EndWithStatus(LIBUSB_TRANSFER_STALL), wzUSBTimeoutErr},
      {"busy submission", 0x82, Fault::RefuseSubmit(LIBUSB_ERROR_BUSY), wzUSBTimeoutErr},
      {"refused: no device", 0x81, Fault::RefuseSubmit(LIBUSB_ERROR_NO_DEVICE), wzDeviceConnectionErr},
      {"ended: no device", 0x82, Fault::EndWithStatus(LIBUSB_TRANSFER_NO_DEVICE), wzDeviceConnectionErr},
      {"short", 0x81, Fault::Shorten(1000), wzDeviceConnectionErr},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bus::UnplugAll();
    Open();
    // The fault hits the first pair; the unit's stream runs on, so the next
    // pair may be out of step, but no stale buffer is passed on.
    Bus::InjectFault(*unit_, c.endpoint, c.fault);
    Run(Sweep({{16, 3}}));
    EXPECT_EQ(transport_->TransferStatus(), c.status);
    EXPECT_LE(device_->Pairs(), 2);
    // The next command starts clean.
    Run(Opcode(kOpPortConfig));
    EXPECT_EQ(transport_->TransferStatus(), 0);
    transport_.reset();
  }
}

TEST_F(DataPaths, StreamingFailuresAreSticky) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(2));
  Bus::InjectFault(*unit_, 0x81, Fault::RefuseSubmit(LIBUSB_ERROR_IO));
  const int before = device_->Pairs();
  ASSERT_TRUE(device_->WaitForPairs(before + 10));
  EXPECT_EQ(transport_->TransferStatus(), wzLibusbInitErr);
  Run(Stream(kStopRequestBit));
  EXPECT_EQ(transport_->TransferStatus(), wzLibusbInitErr);
}

TEST_F(DataPaths, AUnitThatLeavesEndsTheStream) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(3));
  Bus::Unplug(*unit_);
  // The thread goes back to waiting for commands instead of resubmitting.
  ASSERT_TRUE(transport_->AddCommand(Stream(kStopRequestBit)));
  ASSERT_TRUE(transport_->WaitUntilIdle());
  EXPECT_EQ(transport_->TransferStatus(), wzDeviceConnectionErr);
}

TEST_F(DataPaths, ClosingWhileStreamingEndsTheThread) {
  Open();
  StartStreaming();
  ASSERT_TRUE(device_->WaitForPairs(2));
  // Returns instead of reading on: the thread stops with the transport. A
  // close that hung would leave the closing thread behind, so it runs on a
  // thread of its own that the test waits for with a bound.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([transport = std::move(transport_), closed]() mutable {
    transport.reset();
    closed->set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The unit was released: a new transport claims it.
  DeviceInterface again(10000001);
  EXPECT_EQ(again.State(), DeviceInterface::kStateOpen);
}

TEST_F(DataPaths, FramingOverflowAndCalibrationFlagsFromTheUnit) {
  Open();
  Run(Sweep({{16, 2}}));
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError), wzNoError);

  unit_->RaiseOverflow();
  Run(Sweep({{16, 2}}));
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError), wzADCOverflow);

  unit_->ChangeCalibrationState();
  unit_->RaiseOverflow();
  Run(Sweep({{16, 2}}));
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError), wzUncalSweep);
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError), wzNoError);

  sim::wz::UnitFaults framing;
  framing.framingErrors = 1;
  unit_->SetFaults(framing);
  Run(Sweep({{16, 1}}));
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError),
            wzPacketFramingErr);
  Run(Sweep({{16, 1}}));
  EXPECT_EQ(device_->Decoder().TakeStatus(transport_->TransferStatus(), wzNoError), wzNoError);
  EXPECT_EQ(device_->Decoder().FpgaWord(), 0x20240501u);
}

}  // namespace
}  // namespace wz_test
