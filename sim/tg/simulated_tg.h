#pragma once

// The simulated tracking-generator accessory on its FTDI bridge (sim/ftdi):
// a single-channel bridge described "VantrelTG" with an 8-digit serial text,
// a configuration EEPROM whose user area may hold a timebase factor (a
// little-endian double), and the accessory's 4096-byte calibration EEPROM.
//
// It SLIP-decodes everything the host writes into frames (opcode and
// payload) and keeps them for assertions; it answers the only command with
// a reply, 'E' 0xFF 0x01 lo hi, with the 4 calibration bytes at that address.
// It puts out what it was told: a CW frequency ('F', 10 Hz units), or the
// points of a stepped sweep ('S' start, 'T' step, 'G' points), levelled by
// its attenuator ('A', or per point the runs of 'L'): a fixed output at
// attenuator 0 less the code's dB (the wide model's codes count 0.5 dB).
// Written from the accessory's protocol, independently of the host code.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/ftdi/bus.h"

namespace sim::tg {

constexpr std::size_t kCalBytes = 4096;
using CalImage = std::array<std::uint8_t, kCalBytes>;

// What the accessory puts out.
struct Output {
  double frequency = 0.0;  // Hz
  double levelDbm = 0.0;
};

struct Frame {
  std::vector<std::uint8_t> bytes;  // decoded: opcode, payload
  bool badEscape = false;           // 0xDB followed by something other than 0xDC / 0xDD
};

class SimulatedTg : public sim::ftdi::ChannelModel {
 public:
  // `fullOutputDbm`: the output at attenuator code 0.
  explicit SimulatedTg(const CalImage& calibration, double fullOutputDbm = 0.0)
      : calibration_(calibration), fullOutputDbm_(fullOutputDbm) {}

  void Receive(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& toHost) override;

  // Frames decoded so far, without the EEPROM reads unless asked.
  std::vector<Frame> Frames(bool withEepromReads = false) const;
  void ClearFrames();
  int EepromReads() const;
  // The output at point `point` of the sweep last armed (the last point's
  // beyond its end); with no sweep armed, the CW output.
  Output OutputAt(std::uint64_t point) const;

  // Faults: answer only the first `reads` EEPROM reads (then stay silent);
  // -1 answers all.
  void AnswerEepromReads(int reads);
  // Answer each EEPROM read with this many bytes (4 is whole).
  void ShortenEepromAnswers(int bytes);

 private:
  void Complete(std::vector<std::uint8_t>& toHost);
  // Callers hold mutex_.
  void Obey(const std::vector<std::uint8_t>& frame);
  std::uint8_t CodeAt(std::uint64_t point) const;

  mutable std::mutex mutex_;
  CalImage calibration_;
  std::vector<Frame> frames_;  // guarded by mutex_
  Frame partial_;
  bool escaped_ = false;
  int eepromReads_ = 0;
  int answerLimit_ = -1;
  int answerBytes_ = 4;

  // What the host set, guarded by mutex_.
  struct Run {
    std::uint8_t code = 0;
    std::uint16_t length = 0;
  };
  static constexpr int kRuns = 64;
  const double fullOutputDbm_;
  std::uint32_t cwWord_ = 0;  // 10 Hz
  std::uint8_t attenuatorCode_ = 0;
  std::uint32_t sweepStartWord_ = 0;
  std::uint32_t sweepStepWord_ = 0;
  std::uint16_t sweepPoints_ = 0;
  std::array<Run, kRuns> runs_{};
};

struct AccessorySetup {
  std::string serial = "12345678";
  std::string description = "VantrelTG";
  CalImage calibration{};
  double fullOutputDbm = 0.0;  // output at attenuator code 0
  // The FTDI user area's first 8 bytes: a double, raw bytes, or erased (0xFF).
  std::optional<double> userAreaFactor;
  std::optional<std::vector<std::uint8_t>> userAreaBytes;
};

struct Accessory {
  int bridge = 0;
  std::shared_ptr<SimulatedTg> model;
};

// Attaches an accessory to the simulated FTDI bus.
Accessory AttachAccessory(const AccessorySetup& setup);

}  // namespace sim::tg
