#pragma once

// A simulated QRA50 or QRA80 generator on the simulated USB bus, written from
// the protocol (vendor requests, the word stream on bulk OUT 0x01, flash
// pages on bulk IN 0x81), independently of the library:
// - identity: the maker's vendor ID, product 8 (QRA50) or 15 (QRA80), an
//   8-character serial string (or any string a test chooses);
// - control requests: firmware version, flash SPI mode, flash page read,
//   write (bits can only be cleared, as in NOR flash) and sector erase, the
//   CDCE6214 register log, LMX2594 frames with lock readback, the status word
//   (temperature, waveform ID being played, flag) and reset;
// - the word stream: sample blocks are captured with the trigger and
//   waveform-ID bits of their header and the number of command words that
//   preceded them, so that a test finds the settings in force for every
//   sample; command words are kept in order, padding dropped;
// - output pacing: with a sample rate set, an OUT transfer takes as long to
//   drain as the unit needs to play its samples; otherwise it completes at
//   once; a gate the test holds stops the stream before a transfer's words
//   are taken, and lets transfers through one at a time or all at once, so a
//   test decides what the unit has taken when it acts;
// - faults on demand through sim::usb::Bus::InjectFault, plus a synthesizer
//   that never locks.
//
// Thread-safe: the bus calls it from the library's transmit and client
// threads while a test reads what it captured.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sim/qra/cal_image_builder.h"
#include "sim/usb/device_model.h"

namespace sim::qra {


struct CapturedSample {
  int16_t i = 0;
  int16_t q = 0;  // bit 0 of the word is cleared by the host: i is even
  bool trigger = false;
  bool waveformID = false;
  // Command words received before this sample (an index into Commands()).
  std::size_t commandsBefore = 0;
};

class SimulatedGenerator : public sim::usb::DeviceModel {
 public:
  static constexpr int kFlashPageBytes = 1024;
  static constexpr int kFlashPages = 5888;
  static constexpr int kFlashReadBytes = 8192;

  SimulatedGenerator(Model model, std::string serial);

  sim::usb::DeviceDescription Description() const;

  // Flash contents (erased: 0xFF), written as a programmer would.
  void ProgramFlash(int firstPage, std::span<const uint8_t> bytes);
  std::vector<uint8_t> FlashPage(int page) const;
  // Page reads the host made, so a test can tell a cached open from a full read.
  int FlashPageReads() const;

  void SetTemperature(float celsius);
  void SetFirmwareVersion(uint16_t version);
  void SetSynthesizerNeverLocks(bool never);
  // Plays `samplesPerSecond` words a second; 0 completes transfers at once.
  void SetPacedSampleRate(double samplesPerSecond);
  // The gate: while held, a bulk OUT transfer waits (inside its submission)
  // before the unit takes its words. LetOneTransferThrough admits one
  // transfer and returns once it has passed (the next one to arrive, when
  // none waits); ReleaseOutput opens the gate for good.
  void HoldOutput();
  void LetOneTransferThrough();
  void ReleaseOutput();
  // True while a transfer waits at the held gate.
  bool TransferHeld() const;
  // Off: samples are counted, not kept (long streams in benchmarks).
  void SetCaptureSamples(bool capture);
  // Keeps the first `samples` samples (again after ClearCaptured) and only
  // counts the rest: a test of a stream that runs as fast as the host sends
  // keeps what it reads without the unit's memory growing with the stream.
  void SetCaptureLimit(std::size_t samples);
  // On: the unit takes every bulk OUT transfer as its DMA engine would,
  // counting the bytes without reading them, so that a benchmark times the
  // host alone; nothing is parsed, captured or paced meanwhile.
  void SetDiscardStream(bool discard);
  // Bytes taken on bulk OUT 0x01 while the stream was discarded.
  uint64_t DiscardedBytes() const;

  std::vector<CapturedSample> Samples() const;
  std::vector<uint32_t> Commands() const;
  uint64_t SampleCount() const;
  void ClearCaptured();
  std::vector<std::pair<uint16_t, uint16_t>> CdceWrites() const;
  std::vector<uint32_t> LmxFrames() const;  // through request 0xB9
  bool SpiMode() const;
  int Resets() const;
  bool StreamError() const;  // a header or word the unit could not parse

  int Control(const sim::usb::ControlSetup& setup, std::span<uint8_t> data) override;
  void BulkOut(uint8_t endpoint, std::span<const uint8_t> bytes) override;
  std::chrono::nanoseconds BulkOutPacing(uint8_t endpoint, int bytes) override;

 private:
  int ReadFlashPage(int page);
  void ParseWord(uint32_t word);

  const Model model_;
  const std::string serial_;
  mutable std::mutex mutex_;
  std::condition_variable gateChanged_;
  bool gateHeld_ = false;
  int gatePasses_ = 0;
  int transfersAtGate_ = 0;
  std::vector<uint8_t> flash_;
  int flashReads_ = 0;
  float celsius_ = 25.0f;
  uint16_t firmware_ = 0x0103;
  bool neverLocks_ = false;
  double pacedRate_ = 0.0;
  std::size_t captureLimit_ = SIZE_MAX;
  bool discardStream_ = false;
  uint64_t discardedBytes_ = 0;
  bool spiMode_ = false;
  int resets_ = 0;
  std::vector<std::pair<uint16_t, uint16_t>> cdce_;
  std::vector<uint32_t> lmx_;
  std::map<int, uint32_t> lmxRegisters_;
  int lmxReadRegister_ = 0;

  // Stream parser.
  int samplesLeft_ = 0;
  bool blockTrigger_ = false;
  bool blockWaveformID_ = false;
  bool playingWaveformID_ = false;
  bool streamError_ = false;
  uint64_t sampleCount_ = 0;
  uint64_t lastTransferSamples_ = 0;
  std::vector<CapturedSample> samples_;
  std::vector<uint32_t> commands_;
};

}  // namespace sim::qra
