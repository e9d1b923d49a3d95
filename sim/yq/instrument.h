#pragma once

// The measuring side of a simulated YQ70: the run program's command parser and
// the state it keeps. A command packet is 512 little-endian words, opcode in
// bits 31-24 (sim/common/command_words.h reads them). The parser acts on:
//   0x31 fetch: bits 7-0 data packets, bits 10-8 aux blocks (bit 11 marks a
//        fetch without data packets); the unit sends the data packets (8192
//        bytes: 2048 complex 16-bit samples), then the aux blocks
//        (sim/yq/aux_block.h).
//   0x30 start I/Q: bits 1-0 select the hardware decimation 1, 2 or 4 (1, 2,
//        3), or the full-band capture at the full rate (0); 0x32 stops it.
//   0x10 wait: bits 23-0 ticks of the unit's clock.
//   0x20, 0x11, 0x22, 0x23, 0x24, 0x2A, 0x2C, 0x3F front-end words: kept in
//        order for whoever decodes the tuning (SampleBlock::frontEndWords).
//   0x40-0x5F, 0x60-0x7F FIR taps of the I and Q filters (low 16 bits).
//   0x2D reference (operand 0: external), 0x2E timebase DAC, 0x2F GPS
//        timebase update, 0x26 GPIO port and trigger edge, 0x27 a UART byte,
//        0x28 / 0x29 the low / high half of a word of bytes for the GPS
//        receiver (sim/yq/gps_receiver.h).
//   0x00 (the 0x00000001 packet fill and the 0x00000000 filler), 0x01 NOP and
//        0x14 (the word after every fetch) do nothing.
// Every other word is counted as unhandled, so a test can tell that the host
// sent nothing the unit would not act on. FX3 words (opcode 0xFF) are not the
// run program's: the USB unit hands them to the flash commands first.
//
// Data packets carry what the sample source (sim/yq/sample_source.h) gives,
// plus 576 on both parts of every sample (the converter's offset, which the
// host subtracts), saturated to 16 bits.
//
// Time: the unit's 122.88 MHz clock advances by the ticks of every wait and by
// the duration of every data packet (2048 samples of 2 ticks times the
// hardware decimation), and by AdvanceClock. Aux blocks are stamped with the
// clock at the moment they are formed, after the packet's data.
//
// Thread-safety: every member may be called from any thread; one mutex guards
// the state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/command_words.h"
#include "sim/common/firmware_version.h"
#include "sim/common/instrument_conditions.h"
#include "sim/yq/aux_block.h"
#include "sim/yq/gps_receiver.h"
#include "sim/yq/sample_source.h"

namespace sim::yq {

inline constexpr std::size_t kPacketBytes = 8192;
inline constexpr std::int16_t kConverterOffset = 576;

// The unit's converter and filter pipeline: its clock names a packet's first
// sample this many ticks before the input that sample carries, at a hardware
// decimation of 1, 2 or 4. Aux blocks report what happened by then.
inline std::uint64_t PipelineTicks(int hwDecimation) {
  switch (hwDecimation) {
    case 2:
      return 3920;
    case 4:
      return 7880;
    default:
      return 1950;
  }
}

using FirmwareVersion = FirmwareVersionOf<2, 7, 31>;

// What the unit's monitors read.
struct Sensors {
  double celsius = 38.5;
  double supplyVolts = 5.02;
  double supplyAmps = 1.2;
  double fanReading = 2400.0;  // in the aux block's units of 0.078125
};

// Faults and flags of the measuring side, on until changed.
struct InstrumentFaults {
  bool badAuxMagic = false;     // aux blocks carry another magic
  bool stopsAnswering = false;  // packets are taken in, nothing is sent
  bool adcOverflow = false;     // aux status bit 8
  bool dataLost = false;        // aux status bit 9
  bool noDithering = false;     // aux status bit 0
};

// What the command words have set so far.
struct CommandState {
  bool streaming = false;
  int hwDecimation = 1;
  bool externalReference = false;
  std::uint16_t timebaseDac = 0;
  bool gpsTimebaseUpdate = false;
  std::uint32_t gpioWord = 0;  // the last 0x26 word
  std::array<std::int16_t, 32> firI{};
  std::array<std::int16_t, 32> firQ{};
  std::vector<std::uint8_t> uartBytes;
  std::vector<std::uint32_t> frontEndWords;
};

// What the unit has sent since it was made.
struct SendCounts {
  int fetchWords = 0;
  int auxOnlyFetches = 0;
  int dataPackets = 0;
  int auxBlocks = 0;
};

class Instrument final : public InstrumentConditions<GpsReceiver, GpsScene, Sensors, InstrumentFaults> {
 public:
  Instrument(const FirmwareVersion& firmware, const Sensors& sensors);
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Runs one command word. Appends each packet or block it sends to `out` and
  // its duration in ticks to `ticks` (one entry per 8192 bytes).
  void Execute(std::uint32_t word, std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks);

  // The run program starts over: commands, streaming and front-end record
  // are reset. The clock keeps counting; sensors, faults, the GPS receiver,
  // triggers and the sample source stay.
  void Restart();

  void SetSampleSource(std::shared_ptr<SampleSource> source);
  // The fan set point in force, as the fan request gave it (degC x 16).
  void SetFanSetPoint(std::int16_t sixteenths);
  // An external trigger at tick count `ticks`; the aux blocks report it once
  // the data they close reach it (a trigger ahead of the clock waits).
  void AddTrigger(std::uint64_t ticks);
  // Time passes without data (the unit idles between the host's requests).
  void AdvanceClock(std::uint64_t ticks);

  std::uint64_t Clock() const;
  CommandState Commands() const;
  SendCounts Sent() const;
  std::uint64_t UnhandledWords() const;
  std::array<std::uint8_t, kNav5PayloadBytes> GpsNav5Settings() const;

 private:
  // Callers hold mutex_.
  void RunWord(std::uint32_t word, std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks);
  void Fetch(std::uint32_t word, std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks);
  void SendData(std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks);
  void SendAux(std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& ticks);
  void GpsHalfWord(bool high, std::uint16_t half);

  const FirmwareVersion firmware_;
  std::uint64_t runs_ = 0;  // restarts of the run program (SampleBlock::runs)
  std::shared_ptr<SampleSource> source_;
  CommandState commands_;
  SendCounts sent_;
  std::uint64_t clock_ = 0;
  std::uint64_t triggerTicks_ = 0;
  std::optional<std::uint64_t> pendingTrigger_;  // ahead of the data sent so far
  std::int16_t fanSetPoint_ = 45 * 16;
  std::uint64_t unhandledWords_ = 0;
  std::uint16_t gpsLowHalf_ = 0;  // from the last 0x28 word
  std::array<std::int16_t, 2 * kSamplesPerPacket> samples_{};  // what the source gives
};

}  // namespace sim::yq
