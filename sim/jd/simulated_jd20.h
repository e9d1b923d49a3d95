#pragma once

// A simulated JD20 oscillator test device on the far side of a pseudo-terminal.
//
// The device answers the serial protocol from its own state: output switch,
// trigger count, Vcc and Vtune DAC codes, the four monitor channel readings,
// serial number and firmware version, and the 19 stored calibration fields
// (kept as the 4 raw bytes the wire carries; field 0 is the int32 marker,
// fields 1 to 18 are float32). It knows the protocol from the device's side
// only and shares no code with the host library.
//
// The pseudo-terminal keeps the settings of a freshly opened terminal (echo,
// canonical mode, CR/LF translation) until the host changes them, as a serial
// port does: a host that does not make its port raw sees mangled replies.
//
// Threading: one thread, started by the constructor and joined by the
// destructor, reads requests and writes replies. Every public member may be
// called from any thread; state is guarded by one mutex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim::jd {

// The requests of the protocol, told apart by their first one or two bytes.
enum class Request {
  kOutput,           // 'E', '1' (off) or '3' (on)                 -> 'E'
  kTrigger,          // 'T'                                        -> 'T'
  kSetVccCode,       // 'V', '0', code high, code low              -> 'V'
  kSetVtuneCode,     // 'v', code high, code low                   -> 0x00
  kSelectChannel,    // 'R', '1'..'4'                              -> 'R'
  kReadChannel,      // 'r'                                        -> 'r', reading low, high
  kReadIdentity,     // 'S', 'r', 'h', 's'                         -> echo, serial, firmware
  kWriteIdentity,    // 'S', 'w', 'h', 's', serial, firmware       -> echo of all 12
  kReadCalField,     // 'C', 'r', n                                -> 'C', 'r', n, x, value
  kWriteCalField,    // 'C', 'w', n, reserved, value               -> 'C', 'w', n, x, stored value
};

enum class ReplyFault {
  kWrongByte,   // one byte of the reply (FaultPlan::byteIndex) has its bits inverted
  kShortByOne,  // the reply's last byte is never sent
  kSilent,      // no reply at all
  kLeadingZero, // a stray 0x00 goes ahead of the reply, as line noise at power-up does
  kLate,        // the reply is held back: sent by SendLateReply(), or else just ahead of
                // the reply to the next request
};

// One injected fault: applies to the next request of the given kind (and, for
// the calibration requests, of the given field when field >= 0), then expires.
struct FaultPlan {
  Request request;
  ReplyFault fault;
  int field = -1;
  std::size_t byteIndex = 0;
};

class SimulatedJd20 {
 public:
  static constexpr int kCalibrationFields = 19;
  static constexpr int kMonitorChannels = 4;

  // Opens the pseudo-terminal and starts the device thread. Throws
  // std::system_error when no pseudo-terminal can be had.
  SimulatedJd20();
  ~SimulatedJd20();
  SimulatedJd20(const SimulatedJd20&) = delete;
  SimulatedJd20& operator=(const SimulatedJd20&) = delete;

  // The terminal the host opens, e.g. "/dev/pts/3".
  const std::string& PortPath() const { return portPath_; }

  void SetIdentity(std::uint32_t serial, std::uint32_t firmware);
  std::uint32_t Serial() const;
  std::uint32_t Firmware() const;

  // Raw little-endian bits of calibration field n (0 .. 18).
  void SetCalibrationField(int n, std::uint32_t bits);
  std::uint32_t CalibrationField(int n) const;

  // The unsigned 16-bit reading monitor channel 1 .. 4 reports.
  void SetMonitorReading(int channel, std::uint16_t reading);

  bool OutputEnabled() const;
  int TriggerCount() const;
  // Last code received; -1 before the first.
  int VccCode() const;
  int VtuneCode() const;
  // Complete requests received so far, faulty replies included.
  int RequestCount() const;

  // Replaces any pending fault.
  void InjectFault(const FaultPlan& plan);

  // Sends the reply that a kLate fault holds back, if any, now.
  void SendLateReply();

  // Every byte the device has sent since the last call, in order: the reply
  // stream a host saw (seed inputs for fuzzing the host's reply parsing).
  std::vector<std::uint8_t> TakeSentBytes();

 private:
  static constexpr std::size_t kLongestReply = 12;
  using Reply = std::array<std::uint8_t, kLongestReply>;

  void Serve() noexcept;
  // Consumes complete requests from the front of the input, answering each.
  void AnswerRequests();
  // Length of the request starting the input (0: incomplete; -1: the first
  // byte starts no request and is dropped).
  int RequestLength(Request* request) const;
  std::size_t Answer(Request request, const std::uint8_t* bytes, Reply& reply);
  // Applies a pending fault that matches, then writes what is left of the reply,
  // after a held-back late one.
  void SendReply(Request request, int field, Reply& reply, std::size_t length);
  void Write(const std::uint8_t* bytes, std::size_t length);
  void CloseDescriptors() noexcept;

  int master_ = -1;
  int keepAlive_ = -1;     // the device's own slave descriptor: the line stays up between host opens
  int stopPipe_[2] = {-1, -1};
  std::string portPath_;

  std::array<std::uint8_t, 64> input_{};  // touched by the device thread only
  std::size_t inputLength_ = 0;

  mutable std::mutex mutex_;
  bool outputEnabled_ = false;
  int triggerCount_ = 0;
  int vccCode_ = -1;
  int vtuneCode_ = -1;
  int selectedChannel_ = 1;
  int requestCount_ = 0;
  std::uint32_t serial_ = 0;
  std::uint32_t firmware_ = 0;
  std::array<std::uint16_t, kMonitorChannels> monitor_{};
  std::array<std::uint32_t, kCalibrationFields> calibration_{};
  bool faultPending_ = false;
  FaultPlan fault_{};
  Reply lateReply_{};  // the reply a kLate fault holds back
  std::vector<std::uint8_t> sentBytes_;
  std::size_t lateReplyLength_ = 0;

  std::thread thread_;
};

}  // namespace sim::jd
