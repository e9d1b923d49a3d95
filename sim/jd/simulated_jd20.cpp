/*
 * Plays the device end of a serial link over a pseudo-terminal. A background thread polls the
 * master side, gathers bytes in a buffer, cuts whole requests off its front, works out each reply
 * from the object's state and sends it, altered by an injected fault if one matches. Callers set
 * and inspect the same state through locked accessors. The mutex is not recursive, so it is
 * released before a method that locks it again is called, and it is not held while writing to the
 * terminal.
 */
#include "sim/jd/simulated_jd20.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace sim::jd {
namespace {

// The reply byte that the device leaves uninterpreted in calibration replies.
// Not zero, so that a host that reads meaning into it is caught.
constexpr std::uint8_t kUninterpretedByte = 0x5A;

// The casts come before the shifts because a byte promoted to int could not hold a top byte of
// 0x80 or more shifted by 24. Bytes 04 03 02 01 give 0x01020304.
std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool CarriesField(Request request) {
  return request == Request::kReadCalField || request == Request::kWriteCalField;
}

}  // namespace

SimulatedJd20::SimulatedJd20() {
  // Saves errno first, since closing descriptors may change it. The descriptors must be closed
  // here because the destructor does not run when the constructor throws.
  const auto fail = [this](const char* what) {
    const int error = errno;
    CloseDescriptors();
    throw std::system_error(error, std::generic_category(), what);
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    fail("posix_openpt");
  }
  char path[128] = {};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, path, sizeof path) != 0) {
    fail("pseudo-terminal set-up");
  }
  portPath_ = path;
  // Without a slave descriptor open, the master reads EIO and polls hung up
  // whenever the host has closed its port.
  keepAlive_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keepAlive_ < 0) {
    fail("open pseudo-terminal slave");
  }
  // Gives the destructor a way to wake the device thread, which otherwise waits in poll without a
  // timeout.
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
    fail("pipe2");
  }
  try {
    // Started last, because Serve uses the descriptors opened above as soon as it runs.
    thread_ = std::thread(&SimulatedJd20::Serve, this);
  } catch (...) {
    CloseDescriptors();
    throw;
  }
}

SimulatedJd20::~SimulatedJd20() {
  const std::uint8_t stop = 1;
  // One byte makes the pipe readable and so ends Serve. The thread has to be joined before the
  // descriptors are closed, or it could poll a number already closed or reused.
  while (write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  CloseDescriptors();
}

void SimulatedJd20::CloseDescriptors() noexcept {
  // Descriptors never opened are still -1 and are skipped, so this also serves a constructor that
  // failed halfway. Resetting each one to -1 makes a second call harmless.
  for (int* fd : {&master_, &keepAlive_, &stopPipe_[0], &stopPipe_[1]}) {
    if (*fd >= 0) {
      close(std::exchange(*fd, -1));
    }
  }
}

void SimulatedJd20::Serve() noexcept {
  for (;;) {
    pollfd watched[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Checked before the terminal, so a stop request wins over input that is still waiting.
    if (watched[1].revents != 0) {
      return;
    }
    if ((watched[0].revents & POLLIN) == 0) {
      return;  // the terminal failed: the device is gone
    }
    // Appends behind an unfinished request. AnswerRequests leaves at most 11 bytes of a 12-byte
    // request, so at least 53 of the 64 are free and the read size is never zero.
    const ssize_t n =
        read(master_, input_.data() + inputLength_, input_.size() - inputLength_);
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
    if (n > 0) {
      inputLength_ += static_cast<std::size_t>(n);
      AnswerRequests();
    }
  }
}

// Looks at the front of the input without consuming it, and needs at least one byte there. The
// kind may be set even when the result is 0, so it counts only with a positive length. 'V' alone
// gives 0, "V9" gives -1, and "V0" with two code bytes gives 4.
int SimulatedJd20::RequestLength(Request* request) const {
  const std::uint8_t* in = input_.data();
  const std::size_t have = inputLength_;
  // Length `needed` when the bytes seen so far fit, 0 while incomplete.
  const auto expect = [&](Request kind, int needed) {
    *request = kind;
    return have >= static_cast<std::size_t>(needed) ? needed : 0;
  };
  switch (in[0]) {
    case 'T':
      return expect(Request::kTrigger, 1);
    case 'r':
      return expect(Request::kReadChannel, 1);
    case 'v':
      return expect(Request::kSetVtuneCode, 3);
    case 'E':
    case 'V':
    case 'R':
    case 'S':
    case 'C':
      break;
    default:
      return -1;
  }
  // Bytes past inputLength_ may be left over from earlier requests and must not be examined.
  if (have < 2) {
    return 0;
  }
  const std::uint8_t second = in[1];
  switch (in[0]) {
    case 'E':
      return second == '1' || second == '3' ? expect(Request::kOutput, 2) : -1;
    case 'V':
      return second == '0' ? expect(Request::kSetVccCode, 4) : -1;
    case 'R':
      return second >= '1' && second <= '4' ? expect(Request::kSelectChannel, 2) : -1;
    case 'S': {
      if (second != 'r' && second != 'w') {
        return -1;
      }
      if (have < 4) {
        return 0;
      }
      if (in[2] != 'h' || in[3] != 's') {
        return -1;
      }
      return second == 'r' ? expect(Request::kReadIdentity, 4) : expect(Request::kWriteIdentity, 12);
    }
    case 'C': {
      if (second != 'r' && second != 'w') {
        return -1;
      }
      if (have < 3) {
        return 0;
      }
      // Answer indexes calibration_ with this byte unchecked, so this test is what keeps the index
      // within 0 to 18.
      if (in[2] >= kCalibrationFields) {
        return -1;
      }
      return second == 'r' ? expect(Request::kReadCalField, 3) : expect(Request::kWriteCalField, 8);
    }
    default:
      return -1;
  }
}

// One read may bring several requests or part of one. Whole ones are answered in order, and an
// incomplete tail stays for the next read.
void SimulatedJd20::AnswerRequests() {
  while (inputLength_ > 0) {
    Request request{};
    const int length = RequestLength(&request);
    if (length == 0) {
      return;
    }
    // Dropping a single byte lets a request start at the very next one: in "VT" the 'V' is
    // rejected, then 'T' is answered as a trigger.
    const std::size_t consumed = length < 0 ? 1 : static_cast<std::size_t>(length);
    if (length > 0) {
      Reply reply{};
      std::size_t replyLength = 0;
      {
        // Counting and the state change happen under one lock, so other threads see both or
        // neither. The scope ends before SendReply, which takes the same mutex.
        std::lock_guard lock(mutex_);
        ++requestCount_;
        replyLength = Answer(request, input_.data(), reply);
      }
      // The field number is still in input_ here because the request is removed only afterwards;
      // -1 stands for a request without a field.
      SendReply(request, CarriesField(request) ? input_[2] : -1, reply, replyLength);
    }
    std::memmove(input_.data(), input_.data() + consumed, inputLength_ - consumed);
    inputLength_ -= consumed;
  }
}

// Expects mutex_ to be held and a complete request already checked by RequestLength. Fills reply
// and returns its length, at least 1 for each request kind.
std::size_t SimulatedJd20::Answer(Request request, const std::uint8_t* in, Reply& reply) {
  switch (request) {
    case Request::kOutput:
      outputEnabled_ = in[1] == '3';
      reply[0] = 'E';
      return 1;
    case Request::kTrigger:
      ++triggerCount_;
      reply[0] = 'T';
      return 1;
    case Request::kSetVccCode:
      // DAC codes arrive high byte first, unlike the little-endian identity and calibration
      // values: 0x0B, 0xB8 is 3000.
      vccCode_ = in[2] << 8 | in[3];
      reply[0] = 'V';
      return 1;
    case Request::kSetVtuneCode:
      vtuneCode_ = in[1] << 8 | in[2];
      reply[0] = 0x00;
      return 1;
    case Request::kSelectChannel:
      selectedChannel_ = in[1] - '0';
      reply[0] = 'R';
      return 1;
    case Request::kReadChannel: {
      // The channel starts at 1 and RequestLength admits only '1' to '4', so the index stays
      // within 0 to 3.
      const std::uint16_t reading = monitor_[selectedChannel_ - 1];
      reply[0] = 'r';
      reply[1] = static_cast<std::uint8_t>(reading & 0xFF);
      reply[2] = static_cast<std::uint8_t>(reading >> 8);
      return 3;
    }
    case Request::kReadIdentity:
      std::memcpy(reply.data(), in, 4);
      StoreLittleEndian(serial_, &reply[4]);
      StoreLittleEndian(firmware_, &reply[8]);
      return 12;
    case Request::kWriteIdentity:
      serial_ = LoadLittleEndian(in + 4);
      firmware_ = LoadLittleEndian(in + 8);
      std::memcpy(reply.data(), in, 12);
      return 12;
    case Request::kReadCalField:
    case Request::kWriteCalField: {
      const int field = in[2];
      if (request == Request::kWriteCalField) {
        calibration_[field] = LoadLittleEndian(in + 4);
      }
      std::memcpy(reply.data(), in, 3);
      reply[3] = kUninterpretedByte;
      // Runs for reads and writes alike, so a write is answered with the value as stored, not with
      // a copy of the request.
      StoreLittleEndian(calibration_[field], &reply[4]);
      return 8;
    }
  }
  return 0;
}

void SimulatedJd20::SendReply(Request request, int field, Reply& reply, std::size_t length) {
  // A held-back late reply, a stray byte, this reply.
  std::array<std::uint8_t, 2 * kLongestReply + 1> out{};
  std::size_t outLength = 0;
  {
    std::lock_guard lock(mutex_);
    // Taken out before the fault is applied, so that a second kLate fault can store its reply
    // without overwriting the one now due.
    outLength = std::exchange(lateReplyLength_, 0);
    std::memcpy(out.data(), lateReply_.data(), outLength);
    // A request that does not match leaves the fault pending; a negative field in the plan matches
    // any field.
    if (faultPending_ && fault_.request == request && (fault_.field < 0 || fault_.field == field)) {
      faultPending_ = false;
      switch (fault_.fault) {
        case ReplyFault::kWrongByte:
          // An index past the end wraps round: index 2 in a one-byte reply hits byte 0. The length
          // is never zero here.
          reply[fault_.byteIndex % length] ^= 0xFF;
          break;
        case ReplyFault::kShortByOne:
          --length;
          break;
        case ReplyFault::kSilent:
          length = 0;
          break;
        case ReplyFault::kLeadingZero:
          out[outLength++] = 0x00;
          break;
        case ReplyFault::kLate:
          // Only the reply is delayed; Answer has already changed the state and counted the
          // request.
          std::memcpy(lateReply_.data(), reply.data(), length);
          lateReplyLength_ = length;
          length = 0;
          break;
      }
    }
  }
  std::memcpy(out.data() + outLength, reply.data(), length);
  Write(out.data(), outLength + length);
}

void SimulatedJd20::SendLateReply() {
  Reply late{};
  std::size_t length = 0;
  {
    std::lock_guard lock(mutex_);
    // Clearing the length under the lock ensures that a held-back reply goes out once, either from
    // here or from SendReply. With none held, Write gets length 0 and sends nothing.
    length = std::exchange(lateReplyLength_, 0);
    late = lateReply_;
  }
  Write(late.data(), length);
}

std::vector<std::uint8_t> SimulatedJd20::TakeSentBytes() {
  std::lock_guard lock(mutex_);
  return std::exchange(sentBytes_, {});
}

void SimulatedJd20::Write(const std::uint8_t* bytes, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    // Logged before writing, so a host that has received a reply will find it in TakeSentBytes.
    sentBytes_.insert(sentBytes_.end(), bytes, bytes + length);
  }
  std::size_t sent = 0;
  while (sent < length) {
    const ssize_t n = write(master_, bytes + sent, length - sent);
    if (n < 0 && errno != EINTR) {
      return;
    }
    // A short write continues with the remainder, and an interrupted one adds nothing and is
    // retried.
    sent += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

void SimulatedJd20::SetIdentity(std::uint32_t serial, std::uint32_t firmware) {
  std::lock_guard lock(mutex_);
  serial_ = serial;
  firmware_ = firmware;
}

std::uint32_t SimulatedJd20::Serial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

std::uint32_t SimulatedJd20::Firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

void SimulatedJd20::SetCalibrationField(int n, std::uint32_t bits) {
  std::lock_guard lock(mutex_);
  // A field out of range throws std::out_of_range; a negative one becomes a huge index and is
  // caught too.
  calibration_.at(static_cast<std::size_t>(n)) = bits;
}

std::uint32_t SimulatedJd20::CalibrationField(int n) const {
  std::lock_guard lock(mutex_);
  return calibration_.at(static_cast<std::size_t>(n));
}

void SimulatedJd20::SetMonitorReading(int channel, std::uint16_t reading) {
  std::lock_guard lock(mutex_);
  // Channel 0 turns into a huge index after the subtraction, so it throws std::out_of_range as
  // channel 5 does.
  monitor_.at(static_cast<std::size_t>(channel - 1)) = reading;
}

bool SimulatedJd20::OutputEnabled() const {
  std::lock_guard lock(mutex_);
  return outputEnabled_;
}

int SimulatedJd20::TriggerCount() const {
  std::lock_guard lock(mutex_);
  return triggerCount_;
}

int SimulatedJd20::VccCode() const {
  std::lock_guard lock(mutex_);
  return vccCode_;
}

int SimulatedJd20::VtuneCode() const {
  std::lock_guard lock(mutex_);
  return vtuneCode_;
}

int SimulatedJd20::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

void SimulatedJd20::InjectFault(const FaultPlan& plan) {
  std::lock_guard lock(mutex_);
  // A reply already held back by an earlier kLate fault is kept.
  fault_ = plan;
  faultPending_ = true;
}

}  // namespace sim::jd
