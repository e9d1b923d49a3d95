/*
 * Checks the simulated device through a real terminal descriptor, as a host program would use it.
 * Each test prepares state or a fault on the device object, sends raw request bytes through the
 * host helper, and compares the bytes that come back. State is then read from the object directly,
 * which shows effects the replies cannot, such as a trigger that was counted but never
 * acknowledged. The fixture builds a new device and host for each test, so counts start from zero.
 */
#include "sim/jd/simulated_jd20.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::jd::FaultPlan;
using sim::jd::ReplyFault;
using sim::jd::Request;
using sim::jd::SimulatedJd20;
using Bytes = std::vector<unsigned char>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes LittleEndian(std::uint32_t v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// The host side, written here with plain termios so that the device model is
// checked on its own.
class Host {
 public:
  explicit Host(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios settings{};
    tcgetattr(fd_, &settings);
    // In canonical mode a one-byte reply such as 'E' would wait for a newline, and echo would feed
    // the device's replies back to it as requests.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  ~Host() { close(fd_); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Sends request and collects what arrives until 200 ms pass without a byte
  // after the first one. The first may take up to a second: the device's
  // thread can be kept waiting that long on a loaded machine, and a reply
  // taken for silence would then arrive in the next exchange.
  Bytes Exchange(const Bytes& request) {
    EXPECT_EQ(write(fd_, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes reply;
    pollfd watched{fd_, POLLIN, 0};
    while (poll(&watched, 1, reply.empty() ? 1000 : 200) > 0) {
      unsigned char chunk[32];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      reply.insert(reply.end(), chunk, chunk + n);
    }
    return reply;
  }

 private:
  int fd_;
};

class SimulatedJd20Test : public ::testing::Test {
 protected:
  SimulatedJd20 device_;
  // Declared after device_, so the terminal exists when the host opens it, and the host closes its
  // end before the device is destroyed.
  Host host_{device_.PortPath()};
};

TEST_F(SimulatedJd20Test, AnswersEachRequestFromItsState) {
  device_.SetIdentity(0x01020304, 7);
  device_.SetMonitorReading(2, 0xBEEF);
  device_.SetCalibrationField(3, 0x3F800000);
  const Bytes newValue = LittleEndian(0x40490FDB);

  struct Case {
    Bytes request;
    Bytes reply;
  };
  // The order matters: "R2" selects the channel that 'r' then reads, and the identity is read
  // before "Swhs" overwrites it.
  const Case cases[] = {
      {B("E3"), B("E")},
      {B("T"), B("T")},
      {B("V0") + Bytes{0x0B, 0xB8}, B("V")},
      {B("v") + Bytes{0xFF, 0x01}, Bytes{0x00}},
      {B("R2"), B("R")},
      {B("r"), B("r") + Bytes{0xEF, 0xBE}},
      {B("Srhs"), B("Srhs") + LittleEndian(0x01020304) + LittleEndian(7)},
      {B("Swhs") + LittleEndian(42) + LittleEndian(9), B("Swhs") + LittleEndian(42) + LittleEndian(9)},
      {B("Cr") + Bytes{3}, B("Cr") + Bytes{3, 0x5A} + LittleEndian(0x3F800000)},
      {B("Cw") + Bytes{5, 0} + newValue, B("Cw") + Bytes{5, 0x5A} + newValue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Exchange(c.request), c.reply) << "request starting '" << c.request[0] << "'";
  }

  EXPECT_TRUE(device_.OutputEnabled());
  EXPECT_EQ(device_.TriggerCount(), 1);
  // 0x0B, 0xB8 is 11 x 256 + 184.
  EXPECT_EQ(device_.VccCode(), 3000);
  EXPECT_EQ(device_.VtuneCode(), 0xFF01);
  EXPECT_EQ(device_.Serial(), 42u);
  EXPECT_EQ(device_.Firmware(), 9u);
  EXPECT_EQ(device_.CalibrationField(5), 0x40490FDBu);
  // Must stay ahead of the "E1" exchange below, which raises the count by one more.
  EXPECT_EQ(device_.RequestCount(), static_cast<int>(std::size(cases)));

  EXPECT_EQ(host_.Exchange(B("E1")), B("E"));
  EXPECT_FALSE(device_.OutputEnabled());
}

TEST_F(SimulatedJd20Test, InjectedFaultHitsOnlyTheNextMatchingRequest) {
  device_.SetCalibrationField(9, 0x11223344);
  const Bytes good9 = B("Cr") + Bytes{9, 0x5A} + LittleEndian(0x11223344);

  // Byte 2 of the reply echoes the field number, so 9 arrives as 0xF6.
  device_.InjectFault({Request::kReadCalField, ReplyFault::kWrongByte, 9, 2});
  EXPECT_EQ(host_.Exchange(B("Cr") + Bytes{8}).size(), 8u);  // other field: untouched
  Bytes corrupted = good9;
  corrupted[2] ^= 0xFF;
  EXPECT_EQ(host_.Exchange(B("Cr") + Bytes{9}), corrupted);
  EXPECT_EQ(host_.Exchange(B("Cr") + Bytes{9}), good9);

  device_.InjectFault({Request::kReadIdentity, ReplyFault::kShortByOne});
  EXPECT_EQ(host_.Exchange(B("Srhs")).size(), 11u);

  device_.InjectFault({Request::kTrigger, ReplyFault::kSilent});
  EXPECT_TRUE(host_.Exchange(B("T")).empty());
  EXPECT_EQ(host_.Exchange(B("T")), B("T"));
  // The silent request still counts: the fault removes the reply, not the trigger.
  EXPECT_EQ(device_.TriggerCount(), 2);
}

TEST_F(SimulatedJd20Test, StrayAndLateBytesComeWhereTheFaultPutsThem) {
  device_.InjectFault({Request::kOutput, ReplyFault::kLeadingZero});
  EXPECT_EQ(host_.Exchange(B("E3")), (Bytes{0x00, 'E'}));

  // Held back until the next request, then sent ahead of its reply...
  device_.InjectFault({Request::kTrigger, ReplyFault::kLate});
  EXPECT_TRUE(host_.Exchange(B("T")).empty());
  // 'T' is the held-back reply and 'R' answers the request just sent.
  EXPECT_EQ(host_.Exchange(B("R2")), B("TR"));
  // ... or sent when the test says so.
  device_.InjectFault({Request::kSelectChannel, ReplyFault::kLate});
  EXPECT_TRUE(host_.Exchange(B("R3")).empty());
  // Writes from the test's own thread before the next request goes out, so the late 'R' is sure to
  // precede the 'T'.
  device_.SendLateReply();
  EXPECT_EQ(host_.Exchange(B("T")), B("RT"));
  EXPECT_EQ(host_.Exchange(B("T")), B("T"));
  // Held-back replies appear where they were finally sent: late 'T', 'R' for "R2", late 'R', then
  // two triggers.
  EXPECT_EQ(device_.TakeSentBytes(), (Bytes{0x00, 'E'} + B("TRRTT")));
  EXPECT_TRUE(device_.TakeSentBytes().empty());
}

TEST_F(SimulatedJd20Test, BytesThatStartNoRequestAreSkipped) {
  // 'V' is dropped because '9' does not follow it in any request, and 'S' because of the 'x'. Six
  // bytes go one by one, leaving only the trigger to be counted.
  EXPECT_EQ(host_.Exchange(Bytes{0x00, 'Q', 'V', '9', 'S', 'x'} + B("T")), B("T"));
  EXPECT_EQ(device_.RequestCount(), 1);
}

}  // namespace
