#pragma once

// A simulated WZ50A, WZ50C (board revision 1 or 2) or WZ50D on the simulated
// USB bus (sim/usb/bus.h), answering the wz library's transport as the unit's
// FX3 and FPGA would:
//
// - Command packets on endpoint 0x01 (sim/wz/command_packet.h) are recorded
//   in order and acted on: a sweep packet (configure mode 1, or the
//   self-calibration opcode) owes the host (sum of blocks x steps) / 16 data
//   pairs; a tracking-generator sweep packet (configure mode 6) holds each
//   step for the accessory's points in it and owes each point's blocks; a streaming packet starts an endless stream, which a stop request
//   ends; a flash read answers the page's two 32 KiB halves on 0x81 and 0x82;
//   flash writes and erases need their guard words; a preset makes the unit
//   restart and come back on the bus at a new address.
// - Data pairs (sim/wz/data_pair.h) leave one buffer per waiting host
//   transfer on each of 0x81 and 0x82, built when asked for and sent at once,
//   as a unit streaming at its rate keeps the host's transfers filled: none
//   is left to run into its time-out, however slowly the host (or the
//   simulation under a sanitizer) runs, so a stop finds no transfer waiting
//   and the host collects only whole pairs. The samples come from the unit's
//   SampleSource at their stream position, which runs on across acquisitions
//   as the ADC does, or, for a unit given a SignalSource, from its tones and
//   noise seen through the tuning of each sweep step (sim/wz/sweep_tuning.h)
//   or the tuning a stream was given;
//   headers cycle through the diagnostic slots 0..6 a pair at a time;
//   trailers carry consecutive frame counts in time order, the calibration
//   and overflow counters, the FPGA word and the external triggers.
// - The WZ50D takes its core-band-bias table by vendor request 0xC5 (value 0,
//   index 0..200, 2 bytes); other requests stall.
//
// Faults: bus-level ones (no device, time-outs, refused submissions, short
// transfers) are armed with sim::usb::Bus; the unit's own are UnitFaults,
// RaiseOverflow and ChangeCalibrationState.
//
// Threading: the bus calls the unit from any libusb thread, tests call it
// from theirs; one mutex guards the unit and is held while it queues data.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sim/usb/device_model.h"
#include "sim/wz/cal_image_builder.h"
#include "sim/wz/command_packet.h"
#include "sim/wz/data_pair.h"
#include "sim/wz/flash.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/sweep_tuning.h"
#include "sim/wz/usb_identity.h"

namespace sim::wz {

// The ADC's input: fills `out` with the samples from stream position `first`
// on, each a function of its position alone. Their top 14 bits reach the
// host.
using SampleSource = std::function<void(std::uint64_t first, std::span<std::int16_t> out)>;

// A cosine of `amplitude` (fraction of full scale) and `cyclesPerSample`.
SampleSource ToneSource(double amplitude, double cyclesPerSample);

// What the unit's diagnostic slots read.
struct Sensors {
  double temperatureC = 30.0;  // slot 4, in 1/16 degree
  std::uint16_t slot0 = 1200;
  std::uint16_t slot1 = 1000;
  std::uint16_t slot2 = 3300;
  std::uint16_t slot3 = 40;
};

struct UnitFaults {
  // The second half of every flash page read comes back one byte short.
  bool shortFlashRead = false;
  // The next pairs built with buffer 2's frame count one too far.
  int framingErrors = 0;
  // Data pairs wait while set, as a unit that stalls its stream; clearing
  // it sends what the host is waiting for.
  bool holdData = false;
  // Every sweep's data fail while this is a libusb_transfer_status other
  // than LIBUSB_TRANSFER_COMPLETED (0), as those of a unit whose data path
  // broke: the second half of each pair ends at once with it, the first
  // gets nothing. Self-calibration sweeps fail too; restarts keep the fault.
  int sweepTransferStatus = 0;
  // How the unit leaves the bus as each sweep starts, for as long as set.
  enum class Leave {
    kNever,
    kAndReturn,  // it restarts and is back at once at a new address
    kForGood,    // it is unplugged
  };
  Leave leaveOnSweep = Leave::kNever;
};

struct UnitOptions {
  Model model = Model::kWZ50C2;
  std::string serial = "10000001";  // reported as is
  // The image from flash byte 0x80000; empty: the fixture of the model with
  // the serial number (0 unless the serial string is 8 digits).
  std::vector<std::uint8_t> calibrationImage;
  std::uint32_t fpgaWord = 0x20240501;
  Sensors sensors;
  // empty: ToneSource(0.5, 1 / 64), and the self-calibration sweep sees the
  // unit's calibration tone at the 20 MHz IF centre
  SampleSource source;
  // When set, the ADC sees this RF world through the unit's tuning instead
  // of `source`: retuned step by step in a sweep, held by a stream.
  std::optional<SignalSource> signal;
  // The IF filter as the WZ50A's self-calibration sweep (opcode 5) sees it:
  // the level in dB, relative to the source, of self-calibration point
  // 0..575, half h step s being point 288 h + s (one block a step). Each
  // block of that sweep is the source scaled to its point's level. Empty:
  // flat.
  std::function<double(int point)> ifResponse;
  // A stream sends a pair no sooner than this after the previous one, as a
  // unit at a lower rate would: a test that must see every sample sets it so
  // that a host slowed by a sanitizer keeps up. Zero: a pair for every
  // transfer the host has waiting, at once.
  std::chrono::microseconds streamPairInterval{0};
  // With `signal`: what reaches the input while a tracking-generator sweep
  // captures the accessory's point `point` (counted from the sweep's first),
  // in place of the signal's tones; see sim/tg/dut_response.h. Empty: the
  // signal's tones.
  std::function<std::vector<Tone>(std::uint64_t point)> trackingInput;
};

class UsbUnit final : public usb::DeviceModel {
 public:
  // Makes a unit and plugs it into the bus.
  static std::shared_ptr<UsbUnit> Plug(UnitOptions options);

  explicit UsbUnit(UnitOptions options);

  usb::DeviceDescription Description() const;

  void SetFaults(const UnitFaults& faults);
  // An external trigger at stream position `sample`.
  void AddTrigger(std::uint64_t sample);
  // The ADC overflows, or the unit's calibration state changes: the pairs
  // built from now on carry the next count.
  void RaiseOverflow();
  void ChangeCalibrationState();

  // Every command packet received, in order.
  std::vector<CommandPacket> Received() const;
  // Data pairs handed out, counting each pair once both halves have left.
  std::uint64_t PairsSent() const;
  bool IsStreaming() const;
  // The stream position of the first sample of the next pair to be built.
  std::uint64_t NextSample() const;
  // The core-band-bias table as received (erased: 0xFFFF).
  std::array<std::uint16_t, 201> CoreBandBias() const;
  std::vector<std::uint8_t> FlashPage(std::size_t page) const;
  // The samples the host receives from stream position `first` on (the
  // source's top 14 bits).
  std::vector<std::int16_t> ExpectedSamples(std::uint64_t first, std::size_t count) const;
  // The tuning a stream holds (units built with a signal).
  void SetStreamTuning(const Tuning& tuning);
  // The unit's reference oscillator runs `ratio` times its nominal frequency
  // from now on (units built with a signal; SignalSource::SetReferenceRatio).
  void SetReferenceRatio(double ratio);

  int Control(const usb::ControlSetup& setup, std::span<std::uint8_t> data) override;
  void BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) override;
  void BulkInPending(std::uint8_t endpoint, int length) override;

 private:
  enum class Production { kNone, kSweep, kStream };

  // Callers hold mutex_.
  void Execute(const CommandPacket& command);
  void Start(Production production, std::uint64_t pairs);
  // A sweep starts: the unit leaves the bus when its faults say so.
  void StartSweep(std::uint64_t pairs);
  // The sweep's data fail now (UnitFaults::sweepTransferStatus).
  bool FailingSweep() const;
  void Stop();
  void Deliver(int half);
  void SendHalf(int half, std::uint64_t pair);
  DataPair& PairAt(std::uint64_t pair);
  // Builds pair `index` of the acquisition in progress into `pair`.
  void BuildNextPair(std::uint64_t index, DataPair& pair);
  PairFields NextFields(std::uint64_t firstSample);
  // Block `block` of the pair starting at stream position `first`.
  void FillBlock(std::uint64_t pairIndex, int block, std::uint64_t first, std::span<std::int16_t> out);
  // Holds the caller (the host's submitting thread) until the next streamed
  // pair is due; called without mutex_.
  void PaceStream();
  // Block `block` of a tracking-generator sweep, from stream position `first`.
  void FillTrackingBlock(std::uint64_t block, std::uint64_t first, std::span<std::int16_t> out);

  const Model model_;
  const std::string serial_;
  const std::uint32_t fpgaWord_;
  const Sensors sensors_;
  const SampleSource source_;
  const SampleSource calibrationSource_;
  std::optional<SignalSource> signal_;
  const std::function<double(int point)> ifResponse_;
  const std::function<std::vector<Tone>(std::uint64_t point)> trackingInput_;
  const int triggerThreshold_;
  const std::chrono::microseconds streamPairInterval_;

  mutable std::mutex mutex_;
  Flash flash_;
  std::array<std::uint16_t, 201> coreBandBias_;
  UnitFaults faults_;
  std::vector<CommandPacket> received_;
  std::set<std::uint64_t> triggers_;

  // The running counts of the hardware.
  std::uint64_t nextSample_ = 0;
  std::uint64_t pairsBuilt_ = 0;
  std::uint16_t frame_ = 0x7F00;
  std::uint16_t triggerCounter_ = 0x0100;
  std::uint16_t calCounter_ = 3;
  std::uint16_t overflowCounter_ = 5;

  // The acquisition in progress: pairs counted from its start, per half
  // (0: endpoint 0x81, 1: 0x82) the host transfers seen waiting and the
  // buffers sent; built pairs wait in `pairs_` until both halves left.
  Production production_ = Production::kNone;
  int selfCalHalf_ = -1;  // the self-calibration sweep in progress, -1 none
  std::vector<SweepGroup> sweepGroups_;  // the sweep in progress
  // A tracking-generator sweep in progress: points per step (0: none) and
  // points skipped in its first step.
  std::uint16_t trackingPointsPerStep_ = 0;
  std::uint16_t trackingSkipped_ = 0;
  std::uint64_t pairsOwed_ = 0;
  std::array<std::uint64_t, 2> demand_{};
  std::array<std::uint64_t, 2> sent_{};
  std::map<std::uint64_t, DataPair> pairs_;
  std::uint64_t pairsBuiltHere_ = 0;  // pairs of this acquisition built so far
  std::uint64_t pairsSent_ = 0;
  std::chrono::steady_clock::time_point nextPairDue_{};
  // Pairs sent on both halves, kept so that the next ones reuse their
  // storage, and the samples of the pair being built.
  std::vector<DataPair> sparePairs_;
  std::vector<std::int16_t> samples_;
  // The halves of a flash page read not yet taken.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> flashHalves_;
};

}  // namespace sim::wz
