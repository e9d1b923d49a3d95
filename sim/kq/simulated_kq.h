#pragma once

// A simulated KQ10 or KQ30 analyzer on the simulated FTDI bus (sim/ftdi): a
// two-channel bridge whose channel A ("Vantrel A") carries the data stream
// and channel B ("Vantrel B") SLIP-framed commands and their raw replies.
// Written from the protocol, independently of the host library.
//
// The unit answers its queries (firmware text, EEPROM words, temperature,
// supply voltage, reference and timebase checks, broadband segments), dumps
// its flash on the data channel, and delivers captures, streams, fast-sweep
// and broadband partial-sweep packets and frequency-switching slots whose
// samples carry the input tones as its receive chain (signal_path.h)
// converts them with the LO it decodes from the register words it was sent,
// over the receiver's noise floor.
//
// Time: a running stream ('T', 'X') starts with a backlog and is topped up
// as host time passes: the test routes the host's sleeps to Advance (the
// fake clock's sleep hook), so a stream never runs dry while the host waits.
//
// Threading: every member is safe to call from any thread. Receive runs
// under the bus lock and feeds the data channel directly; Advance takes the
// bus lock itself and must not be called from a model.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ftdi/bus.h"
#include "sim/kq/broadband_detector.h"
#include "sim/kq/signal_path.h"
#include "sim/kq/slip_decoder.h"

namespace sim::kq {

constexpr std::size_t kEepromBytes = 4096;
// The word that opens every capture and stream.
constexpr std::uint32_t kStreamHeader = 0x0FF05AA5u;
constexpr std::size_t kFlashPageBytes = 4096;
constexpr int kKQ10FlashPages = 114;
constexpr int kKQ30FlashPages = 141;
// The receiver's floor unless a test sets another: about half a count RMS
// at the 16-bit converter, near its own rounding noise and 89 dB below the
// half-scale tones most tests use, so that their tolerances hold, even for a
// frequency read from the phase step between two samples.
constexpr double kDefaultNoiseFloorDbfs = -95.0;

struct KqSetup {
  bool kq30 = false;
  std::string serial = "12345678";  // the bridge's serial text (8 digits)
  char family = '2';                // firmware character 8: '1', '2' (KQ10), '3' (KQ30)
  char variant = '1';               // firmware character 10
  char revision = '2';              // firmware character 11 (the ARM build refuses old revisions)
  std::vector<std::uint8_t> eeprom = std::vector<std::uint8_t>(kEepromBytes, 0);
  std::vector<std::uint8_t> flash;  // the pages the flash dump sends (zeros beyond)
  std::vector<Tone> tones;
  // The receiver's noise floor (noise_floor.h) on every sample the unit
  // sends: total power over the digitizer's full-rate band, dB of full scale
  // (kNoiseOff: none); the seed makes a unit's noise the same on every run.
  double noiseFloorDbfs = kDefaultNoiseFloorDbfs;
  std::uint32_t noiseSeed = 1;
  // What a tracking generator's path adds to the input at its sweep point
  // (point 0 while the accessory holds a CW output); empty: nothing. In a
  // tracking-generator sweep ('G' with points per step, then 'N') the unit
  // sends one packet per point (with or without an accessory), its LO
  // following the accessory on the 200 kHz grid: each point is heard at its
  // offset from the nearest step.
  std::function<std::vector<Tone>(std::uint64_t point)> trackingInput;
  std::uint16_t temperatureWord = 0x0190;  // 'K': 25.0 degrees C
  std::uint16_t voltageWord = 0x0300;      // 'U', 'R' 'u'
  std::uint16_t timebaseWord = 100;        // 'R' 'x'
  std::uint16_t currentWord = 10;          // 'R' 'a', 'R' 'o'
  bool externalReference = false;          // 'C' 2
  // 'B' answers detector readings of the tones (broadband_detector.h), most
  // significant byte first; otherwise a count pattern (0, 1, 2, ...) that
  // only shows the reply's length and order.
  bool detectorReadings = false;
  // The two bytes the firmware requires before it dumps its flash.
  std::array<std::uint8_t, 2> flashGuard = {0x55, 0xAA};
  // The older firmware of the ARM build: every frame starts with the ones'
  // complement of its opcode (a frame whose complement does not match is
  // counted in BadFrames and ignored); 's' 0x01 arms the paged flash read,
  // after which 'E' guard 0x03 p answers page p alone (a 4-byte word, then
  // the page); 'w' runs its fast sweep (below); the IF digitizer's
  // decimation register ('I' 0x0E, factor + 15) divides the sample rate by
  // 1..16.
  bool armDialect = false;
};

// The firmware text a unit of this family, variant and revision reports: 16
// characters, family at 8, variant at 10, revision at 11.
std::string FirmwareText(char family, char variant, char revision = '2');

class SimulatedKq : public sim::ftdi::ChannelModel {
 public:
  explicit SimulatedKq(KqSetup setup);

  void Receive(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& toHost) override;

  // The host slept ms milliseconds: a running stream produces its samples.
  void Advance(std::uint64_t ms);

  // Commands received so far, decoded, and the bytes as they came.
  std::vector<SlipFrame> Frames() const;
  std::vector<std::uint8_t> Wire() const;
  void ClearFrames();
  // Register words whose fixed bits were wrong.
  int BadRegisterWords() const;
  // ARM dialect: frames ignored because their complement byte was wrong or
  // missing.
  int BadFrames() const;
  // The receive chain's state.
  double LoHz() const;
  // The IF digitizer's decimation factor (1..16) and the sample rate it
  // gives, Hz.
  int Decimation() const;
  double SampleRate() const;
  int AttenIndex() const;
  int IFIndex() const;
  int FirstLOPath() const;
  bool Streaming() const;
  // The broadband detector as the commands so far have set it.
  BroadbandDetector Detector() const;

  // Faults. Answer only the next `replies` queries on the command channel
  // (-1: all); cut the next `count` answers (-1: all) to at most `bytes`
  // bytes (-1: whole).
  void AnswerReplies(int replies);
  void ShortenReplies(int bytes, int count = -1);
  // Send this word in place of the stream header of captures and streams.
  void SetStreamHeader(std::uint32_t word);
  // How often a fault above has acted so far: a reply withheld or cut, data
  // held back, a header replaced. A test that arms a fault at a random
  // moment tells by it whether the host has run into it yet.
  int FaultsActed() const;
  // Let only `bytes` more bytes out on the data channel (-1: no limit).
  void LimitDataBytes(long bytes);
  // Lose `bytes` bytes the unit sends on the data channel once `after` more
  // have gone out, as an overrun loses them, while what follows still comes.
  void LoseDataBytes(long bytes, long after = 0);
  // Captures ('S') send their header at once and their samples only once
  // the host has slept `ms` more (0: at once, as a unit does).
  void DelayCaptureData(std::uint64_t ms);
  // A running stream ('T') is made as fast as the host takes it, its queue
  // kept full at every read, rather than as host time passes: an engine
  // that streams without sleeping then never runs dry.
  void SetFreeRunningStream(bool on);
  // The data channel's far side calls this as the host reads it, with the
  // bytes still queued; the stream's next bytes go to `toHost`.
  void TopUpFreeRunningStream(std::size_t queued, std::vector<std::uint8_t>& toHost);

  void SetBridge(int bridge) { bridge_ = bridge; }
  int Bridge() const { return bridge_; }

 private:
  struct LoopSlot {
    int firstStep = 0;
    int stepsMinusOne = 0;
  };

  void Execute(const SlipFrame& frame, std::vector<std::uint8_t>& toHost);
  void Reply(std::vector<std::uint8_t> bytes, std::vector<std::uint8_t>& toHost);
  // The stream header a capture or stream starts with.
  void AppendHeader(std::vector<std::uint8_t>& out);
  void ReplyWord(std::uint16_t word, std::vector<std::uint8_t>& toHost);
  // Data channel output, limited by the fault setting; bus lock held.
  void ToDataChannel(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> LimitData(std::vector<std::uint8_t> bytes);
  void RenderPackets(int packets, std::vector<std::uint8_t>& out);
  void RenderStream(std::size_t bytes, std::vector<std::uint8_t>& out);
  void RenderLoopSlot(std::vector<std::uint8_t>& out);
  void RenderTrackingSweep(int first, int last, std::vector<std::uint8_t>& out);
  void RenderArmFastSweep(const std::vector<std::uint8_t>& command, std::vector<std::uint8_t>& out);
  void RenderPartialSweep(const std::vector<std::uint8_t>& command, std::vector<std::uint8_t>& out);
  // ARM dialect: the complement byte checked and taken off; false when the
  // frame is to be ignored.
  bool TakeComplement(SlipFrame& frame);
  // The input: the fixed tones and what the tracking path adds at `point`.
  std::vector<Tone> InputAt(std::uint64_t point) const;
  std::vector<std::uint8_t> FlashDump(int pages) const;
  std::vector<std::uint8_t> FlashPage(int page) const;
  void ReplyBroadbandSegment(int first, int stop, std::vector<std::uint8_t>& toHost);

  mutable std::mutex mutex_;
  KqSetup setup_;
  SignalPath signal_;
  BroadbandDetector detector_;
  SlipDecoder decoder_;
  std::vector<SlipFrame> frames_;
  std::vector<std::uint8_t> wire_;
  int badWords_ = 0;
  int badFrames_ = 0;
  bool pagedFlashArmed_ = false;
  std::atomic<int> bridge_{0};
  bool streaming_ = false;
  bool looping_ = false;
  std::array<LoopSlot, 256> loopSlots_{};
  int loopSlotCount_ = 0;
  int tgPointsPerStep_ = 0;  // 'G': 0 while no tracking-generator sweep is set up
  int tgOffset_ = 0;
  int loopPacketsPerStep_ = 1;
  int nextLoopSlot_ = 0;
  int repliesLeft_ = -1;
  int replyBytes_ = -1;
  int shortRepliesLeft_ = -1;
  std::uint32_t streamHeader_ = kStreamHeader;
  int faultsActed_ = 0;
  long dataBytesLeft_ = -1;
  long bytesToLose_ = 0;
  long bytesBeforeLoss_ = 0;
  bool freeRunning_ = false;
  std::uint64_t captureDelayMs_ = 0;
  // A delayed capture's samples and the host time they still wait.
  std::vector<std::uint8_t> heldCapture_;
  std::uint64_t heldForMs_ = 0;
};

struct Unit {
  int bridge = 0;
  std::shared_ptr<SimulatedKq> model;
};

// Attaches the unit to the simulated FTDI bus.
Unit AttachKq(KqSetup setup);

}  // namespace sim::kq
