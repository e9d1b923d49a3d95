#pragma once

// NarrowSweepCapture: the acquisition of the narrow-span sweeps, on the
// caller's thread with no thread of its own:
// - the fetch list's packets go out through the sweep engines' transfer
//   scheduling (SweepTransferLoop over a CommandQueue: up to 1 MiB per data
//   transfer, up to 10 in flight, at most 4 command packets in flight, a
//   packet sent only with a transfer posted for its data);
// - each transfer is converted, shifted so that the span's centre sits at
//   zero frequency (the tone phase runs on from transfer to transfer), then,
//   for s > 1, low-pass filtered and decimated by s into the capture (the
//   2049-tap filter starts afresh with every acquisition);
// - one aux transfer follows, whose first block the caller hands to its
//   device; the capture is moved down by the filter's delay.
// Working memory does not grow with the sweep time beyond the capture: every
// transfer passes through one 262,144-sample buffer. Acquire allocates
// nothing.
//
// Written once for the zr and yq libraries: Transport is either library's
// device interface (the slot calls, SendCommands, FullDataXfer), CommandList
// its command list; the conversion of the unit's samples (with or without the
// converter's offset) is passed in.
//
// Failed transfers: a transfer that came back short or timed out is
// accounted by its requested length, so the acquisition always ends (within
// the transfers' time-outs), but its place in the capture keeps what it held;
// the transport's sticky status reports the loss.

#include <cstdint>
#include <new>
#include <vector>

#include "dsp/copy.h"
#include "dsp/filter_fir.h"
#include "dsp/fir_design.h"
#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"

struct NarrowCaptureConfig {
  // Turns `count` of the unit's samples into complex floats of full scale 1.
  using Converter = void (*)(const Cplx16s* src, Cplx32f* dst, int count);

  Converter convert = nullptr;
  int softwareDecimation = 1;  // s: 1, or a power of two whose multiples fill a transfer
  // Cycles per sample of the unit's stream that move the span's centre to 0.
  double shift = 0.0;
};

template <typename Transport, typename CommandList>
class NarrowSweepCapture {
 public:
  static constexpr int kRawSamples = 262144;  // one transfer of 128 units
  static constexpr int kFilterTaps = 2049;
  static constexpr int kSamplesPerUnit = 2048;

  // Copies the lists and allocates the buffers; the capture holds every
  // data unit of `fetch`, decimated. Throws std::bad_alloc when a buffer
  // cannot be had. `transport` must outlive the capture.
  NarrowSweepCapture(Transport& transport, const CommandList& fetch, const CommandList& aux,
                     const NarrowCaptureConfig& config)
      : transport_(transport), fetch_(fetch), aux_(aux), config_(config) {
    const int s = config.softwareDecimation;
    ALWAYS_ASSERT(kSource, config.convert != nullptr && s >= 1 && kRawSamples % s == 0);
    raw_.resize(kRawSamples);
    capture_.resize(static_cast<int64_t>(fetch.GetTotalXferCount()) * kSamplesPerUnit / s);
    if (raw_.capacity == 0 || capture_.capacity == 0) throw std::bad_alloc();
    if (s > 1) {
      std::vector<Cplx32f> taps(kFilterTaps);
      DSP::GetLowpassFIRTaps_32fc(taps.data(), kFilterTaps, static_cast<float>(kFilterCutoff / s),
                                  DSP::WinBlackman, true);
      filter_.SetTaps(taps.data(), kFilterTaps);
    }
    tuner_.Init(config.shift, kRawSamples, true);
  }

  NarrowSweepCapture(const NarrowSweepCapture&) = delete;
  NarrowSweepCapture& operator=(const NarrowSweepCapture&) = delete;

  // One acquisition: the fetch list's data into the capture, then the aux
  // transfer. Returns its first block (8192 bytes, valid until the next use
  // of the transport's slot 0) when that transfer was good, else null.
  // Blocks; every wait is a transfer bounded by its time-out.
  const uint8_t* Acquire() {
    written_ = 0;
    filter_.Flush();
    queue_.AddToQueue(fetch_);
    Sink sink(*this, fetch_.GetTotalXferCount());
    SweepTransferLoop<Transport, Sink> loop(transport_, queue_, kTransferLimits, sink);
    sink.loop = &loop;
    loop.Run();

    transport_.SendCommands(aux_);
    const auto aux = transport_.FullDataXfer(0, kAuxBytes, kAuxTimeoutMs);

    if (config_.softwareDecimation >= 2) {
      // The filter's delay of 1024 input samples, taken off the front; the
      // last samples keep their values.
      const int64_t delay = kFilterDelay / config_.softwareDecimation;
      DSP::Move_32fc(capture_.mem + delay, capture_.mem, static_cast<int>(capture_.capacity - delay));
    }
    return aux.Good() ? aux.data : nullptr;
  }

  const Cplx32f* Samples() const { return capture_.mem; }
  int64_t Length() const { return capture_.capacity; }

 private:
  static constexpr const char* kSource = "narrow_sweep_capture";
  static constexpr int kSampleBytes = 4;  // one 16-bit complex sample
  static constexpr int kAuxBytes = 4 * 8192;  // one 32 KiB transfer, the first block read
  static constexpr int kAuxTimeoutMs = 2000;
  // Low-pass cutoff of the host decimation, as a fraction of the unit's rate
  // per decimation step: 0.45 / s keeps 90 % of the decimated band.
  static constexpr double kFilterCutoff = 0.45;
  // The filter delays its output by half its length, in input samples.
  static constexpr int kFilterDelay = kFilterTaps / 2;
  // One acquisition replays a short list on the caller's thread: a few
  // packets ahead keep the unit streaming, and a data transfer of up to
  // 1 MiB takes what they ask for.
  static constexpr SweepTransferLimits kTransferLimits{.maxUnitsPerTransfer = 128, .maxCommandsInFlight = 4};

  // Receives the finished transfers of one acquisition and stops the loop
  // after the last one: every transfer is accounted by the length it asked
  // for, also when it failed, so the loop always ends.
  class Sink {
   public:
    Sink(NarrowSweepCapture& capture, int64_t units) : capture_(capture), unitsLeft_(units) {}

    void OnTransfer(const uint8_t* data, int requested, int transferred) {
      capture_.Take(data, requested, data != nullptr && transferred == requested);
      unitsLeft_ -= requested / 8192;
      // RequestStop only raises a flag: the loop leaves after this transfer,
      // its commands finished and nothing else in flight.
      if (unitsLeft_ <= 0) loop->RequestStop();
    }

    SweepTransferLoop<Transport, Sink>* loop = nullptr;

   private:
    NarrowSweepCapture& capture_;
    int64_t unitsLeft_;
  };

  // One finished transfer of `requested` bytes into the capture.
  void Take(const uint8_t* data, int requested, bool good) {
    const int samples = requested / kSampleBytes;
    const int s = config_.softwareDecimation;
    const int64_t out = samples / s;
    ALWAYS_ASSERT(kSource, samples <= kRawSamples && written_ + out <= capture_.capacity);
    // A failed transfer leaves its place in the capture as it was: the sweep
    // reports the transport's status, not these samples.
    if (good) {
      config_.convert(reinterpret_cast<const Cplx16s*>(data), raw_.mem, samples);
      tuner_.Tune(raw_.mem, raw_.mem, samples);
      if (s < 2) {
        DSP::Copy_32fc(raw_.mem, capture_.mem + written_, samples);
      } else {
        int count = 0;
        int phase = 0;  // every transfer holds a whole number of decimation steps
        filter_.FilterSampleDown(raw_.mem, samples, capture_.mem + written_, &count, s, &phase);
      }
    }
    written_ += out;
  }

  Transport& transport_;
  const CommandList fetch_;
  const CommandList aux_;
  const NarrowCaptureConfig config_;
  CommandQueue queue_;
  DSP::Vector<Cplx32f> raw_;
  DSP::Vector<Cplx32f> capture_;
  int64_t written_ = 0;  // capture samples of the acquisition under way
  DSP::FIR_32fc filter_;
  DSP::IQFreqTuner_32fc tuner_;
};
