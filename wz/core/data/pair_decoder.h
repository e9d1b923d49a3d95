#pragma once

// Decoding of the data pairs a WZ50 streams (data_block.h): the samples, the
// diagnostics of the block headers, the frame, overflow and calibration
// counters and the FPGA word of the trailers, the external triggers and the
// time stamps of streamed data. The device owns one decoder and runs it on
// each pair the interface thread hands over.
//
// Threading: Decode, ParseExtTriggers and UpdateTimestamp run on the
// interface thread, which alone touches the counters, the trigger list and
// the stream time; the caller's thread resets those only while no pair is
// being stored (before streaming starts, or after the stop request has left
// the command slot). The diagnostics, the FPGA word and the three flags are
// atomics that the caller's thread may read at any time.

#include <array>
#include <atomic>
#include <cstdint>

#include "wz/core/wz_api.h"

namespace wz {

// The latest values of the header's diagnostic slots.
struct Diagnostics {
  float temperature = 0.0f;  // degrees C, slot 4
  float a = 0.0f;            // slot 0, x 0.001
  float b = 0.0f;            // slot 1, x 0.003
  float c = 0.0f;            // slot 2, x 0.001
  float d = 0.0f;            // slot 3, raw (x 2.5 on a WZ50D)
};

class PairDecoder {
 public:
  // One trigger per block, and one carried over from the previous pair.
  static constexpr int kMaxTriggers = 17;

  // A WZ50D scales diagnostic slot 3 and reports early triggers below
  // position 10 rather than 6.
  explicit PairDecoder(bool wz50d);
  PairDecoder(const PairDecoder&) = delete;
  PairDecoder& operator=(const PairDecoder&) = delete;

  // Unpacks the pair into `samples` (299008 values, time order) and decodes
  // its header and trailer; the trigger list is emptied.
  void Decode(const int16_t* buffer1, const int16_t* buffer2, int16_t* samples);

  // Diagnostics from block 0 of both buffers, when their slot and value agree
  // (a pair whose copies differ is ignored).
  void ParseHeader(const int16_t* buffer1, const int16_t* buffer2);
  // FPGA word, framing, and the overflow and calibration counters: a counter
  // that changed since the previous pair raises its flag; the first pair
  // after ResetCounters only records them.
  void ParseTrailer(const int16_t* buffer1, const int16_t* buffer2);
  // Trigger positions of this pair (samples from its start, plus the trigger
  // delay) when the unit's ports are set to report external triggers. A
  // trigger the unit reports just before a block boundary belongs to the
  // next block; one that lands beyond the pair is listed with the next pair.
  // The first pair after ResetStream only records the trigger count.
  void ParseExtTriggers(const int16_t* buffer1, const int16_t* buffer2, bool expectingTriggers);
  // The time of this pair's first sample: the system clock for the first pair
  // after ResetStream, then 3.7376 ms a pair further.
  void UpdateTimestamp();

  // What the data of the last acquisition say, after the transfer status and
  // the engine's own: a nonzero transfer status first (a framing error since
  // the last status taken goes with it); then -13 for a framing error in any
  // pair since the last status taken; then 8 when the ADC
  // overflowed and the calibration state changed, 2 for the overflow alone,
  // 8 for the calibration alone (each reported once: the flags clear); else
  // the engine's status.
  wzStatus TakeStatus(int transferStatus, wzStatus engineStatus);
  // Forgets an ADC overflow: a tracking-generator sweep drives the input
  // hard on purpose in its secondary pass.
  void ClearAdcOverflow() { adcOverflow_.store(false); }

  // At open: no counters seen, no flags, framing good, no diagnostics.
  void ResetCounters();
  // At initiate and abort: the next pair starts a new stream (trigger counter,
  // carried trigger and stream time start over), and a framing error of the
  // acquisition before is forgotten.
  void ResetStream();
  // Samples added to every trigger position (the unit's trigger latency).
  void SetTriggerDelay(int32_t samples) { triggerDelay_.store(samples); }

  Diagnostics GetDiagnostics() const;
  uint32_t FpgaWord() const { return fpgaWord_.load(); }
  // No framing error since the last status taken.
  bool FramingGood() const { return framingGood_.load(); }
  bool AdcOverflow() const { return adcOverflow_.load(); }
  bool Uncalibrated() const { return uncalibrated_.load(); }

  // Interface thread: the triggers of the last parsed pair; the entry after
  // the last is 0 when there is room.
  const int32_t* Triggers() const { return triggers_.data(); }
  int TriggerCount() const { return triggerCount_; }
  // Interface thread: the time stamp of the last pair.
  uint32_t StreamSeconds() const { return streamSeconds_; }
  uint32_t StreamNanoseconds() const;

 private:
  void AppendTrigger(int32_t position);

  const bool wz50d_;
  const int32_t triggerThreshold_;

  std::atomic<float> temperature_{0.0f};
  std::atomic<float> diagA_{0.0f};
  std::atomic<float> diagB_{0.0f};
  std::atomic<float> diagC_{0.0f};
  std::atomic<float> diagD_{0.0f};
  std::atomic<uint32_t> fpgaWord_{0};
  std::atomic<bool> framingGood_{true};
  std::atomic<bool> adcOverflow_{false};
  std::atomic<bool> uncalibrated_{false};
  std::atomic<int32_t> triggerDelay_{0};

  int32_t lastOverflowCounter_ = -1;
  int32_t lastCalCounter_ = -1;
  int32_t lastTriggerCounter_ = -1;
  // Position in the next pair of a trigger that landed beyond this one; -1
  // for none.
  int32_t carriedTrigger_ = -1;
  std::array<int32_t, kMaxTriggers> triggers_{};
  int triggerCount_ = 0;
  uint32_t streamSeconds_ = 0;
  double streamFraction_ = 0.0;
};

}  // namespace wz
