// The networked models (ZR80C, ZR90C) through the exports against simulated
// units on loopback UDP: open, identity, diagnostics, GPS state, the link
// speed test and fragmentation, close, and the network preset.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/zr/udp_service_request.h"
#include "sim/zr/udp_unit.h"
#include "instrument/base/system_time.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

namespace {

using sim::zr::NetworkModel;

constexpr int kSerial = 20240301;
// Loopback addresses of this process alone (the second octet tells host and
// unit apart, the rest is the process id): the unit and the library's reset
// packet bind the fixed service port, which tests of other builds running at
// the same time on this machine bind as well.
std::string LoopbackAddress(unsigned role) {
  const auto pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(role * 64 + ((pid >> 15) & 0x3F)) + "." + std::to_string((pid >> 7) & 0xFF) +
         "." + std::to_string((pid & 0x7F) + 1);
}
const std::string kHostIP = LoopbackAddress(1);
const std::string kUnitIP = LoopbackAddress(2);
constexpr sim::zr::Sensors kSensors{.rfBoardCelsius = 38.0, .fpgaCelsius = 61.0, .supplyVolts = 12.2, .supplyAmps = 2.5};

struct NetworkCase {
  NetworkModel model;
  ZrDeviceType type;
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << static_cast<int>(c.type); }

// Polls `done` for up to 10 s of wall-clock time: what the unit's own thread
// does takes its time on a loaded machine.
template <typename Done>
bool WaitFor(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class NetworkDeviceTest : public UsbDeviceTest, public ::testing::WithParamInterface<NetworkCase> {
 protected:
  void TearDown() override {
    if (handle_ >= 0) zrCloseDevice(handle_);
    unit_.reset();
    UsbDeviceTest::TearDown();
  }

  // The unit listens on the service port only where a test needs it.
  void StartUnit(bool listenForServicePackets = false, double paceBytesPerSecond = 0.0,
                 std::vector<uint8_t> calibrationImage = {}) {
    sim::zr::UdpUnitOptions options;
    options.model = GetParam().model;
    options.serial = kSerial;
    options.address = kUnitIP;
    options.listenForServicePackets = listenForServicePackets;
    options.paceBytesPerSecond = paceBytesPerSecond;
    options.calibrationImage = calibrationImage.empty()
                                   ? CalibrationImage(GetParam().model == NetworkModel::kZR90C, kSerial)
                                   : std::move(calibrationImage);
    options.sensors = kSensors;
    unit_.emplace(options);
  }

  void OpenUnit() {
    ASSERT_EQ(zrOpenNetworkedDevice(&handle_, kHostIP.c_str(), kUnitIP.c_str(), unit_->Port()), zrNoError);
    ASSERT_GE(handle_, 0);
  }

  // Runs attempt() (a speed test on the open unit) again on the unit opened
  // anew, then made ready by reopened(), while it fails with a lost
  // connection that this host caused: held up, it let a receive buffer
  // overflow, and the kernel counted each datagram it dropped so. A loss
  // the kernel did not count fails at once.
  template <typename Attempt, typename Reopened>
  ZrStatus ForgivingHostDrops(Attempt&& attempt, Reopened&& reopened) {
    constexpr int kAttempts = 3;
    for (int made = 1;; ++made) {
      const uint64_t dropsBefore = HostUdpReceiveBufferDrops();
      const ZrStatus status = attempt();
      if (status != zrConnectionLostErr || made == kAttempts || HostUdpReceiveBufferDrops() == dropsBefore) {
        return status;
      }
      zrCloseDevice(handle_);
      handle_ = -1;
      OpenUnit();
      if (handle_ < 0) return status;
      reopened();
    }
  }

  std::optional<sim::zr::UdpUnit> unit_;
  int handle_ = -1;

 private:
  // Datagrams this host's kernel has dropped so far for want of room in a
  // UDP receive buffer, every socket's: the "Udp:" lines of /proc/net/snmp,
  // field names first, then their values.
  static uint64_t HostUdpReceiveBufferDrops() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    for (std::string line; std::getline(snmp, line);) {
      if (line.rfind("Udp: ", 0) != 0) continue;
      if (names.empty()) {
        names = line;
      } else {
        values = line;
        break;
      }
    }
    std::istringstream nameFields(names);
    std::istringstream valueFields(values);
    std::string name;
    std::string label;  // "Udp:" on both lines
    uint64_t value = 0;
    nameFields >> label;
    valueFields >> label;
    while (nameFields >> name && valueFields >> value) {
      if (name == "RcvbufErrors") return value;
    }
    return 0;
  }
};

TEST_P(NetworkDeviceTest, OpensQueriesAndCloses) {
  StartUnit();
  OpenUnit();
  ExpectIdentityAndReadings(handle_, GetParam().type, kSerial, kSensors);
  EXPECT_EQ(zrGetSFPDiagnostics(handle_, nullptr, nullptr, nullptr, nullptr), zrNoError)
      << "the networked models have an SFP port";

  sim::zr::GpsScene scene;
  scene.present = true;
  unit_->Analyzer().SetGps(scene);
  AdvanceUnitClock(unit_->Analyzer(), 250000000);
  ZrGPSState state = zrGPSStateNotPresent;
  ASSERT_EQ(zrGetGPSState(handle_, &state), zrNoError);
  EXPECT_EQ(state, zrGPSStateLocked);
  double latitude = 0.0;
  ASSERT_EQ(zrGetGPSInfo(handle_, zrTrue, nullptr, nullptr, &latitude, nullptr, nullptr, nullptr, nullptr),
            zrNoError);
  EXPECT_NEAR(latitude, scene.latitudeDeg, 1e-4);

  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  EXPECT_EQ(zrGetDeviceInfo(handle_, nullptr, nullptr), zrInvalidDeviceErr);
  handle_ = -1;
}

// Random calibration tables behind a valid header (and, on a ZR90C, a
// checksum that matches them): the unit opens as one without calibration,
// with warning 9, and sweeps at levels that are numbers.
TEST_P(NetworkDeviceTest, RandomCalibrationTablesAreDiscardedWithWarning9) {
  const bool zr90 = GetParam().model == NetworkModel::kZR90C;
  sim::zr::CalImageBuilder image = CalibrationBuilder(zr90, kSerial);
  ScrambleCorrections(image);
  if (zr90) image.Sign();
  StartUnit(false, 0.0, image.Bytes());
  ASSERT_EQ(zrOpenNetworkedDevice(&handle_, kHostIP.c_str(), kUnitIP.c_str(), unit_->Port()), zrInvalidCalData);
  bool hasPretest = false;
  bool hasCorrections = true;
  ASSERT_EQ(zrAdminDeviceHasCorrections(handle_, &hasPretest, &hasCorrections), zrNoError);
  EXPECT_FALSE(hasCorrections);

  ASSERT_EQ(zrSetSweepCenterSpan(handle_, 1e9, 20e6), zrNoError);
  ASSERT_EQ(zrConfigure(handle_, zrModeSweeping), zrNoError);
  int size = 0;
  ASSERT_EQ(zrGetSweepParameters(handle_, nullptr, nullptr, nullptr, nullptr, &size), zrNoError);
  std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
  ASSERT_GE(zrGetSweep(handle_, min.data(), max.data(), nullptr), zrNoError);
  for (const float level : max) ASSERT_TRUE(std::isfinite(level) && level < 60.0f) << level;
}

// The speed test asks for 16 x 2 MiB at once. Unpaced, the unit would answer
// faster than a loaded host drains its receive buffer (4 MiB here, as the
// system grants it), and a datagram with no room is lost, as on a real link.
// At this pace the buffer holds half a second of datagrams, which a receiving
// thread held up under a sanitizer on a busy two-core machine still drains in
// time (at 32 MiB/s, an eighth of a second was not always enough); each
// 2 MiB transfer takes a quarter of a second, inside its 2 s time-out. A
// host held up longer than that still drops datagrams; such a test is made
// again (ForgivingHostDrops).
constexpr double kPaceBytesPerSecond = 8.0 * 1024 * 1024;

TEST_P(NetworkDeviceTest, SpeedTestMeasuresOneRoundOfTransfersInEitherDatagramSize) {
  StartUnit(false, kPaceBytesPerSecond);
  OpenUnit();
  instrument::UseRealClockForTesting();  // the test runs for a span of wall-clock time
  for (const ZrBool fragmented : {zrFalse, zrTrue}) {
    const auto fragment = [&] {
      ASSERT_EQ(zrAdminSetNetworkedFragmentation(handle_, fragmented), zrNoError);
      // The unit takes the switch on its own thread.
      EXPECT_TRUE(WaitFor([&] { return unit_->Fragmented() == (fragmented == zrTrue); })) << fragmented;
    };
    fragment();
    double bytesPerSecond = 0.0;
    std::chrono::duration<double> call{};
    const auto timedSpeedTest = [&] {
      const auto start = std::chrono::steady_clock::now();
      const ZrStatus status = zrNetworkedSpeedTest(handle_, 0.001, &bytesPerSecond);
      call = std::chrono::steady_clock::now() - start;
      return status;
    };
    ASSERT_EQ(ForgivingHostDrops(timedSpeedTest, fragment), zrNoError) << fragmented;
    // At least one round (0.016 s asked for at least) of 32 MiB counted over
    // its time, less than a second: milliseconds counted in whole seconds
    // would divide by zero. The rounds took no longer than the call, however
    // slowly a loaded host ran it, and no faster than the unit's pace. The
    // unit sends a transfer's first datagram at once and paces the rest, so
    // a round can count a few datagrams over the pace (0.03 % was seen).
    EXPECT_LE(bytesPerSecond, kPaceBytesPerSecond * 1.01) << fragmented;
    EXPECT_GE(bytesPerSecond, 32.0 * 1024 * 1024 / call.count()) << fragmented;
  }
  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  handle_ = -1;
}

TEST_P(NetworkDeviceTest, SpeedTestIsTimedOnTheMonotonicClockNotTheSystemClock) {
  StartUnit(false, kPaceBytesPerSecond);
  OpenUnit();
  double bytesPerSecond = 0.0;
  std::chrono::duration<double> call{};
  const auto speedTestWhileTheClockIsSetBack = [&] {
    ZrStatus status = zrNoError;
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread test([&] {
      status = zrNetworkedSpeedTest(handle_, 0.016, &bytesPerSecond);
      done = true;
    });
    // While the test runs, the system clock is set a second back every
    // millisecond, so that it reads earlier at every look, whenever the test
    // took its start; the monotonic clock moves on a millisecond in every two.
    for (uint64_t ms = 1; !done && ms < 10000; ++ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ms % 2 == 0) instrument::AdvanceFakeClockForTesting(1);
      instrument::SetFakeWallClockForTesting(kFakeEpochNanos - ms * 1000000000);
    }
    test.join();
    call = std::chrono::steady_clock::now() - start;
    return status;
  };
  ASSERT_EQ(ForgivingHostDrops(speedTestWhileTheClockIsSetBack, [] {}), zrNoError);
  // At least one round of 32 MiB over the monotonic time it took, which is
  // less than the call's: the settings of the system clock count for nothing.
  EXPECT_GE(bytesPerSecond, 32.0 * 1024 * 1024 / call.count());
}

TEST_P(NetworkDeviceTest, SpeedTestReportsALostDatagramAfterFinishingEveryTransfer) {
  StartUnit(false, kPaceBytesPerSecond);
  OpenUnit();
  instrument::UseRealClockForTesting();
  unit_->InjectDatagramFault(sim::zr::DatagramFault::kDrop, 100);
  double bytesPerSecond = -1.0;
  EXPECT_EQ(zrNetworkedSpeedTest(handle_, 0.001, &bytesPerSecond), zrConnectionLostErr);
  EXPECT_EQ(bytesPerSecond, -1.0) << "no rate for a failed test";
  EXPECT_EQ(zrCloseDevice(handle_), zrNoError);
  handle_ = -1;
}

// A socket on the host's service port keeps the library from sending its
// reset packet.
class ServicePortHolder {
 public:
  explicit ServicePortHolder(const std::string& address) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(sim::zr::kServicePort);
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0;
  }
  ~ServicePortHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST_P(NetworkDeviceTest, PresetEmptiesTheSlotAndResetsTheUnit) {
  StartUnit(true);
  OpenUnit();
  const uint64_t before = instrument::GetSystemTicks();
  EXPECT_EQ(zrPreset(handle_), zrNoError);
  EXPECT_GE(instrument::GetSystemTicks() - before, 15000u) << "15 s for the unit to come back";
  EXPECT_EQ(zrAbort(handle_), zrInvalidDeviceErr);
  handle_ = -1;
  // The unit's thread takes the reset packet in its own time.
  EXPECT_TRUE(WaitFor([&] { return unit_->Restarts() == 1; }));
}

TEST_P(NetworkDeviceTest, PresetReportsAResetPacketThatCouldNotBeSent) {
  StartUnit(true);
  OpenUnit();
  const ServicePortHolder holder(kHostIP);
  ASSERT_TRUE(holder.Bound());
  EXPECT_EQ(zrPreset(handle_), zrNetworkErr);
  EXPECT_EQ(zrAbort(handle_), zrInvalidDeviceErr) << "the device is closed all the same";
  handle_ = -1;
  EXPECT_TRUE(unit_->ServicePackets().empty());
}

INSTANTIATE_TEST_SUITE_P(NetworkModels, NetworkDeviceTest,
                         ::testing::Values(NetworkCase{NetworkModel::kZR80C, zrDeviceTypeZR80C},
                                           NetworkCase{NetworkModel::kZR90C, zrDeviceTypeZR90C}));

}  // namespace

}  // namespace zr_test
