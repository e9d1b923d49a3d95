// Transport faults through the exports against simulated units: a transfer
// that fails, times out or stalls, or a unit that leaves the bus, during a
// sweep (every model, the WZ50A's narrow-RBW sweep too), during the open of
// every model, and under a stream; each ends the call with the transport's
// status, and a sweep after a transient failure is whole again. A stream's
// stop request that times out is reported and can be sent again.

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/wz/signal_source.h"
#include "wz/core/device/wz_device.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;
namespace {

using sim::usb::Bus;
using sim::usb::Fault;
using sim::wz::Model;

constexpr double kTone = 1000.7e6;
constexpr int kUnplug = -1;  // in place of a transfer status: the unit leaves

struct Trace {
  wzStatus status = wzNoError;
  int peak = -1;
  double level = 0.0;
};

// One fetch of the sweep initiated on device 0.
Trace Fetch() {
  uint32_t length = 0;
  double binSize = 0.0;
  double start = 0.0;
  EXPECT_EQ(wzQueryTraceInfo(0, &length, &binSize, &start), wzNoError);
  std::vector<double> max(length);
  Trace trace;
  trace.status = wzFetchTrace(0, length, nullptr, max.data());
  if (trace.status != wzNoError || max.empty()) return trace;
  trace.peak = static_cast<int>(std::max_element(max.begin(), max.end()) - max.begin());
  trace.level = max[static_cast<size_t>(trace.peak)];
  return trace;
}

void ConfigureSweep(double span, double rbw) {
  ASSERT_EQ(wzConfigureCenterSpan(0, 1000e6, span), wzNoError);
  ASSERT_EQ(wzConfigureSweepCoupling(0, rbw, rbw, 0.001, 1, 0), wzNoError);
  ASSERT_EQ(wzConfigureAcquisition(0, 1, 0), wzNoError);
}

struct SweepFault {
  std::string name;
  Model model;
  int transferStatus;  // libusb_transfer_status, or kUnplug
  wzStatus expected;
  double span = 10e6;
  double rbw = 300e3;
};

class WzSweepFault : public UnitTest, public ::testing::WithParamInterface<SweepFault> {};

TEST_P(WzSweepFault, EndsTheFetchWithTheTransportStatusAndTheNextSweepIsWhole) {
  const SweepFault& c = GetParam();
  const auto unit = OpenWithTone(c.model, kTone);
  ConfigureSweep(c.span, c.rbw);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  const Trace good = Fetch();
  ASSERT_EQ(good.status, wzNoError);

  if (c.transferStatus == kUnplug) {
    Bus::Unplug(*unit);
  } else {
    Bus::InjectFault(*unit, sim::wz::kFirstDataEndpoint,
                     Fault::EndWithStatus(static_cast<libusb_transfer_status>(c.transferStatus)));
  }
  EXPECT_EQ(Fetch().status, c.expected);
  if (c.transferStatus == kUnplug) {
    // Gone for good: every later fetch says so at once.
    EXPECT_EQ(Fetch().status, wzDeviceConnectionErr);
    EXPECT_EQ(wzCloseDevice(0), wzNoError);
    return;
  }
  // Nothing of the failed sweep shifts the next one.
  const Trace again = Fetch();
  ASSERT_EQ(again.status, wzNoError);
  EXPECT_EQ(again.peak, good.peak);
  EXPECT_NEAR(again.level, good.level, 0.5);
}

std::vector<SweepFault> SweepFaults() {
  struct Kind {
    const char* name;
    int status;
    wzStatus expected;
  };
  const Kind kinds[] = {{"TransferError", LIBUSB_TRANSFER_ERROR, wzUSBTimeoutErr},
                        {"TimedOut", LIBUSB_TRANSFER_TIMED_OUT, wzUSBTimeoutErr},
                        {"Stall", LIBUSB_TRANSFER_STALL, wzUSBTimeoutErr},
                        {"NoDevice", kUnplug, wzDeviceConnectionErr}};
  struct Unit {
    const char* name;
    Model model;
  };
  const Unit models[] = {{"WZ50A", Model::kWZ50A}, {"WZ50C", Model::kWZ50C2}, {"WZ50D", Model::kWZ50D}};
  std::vector<SweepFault> cases;
  for (const Unit& u : models) {
    for (const Kind& k : kinds) cases.push_back({std::string(u.name) + k.name, u.model, k.status, k.expected});
  }
  // The WZ50A's narrow-RBW sweep holds one LO and decimates on the host.
  cases.push_back({"WZ50ANarrowTransferError", Model::kWZ50A, LIBUSB_TRANSFER_ERROR, wzUSBTimeoutErr, 200e3, 100.0});
  cases.push_back({"WZ50ANarrowNoDevice", Model::kWZ50A, kUnplug, wzDeviceConnectionErr, 200e3, 100.0});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, WzSweepFault, ::testing::ValuesIn(SweepFaults()),
                         [](const ::testing::TestParamInfo<SweepFault>& info) { return info.param.name; });

// A unit whose sweeps fail for as long as it is tried: the open's first
// sweep (the WZ50A's IF self-calibration, the WZ50C/50D's warm-up sweep)
// fails on both attempts, the open answers the transport's status within
// the transfer time-outs and leaves no slot behind, and the unit opens once
// it sends again. A unit gone for good is no longer listed when the open
// tries again: "not open".
struct OpenFault {
  std::string name;
  Model model;
  sim::wz::UnitFaults faults;
  wzStatus expected;
};

class WzOpenFault : public UnitTest, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(WzOpenFault, FailsTheOpenInBoundedTimeAndFreesTheSlot) {
  const OpenFault& c = GetParam();
  constexpr int32_t kSerial = 10000001;
  const auto unit = Plug(c.model, kSerial);
  unit->SetFaults(c.faults);
  int32_t device = 7;
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(wzOpenDevice(&device), c.expected);
  // Two attempts of a few transfer time-outs each (the restart pause is on
  // the faked clock); far below this however slowly the host runs.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
  EXPECT_EQ(device, -1);
  EXPECT_EQ(wzCloseDevice(0), wzDeviceNotOpenErr);

  unit->SetFaults({});
  if (c.faults.leaveOnSweep == sim::wz::UnitFaults::Leave::kForGood) {
    sim::usb::Bus::Plug(unit, unit->Description());
  }
  int32_t serials[8] = {};
  int32_t count = 0;
  ASSERT_EQ(wzGetSerialNumberList(serials, &count), wzNoError);
  EXPECT_EQ(count, 1);
  EXPECT_GE(wzOpenDeviceBySerialNumber(&device, kSerial), wzNoError);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(wzOpenDevice(&device), wzDeviceNotOpenErr);  // the one unit is taken
}

std::vector<OpenFault> OpenFaults() {
  using Leave = sim::wz::UnitFaults::Leave;
  struct Kind {
    const char* name;
    sim::wz::UnitFaults faults;
    wzStatus expected;
  };
  auto failing = [](libusb_transfer_status status) {
    sim::wz::UnitFaults faults;
    faults.sweepTransferStatus = status;
    return faults;
  };
  auto leaving = [](Leave leave) {
    sim::wz::UnitFaults faults;
    faults.leaveOnSweep = leave;
    return faults;
  };
  sim::wz::UnitFaults held;
  held.holdData = true;
  const Kind kinds[] = {{"TransferError", failing(LIBUSB_TRANSFER_ERROR), wzUSBTimeoutErr},
                        {"TimedOut", failing(LIBUSB_TRANSFER_TIMED_OUT), wzUSBTimeoutErr},
                        {"Stall", failing(LIBUSB_TRANSFER_STALL), wzUSBTimeoutErr},
                        {"Held", held, wzUSBTimeoutErr},
                        {"NoDevice", leaving(Leave::kAndReturn), wzDeviceConnectionErr},
                        {"Unplugged", leaving(Leave::kForGood), wzDeviceNotOpenErr}};
  struct Unit {
    const char* name;
    Model model;
  };
  const Unit models[] = {{"WZ50A", Model::kWZ50A}, {"WZ50C", Model::kWZ50C2}, {"WZ50D", Model::kWZ50D}};
  std::vector<OpenFault> cases;
  for (const Unit& u : models) {
    for (const Kind& k : kinds) cases.push_back({std::string(u.name) + k.name, u.model, k.faults, k.expected});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, WzOpenFault, ::testing::ValuesIn(OpenFaults()),
                         [](const ::testing::TestParamInfo<OpenFault>& info) { return info.param.name; });

// Audio from a stream that stalls, or whose unit leaves: the blocks made
// before are delivered, then the fetch answers the transport's status.
class WzAudioStreamEnd : public UnitTest, public ::testing::WithParamInterface<int> {};

TEST_P(WzAudioStreamEnd, TheFetchEndsWithTheTransportStatus) {
  const auto unit = OpenWithTone(Model::kWZ50A, 900.3e6);
  ASSERT_EQ(wzConfigureDemod(0, 0, 900.3e6, 3000.0f, 8000.0f, 100.0f, 75.0f), wzNoError);
  ASSERT_EQ(wzConfigureCenterSpan(0, 900.3e6, 10e6), wzNoError);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  ASSERT_EQ(wzAbort(0), wzNoError);
  ASSERT_EQ(DeviceOf(0).ConfigureAudio(), wzNoError);
  std::vector<float> audio(AudioEngine::kAudioBlock);
  // A host that fell behind the unit's stream (a loaded machine) delivers
  // the block with the data-break warning; only the end is checked here.
  const auto delivered = [](wzStatus s) { return s == wzNoError || s == wzDataBreak; };
  ASSERT_PRED1(delivered, wzFetchAudio(0, audio.data()));

  const bool unplug = GetParam() == kUnplug;
  if (unplug) {
    Bus::Unplug(*unit);
  } else {
    sim::wz::UnitFaults stalled;
    stalled.holdData = true;
    unit->SetFaults(stalled);
  }
  // At most the audio ring's blocks are still to be read.
  wzStatus status = wzNoError;
  for (int block = 0; block <= AudioEngine::kAudioBlocks && delivered(status); ++block) {
    status = wzFetchAudio(0, audio.data());
  }
  EXPECT_EQ(status, unplug ? wzDeviceConnectionErr : wzUSBTimeoutErr);
}

INSTANTIATE_TEST_SUITE_P(Ends, WzAudioStreamEnd, ::testing::Values(kUnplug, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == kUnplug ? "Unplugged" : "Stalled");
                         });

// Data a fault left behind in the unit (the rest of a cut transfer on one
// endpoint, or pairs held back and released once their transfers had timed
// out) would pair each half with the other endpoint's data of another pair:
// the acquisition after an abort starts in step again, with no new open.
struct ResidueCase {
  std::string name;
  bool holdData;  // else the next transfer on the first data endpoint is cut short
};

class WzDataResidue : public UnitTest, public ::testing::WithParamInterface<ResidueCase> {};

TEST_P(WzDataResidue, AbortAndInitiateBringTheDataPairsBackInStep) {
  const auto unit = OpenWithTone(Model::kWZ50C2, kTone);
  ConfigureSweep(10e6, 300e3);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  const Trace good = Fetch();
  ASSERT_EQ(good.status, wzNoError);

  if (GetParam().holdData) {
    sim::wz::UnitFaults hold;
    hold.holdData = true;
    unit->SetFaults(hold);
  } else {
    Bus::InjectFault(*unit, sim::wz::kFirstDataEndpoint, Fault::Shorten(4096));
  }
  EXPECT_NE(Fetch().status, wzNoError);
  unit->SetFaults({});

  EXPECT_EQ(wzAbort(0), wzNoError);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  for (int fetch = 0; fetch < 3; ++fetch) {
    SCOPED_TRACE(fetch);
    const Trace again = Fetch();
    ASSERT_EQ(again.status, wzNoError);
    EXPECT_EQ(again.peak, good.peak);
    EXPECT_NEAR(again.level, good.level, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WzDataResidue,
                         ::testing::Values(ResidueCase{"HeldData", true}, ResidueCase{"ShortTransfer", false}),
                         [](const ::testing::TestParamInfo<ResidueCase>& info) { return info.param.name; });

// A fetch whose command write failed leaves its status with the transport;
// a stream started after the abort must not report that old failure on its
// first read, which can come before the interface thread takes the start.
class WzStaleTransferStatus : public UnitTest {};

TEST_F(WzStaleTransferStatus, AStreamAfterAFailedCommandWriteStartsClean) {
  const auto unit = OpenWithTone(Model::kWZ50C2, 1000.05e6);
  ConfigureSweep(10e6, 300e3);
  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  Bus::InjectFault(*unit, sim::wz::kCommandEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
  EXPECT_EQ(Fetch().status, wzUSBTimeoutErr);

  EXPECT_EQ(wzAbort(0), wzNoError);
  EXPECT_EQ(wzConfigureIQCenter(0, 1000e6), wzNoError);
  EXPECT_EQ(wzConfigureIQ(0, 64, 500e3), wzNoError);
  ASSERT_EQ(wzInitiate(0, wzModeStreaming, 0), wzNoError);
  std::vector<float> samples(2 * 4096);
  wzIQPacket packet{};
  packet.iqData = samples.data();
  packet.iqCount = 4096;
  EXPECT_EQ(wzGetIQ(0, &packet), wzNoError);
}

// A stop request whose write to the unit times out: the unit streams on, and
// so does the library. The abort answers the transport's status and leaves
// the stream readable; the initiate that stops the stream first does too,
// but its fetches refuse until an initiate succeeds, since the stream is not
// the one asked for. Called again, either stops the unit.
class WzStreamStopFault : public UnitTest {
 protected:
  // A filtered I/Q stream on device 0, read once, with the next command
  // write armed to time out.
  static std::shared_ptr<sim::wz::UsbUnit> StreamWithFailingStop() {
    auto unit = OpenWithTone(Model::kWZ50C2, 1000.05e6);
    EXPECT_EQ(wzConfigureIQCenter(0, 1000e6), wzNoError);
    EXPECT_EQ(wzConfigureIQ(0, 64, 500e3), wzNoError);
    EXPECT_EQ(wzInitiate(0, wzModeStreaming, 0), wzNoError);
    EXPECT_EQ(ReadIQ(), wzNoError);
    Bus::InjectFault(*unit, sim::wz::kCommandEndpoint, Fault::EndWithStatus(LIBUSB_TRANSFER_TIMED_OUT));
    return unit;
  }

  static wzStatus ReadIQ() {
    std::vector<float> samples(2 * 4096);
    wzIQPacket packet{};
    packet.iqData = samples.data();
    packet.iqCount = 4096;
    return wzGetIQ(0, &packet);
  }

  // The unit received the stop request: a mode-2 configure with bit 0 of
  // byte 16 set.
  static bool StopReceived(const sim::wz::UsbUnit& unit) {
    const auto configures = Commands(unit, sim::wz::kConfigure);
    return std::any_of(configures.begin(), configures.end(),
                       [](const sim::wz::CommandPacket& c) { return c.mode == 2 && (c.stopBits & 1) != 0; });
  }
};

TEST_F(WzStreamStopFault, AbortSaysTheStopWasLostAndSendsItAgain) {
  const auto unit = StreamWithFailingStop();
  EXPECT_EQ(wzAbort(0), wzUSBTimeoutErr);
  EXPECT_FALSE(StopReceived(*unit));
  EXPECT_TRUE(unit->IsStreaming());
  EXPECT_EQ(ReadIQ(), wzNoError);

  EXPECT_EQ(wzAbort(0), wzNoError);
  EXPECT_TRUE(StopReceived(*unit));
  EXPECT_FALSE(unit->IsStreaming());
  EXPECT_EQ(wzAbort(0), wzDeviceNotConfiguredErr);
}

TEST_F(WzStreamStopFault, InitiateOverTheStreamSaysTheStopWasLostAndStartsNothing) {
  const auto unit = StreamWithFailingStop();
  const size_t configures = Commands(*unit, sim::wz::kConfigure).size();
  ConfigureSweep(10e6, 300e3);
  EXPECT_EQ(wzInitiate(0, wzModeSweeping, 0), wzUSBTimeoutErr);
  EXPECT_EQ(Commands(*unit, sim::wz::kConfigure).size(), configures);
  EXPECT_TRUE(unit->IsStreaming());
  EXPECT_EQ(ReadIQ(), wzDeviceNotConfiguredErr);

  ASSERT_EQ(wzInitiate(0, wzModeSweeping, 0), wzNoError);
  EXPECT_TRUE(StopReceived(*unit));
  EXPECT_FALSE(unit->IsStreaming());
  EXPECT_EQ(Fetch().status, wzNoError);
}

TEST_F(WzStreamStopFault, FetchAfterAFailedRetuneRefusesTheOldStreamUntilAnInitiateSucceeds) {
  const auto unit = StreamWithFailingStop();
  ASSERT_EQ(wzConfigureIQCenter(0, 2500e6), wzNoError);
  EXPECT_EQ(wzInitiate(0, wzModeStreaming, 0), wzUSBTimeoutErr);
  EXPECT_TRUE(unit->IsStreaming());
  // Every fetch, not only the first.
  EXPECT_EQ(ReadIQ(), wzDeviceNotConfiguredErr);
  EXPECT_EQ(ReadIQ(), wzDeviceNotConfiguredErr);

  ASSERT_EQ(wzInitiate(0, wzModeStreaming, 0), wzNoError);
  EXPECT_EQ(ReadIQ(), wzNoError);
}

}  // namespace
}  // namespace wz_test
