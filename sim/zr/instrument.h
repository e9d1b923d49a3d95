#pragma once

// The measuring side of a simulated zr unit: the run program's command parser
// and the state it keeps, independent of the transport that carries packets in
// and data out (a USB unit commits the data in 32 KiB buffers, a networked one
// would send datagrams).
//
// A command packet is a run of little-endian words (sim/common/command_words.h).
// The parser answers the fetch words with 8192-byte blocks, in the order of
// the words:
//   0x22 full-band I/Q segment (sim/zr/fullband_segment.h), 0x23 streaming
//   I/Q unit, 0x25 fast-sweep result block (sim/zr/signal_synth.h), 0x26 DDR
//   block, 0x28 n custom-data units: data blocks;
//   0x24: an aux block (sim/zr/aux_block.h).
// Register writes (0x04) land in a register file; the front-end writes (first
// register 0x100 .. 0x19F) are also kept in order for the LO decoder; 0x13
// starts or stops streaming; 0x00 waits (a NOP waits one clock); 0x16 and 0x17
// address and fill the DDR memory; 0x12, 0x15 and 0x18 start the captures
// whose fetches carry the data; outside the memory check's patterns, 0x17
// requests a segmented capture and 0x26 reads back what the captures wrote
// (sim/zr/segmented_ddr.h); 0x28 blocks come from the custom module
// (sim/zr/custom_module.h); a modulated carrier (sim/zr/modulated_carrier.h)
// adds to the I/Q stream. Words the unit cannot answer here (unknown
// opcodes, the network and loop words, FX3 commands of the boot program) are
// counted as unhandled, so a test can tell that the host sent nothing the unit
// would not act on. The real-time words (0x10, 0x11, 0x20, 0x21) go to the
// real-time processor (sim/zr/realtime_processor.h); 0x20 and 0x21 each send a
// data block.
//
// Time: the unit's 250 MHz clock advances by the clocks of every wait and by
// the duration of every data block at the current sample rate (2048 samples
// of 5 ticks, or 250 / 61.44 ticks for the LTE rates, times the decimation).
//
// Thread-safety: every member may be called from any thread; one mutex guards
// the state.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/command_words.h"
#include "sim/common/firmware_version.h"
#include "sim/common/instrument_conditions.h"
#include "sim/zr/aux_block.h"
#include "sim/zr/custom_module.h"
#include "sim/zr/gps_receiver.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/lo_decoder.h"
#include "sim/zr/modulated_carrier.h"
#include "sim/zr/realtime_processor.h"
#include "sim/zr/segmented_ddr.h"
#include "sim/zr/signal_scene.h"
#include "sim/zr/signal_synth.h"

namespace sim::zr {

// The revision is sent as the aux status word: never 0, which would mark the
// block empty.
using FirmwareVersion = FirmwareVersionOf<5, 6, 20>;

// What the unit's monitors read.
struct Sensors {
  double rfBoardCelsius = 35.0;
  double fpgaCelsius = 50.0;
  double supplyVolts = 12.0;
  double supplyAmps = 1.5;
};

// Faults of the measuring side, on until switched off.
struct InstrumentFaults {
  bool badAuxMagic = false;     // aux blocks carry another magic
  bool jesdNeverLocks = false;  // aux status bit 3 (JESD link not ready) stays set
  bool stopsAnswering = false;  // commands are taken in, no data leave
  // Segmented captures requested never finish (aux blocks still answer).
  bool segmentsNeverFinish = false;
  // Raised in every aux block's status flags word: bit 0 ADC overflow, bit 1
  // data loss on the fast-sweep path, bit 2 data loss on the others.
  std::uint32_t statusFlags = 0;
};

struct InstrumentOptions {
  bool zr90 = false;
  FirmwareVersion firmware;
  Sensors sensors;
  // A ZR80C or ZR90C: its converter streams at 200 MS/s (122.88 for the LTE
  // rates) before decimation, and its NCO is the 56-bit one, which a 16-bit
  // streaming word sets from its top bits.
  bool networked = false;
};

// What one packet made the unit send.
struct PacketSummary {
  int dataBlocks = 0;
  int auxBlocks = 0;
  int unhandledWords = 0;
};

struct StreamingState {
  int decimation = 0;  // 1 .. 8 while streaming; 0 when stopped
  bool lteRates = false;
  bool hiResTuning = false;  // tuned by the 64-bit word of registers 0x022, 0x023
  std::uint16_t ncoWord = 0;
  std::uint64_t tuningWord = 0;
};

class Instrument final : public InstrumentConditions<GpsReceiver, GpsScene, Sensors, InstrumentFaults> {
 public:
  static constexpr std::size_t kBlockBytes = 8192;

  explicit Instrument(const InstrumentOptions& options);
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Runs the words of one packet and appends the blocks they ask for to `out`.
  PacketSummary Execute(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out);

  // The unit restarts its run program: registers, streaming, DDR and the
  // front-end record start over. The clock keeps counting; the scene, GPS,
  // triggers, sensors and faults stay.
  void Restart();

  void SetScene(SignalScene scene);

  // An external trigger at clock count `clockCount`, written to the next entry
  // of the aux trigger ring.
  void AddTrigger(std::uint32_t clockCount);
  // I/Q stream content (sim/zr/iq_stream_synth.h): the scene's tones stay
  // silent before clock count `clock`, a burst that starts at a trigger;
  // nothing: always on.
  void GateStreamTonesFrom(std::optional<std::uint64_t> clock);
  // A burst of the stream's tones and the external trigger that marks it,
  // `ticksAhead` after the clock's present count, set at once: a unit that
  // streams as fast as it is asked cannot pass that tick in between. Returns
  // the burst's clock count.
  std::uint64_t StartTriggeredBurstAhead(std::uint64_t ticksAhead);
  // A carrier modulated by an audio tone, added to the I/Q stream; nothing:
  // none.
  void SetModulatedCarrier(std::optional<ModulatedCarrier> carrier);

  std::uint32_t Register(std::uint16_t address) const;
  StreamingState Streaming() const;
  std::uint64_t Clock() const;
  // Unhandled words since construction.
  std::uint64_t UnhandledWords() const;
  // The LO the front-end words received so far tune to.
  sim::zr::DecodedLO TunedLO() const;
  // Frames the real-time processor computed.
  std::uint64_t RealTimeFrames() const;

 private:
  // Each consumes the words that follow its command word; `out` as Execute.
  void RunWord(std::uint32_t word, WordReader& words, std::vector<std::uint8_t>& out,
               PacketSummary& summary);
  bool WriteRegisters(std::uint32_t header, WordReader& words);
  void StartStreaming(std::uint32_t word);
  void CaptureDdr(std::uint32_t word);
  void SendData(std::uint32_t word, std::vector<std::uint8_t>& out);
  void SendAux(std::vector<std::uint8_t>& out);
  void AddTriggerLocked(std::uint32_t clockCount);
  std::uint8_t* NewBlock(std::vector<std::uint8_t>& out);
  void RecordFrontEndWrite(std::span<const std::uint32_t> words);
  // TunedLO for callers that hold mutex_.
  const sim::zr::DecodedLO& DecodeLO() const;

  enum class DdrPattern { kSamples, kCounting, kComplement };

  const bool zr90_;
  const bool networked_;
  const FirmwareVersion firmware_;
  SignalScene scene_;
  IQStreamSynth iqStream_;

  std::vector<std::uint32_t> registers_ = std::vector<std::uint32_t>(0x10000);
  StreamingState streaming_;
  std::uint64_t clock_ = 0;
  std::uint32_t sampleCounter_ = 0;  // clock count at the end of the last data block
  std::uint64_t unhandledWords_ = 0;

  std::vector<std::uint32_t> triggerRing_ = std::vector<std::uint32_t>(kTriggerRingEntries);
  std::uint32_t triggerWriteIndex_ = 0;

  DdrPattern ddrPattern_ = DdrPattern::kSamples;
  std::uint32_t ddrBlock_ = 0;
  SegmentedDdr segmented_;
  CustomModule custom_;
  ModulatedSource modulated_;
  std::uint32_t fullBandCaptures_ = 0;  // full-band initiates since the run program started

  RealTimeProcessor realTime_;
  FastSweepSynth fastSweep_;

  std::vector<std::uint32_t> frontEndWords_;
  mutable bool loDecoded_ = false;
  mutable sim::zr::DecodedLO lo_;
};

}  // namespace sim::zr
