#pragma once

// NarrowSweepCapture: the acquisition of the narrow-span sweeps, on the
// caller's thread with no thread of its own:
// - the fetch list's packets go out through the sweep engines' transfer
//   scheduling (SweepTransferLoop over a CommandQueue: up to 1 MiB per data
//   transfer, up to 10 in flight, at most 4 command packets in flight, a
//   packet sent only with a transfer posted for its data);
// - each transfer is converted, shifted so that the span's centre sits at
//   zero frequency (the tone phase runs on from transfer to transfer), then,
//   for s > 1, low-pass filtered and decimated by s (the 2049-tap filter
//   starts afresh with every acquisition, and the samples its delay spans are
//   dropped from the front);
// - the decimated capture goes to the step processor as it arrives, pass by
//   pass (a pass taking its samples from a given place in the capture);
// - one aux transfer follows, whose first block the caller hands to its
//   device.
// Memory does not follow the sweep time: no capture is held, every transfer
// passes through one 262,144-sample buffer (and its decimated output), and
// the processor keeps at most two windows between transfers. Acquire
// allocates nothing.
//
// Written once for the zr and yq libraries: Transport is either library's
// device interface (the slot calls, SendCommands, FullDataXfer), CommandList
// its command list; the conversion of the unit's samples (with or without the
// converter's offset) is passed in.
//
// Interrupt (any thread, an abort) ends an acquisition under way after the
// transfer it is taking in, the transfers in flight finished and dropped;
// the capture then acquires nothing more. The unit may still hold data the
// packets already sent asked for: Interrupt says whether an acquisition was
// under way, and the caller then brings the stream back in step.
//
// Failed transfers: a transfer that came back short or timed out is
// accounted by its requested length and its place in the capture taken in as
// silence, so the acquisition always ends (within the transfers' time-outs)
// with every pass complete; the transport's sticky status reports the loss,
// and the caller returns it instead of the spectra.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "dsp/copy.h"
#include "dsp/filter_fir.h"
#include "dsp/fir_design.h"
#include "dsp/tuner.h"
#include "dsp/types.h"
#include "dsp/vector.h"
#include "platform/assert/always_assert.h"
#include "instrument/engines/sweep/command_queue.h"
#include "instrument/engines/sweep/sweep_step_processor.h"
#include "instrument/engines/sweep/sweep_transfer_loop.h"
#include "instrument/transport/command_packets.h"

namespace instrument {

struct NarrowCaptureConfig {
  // Turns `count` of the unit's samples into complex floats of full scale 1.
  using Converter = void (*)(const Cplx16s* src, Cplx32f* dst, int count);

  Converter convert = nullptr;
  int softwareDecimation = 1;  // s: 1, or a power of two whose multiples fill a transfer
  // Cycles per sample of the unit's stream that move the span's centre to 0.
  double shift = 0.0;
};

// Where one pass's spectra go (fftSize values each).
struct NarrowPassOutputs {
  float* min = nullptr;
  float* max = nullptr;
};

template <typename Transport, typename CommandList>
class NarrowSweepCapture {
 public:
  static constexpr int kSamplesPerUnit = kDataBlockBytes / static_cast<int>(sizeof(Cplx16s));
  static constexpr int kRawSamples = 128 * kSamplesPerUnit;  // one transfer of 128 units
  static constexpr int kFilterTaps = 2049;

  // Copies the lists and allocates the buffers. Throws std::bad_alloc when a
  // buffer cannot be had. `transport` must outlive the capture.
  NarrowSweepCapture(Transport& transport, const CommandList& fetch, const CommandList& aux,
                     const NarrowCaptureConfig& config)
      : transport_(transport),
        fetch_(fetch),
        aux_(aux),
        config_(config),
        length_(static_cast<int64_t>(fetch.GetTotalXferCount()) * kSamplesPerUnit / config.softwareDecimation),
        delay_(config.softwareDecimation >= 2 ? kFilterDelay / config.softwareDecimation : 0) {
    const int s = config.softwareDecimation;
    ALWAYS_ASSERT(kSource, config.convert != nullptr && s >= 1 && kRawSamples % s == 0 && length_ > delay_);
    raw_.resize(kRawSamples);
    if (raw_.capacity == 0) throw std::bad_alloc();
    if (s > 1) {
      decimated_.resize(kRawSamples / s);
      if (decimated_.capacity == 0) throw std::bad_alloc();
      std::vector<Cplx32f> taps(kFilterTaps);
      DSP::GetLowpassFIRTaps_32fc(taps.data(), kFilterTaps, static_cast<float>(kFilterCutoff / s),
                                  DSP::WinBlackman, true);
      filter_.SetTaps(taps.data(), kFilterTaps);
    }
    tuner_.Init(config.shift, kRawSamples, true);
  }

  NarrowSweepCapture(const NarrowSweepCapture&) = delete;
  NarrowSweepCapture& operator=(const NarrowSweepCapture&) = delete;

  // One acquisition: the fetch list's data, decimated, go to `processor` (a
  // piecewise one) as they arrive: pass k of `passes` takes the processor's
  // SamplesPerPass samples from k x passSamples on in the capture (counted
  // after the filter's delay), and its spectra go to passes[k]. Then the aux
  // transfer. Returns its first block (one data block, valid until the next use
  // of the transport's slot 0) when that transfer was good, else null.
  // Blocks; every wait is a transfer bounded by its time-out. Once
  // interrupted, returns null with the passes incomplete.
  const uint8_t* Acquire(SweepStepProcessor<Cplx32f>& processor, std::span<const NarrowPassOutputs> passes,
                         int64_t passSamples) {
    // Marked before the interruption is looked at, so that an Interrupt
    // that this acquisition does not see finds it marked (both orders are
    // sequentially consistent).
    acquiring_.store(true);
    const AcquiringMark mark{acquiring_};
    if (Interrupted()) return nullptr;
    const auto count = static_cast<int64_t>(passes.size());
    // The passes follow one another, and the capture holds all of them.
    ALWAYS_ASSERT(kSource, count >= 1 && (count == 1 || passSamples >= processor.SamplesPerPass()) &&
                               (count - 1) * passSamples + processor.SamplesPerPass() <= length_ - delay_);
    feed_ = Feed{&processor, passes, passSamples};
    produced_ = 0;
    filter_.Flush();
    queue_.AddToQueue(fetch_);
    Sink sink(*this, fetch_.GetTotalXferCount());
    SweepTransferLoop<Transport, Sink> loop(transport_, queue_, kTransferLimits, sink);
    sink.loop = &loop;
    loop.Run();
    if (Interrupted()) return nullptr;
    ALWAYS_ASSERT(kSource, feed_.pass == count);

    transport_.SendCommands(aux_);
    const auto aux = transport_.FullDataXfer(0, kAuxBytes, kAuxTimeoutMs);
    return aux.Good() ? aux.data : nullptr;
  }

  // Any thread: ends the acquisition under way and refuses later ones. True
  // when one was under way: it may have left data in the unit.
  bool Interrupt() {
    interrupted_.store(true);
    return acquiring_.load();
  }
  bool Interrupted() const { return interrupted_.load(); }

  // Decimated samples one acquisition captures, the filter's delay included.
  int64_t Length() const { return length_; }

 private:
  static constexpr const char* kSource = "narrow_sweep_capture";
  static constexpr int kSampleBytes = static_cast<int>(sizeof(Cplx16s));
  static constexpr int kAuxBytes = 4 * kDataBlockBytes;  // one 32 KiB transfer, the first block read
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
      unitsLeft_ -= requested / kDataBlockBytes;
      // RequestStop only raises a flag: the loop leaves after this transfer,
      // the transfers still in flight finished and dropped.
      if (unitsLeft_ <= 0 || capture_.Interrupted()) loop->RequestStop();
    }

    SweepTransferLoop<Transport, Sink>* loop = nullptr;

   private:
    NarrowSweepCapture& capture_;
    int64_t unitsLeft_;
  };

  // Clears the acquiring mark when an acquisition returns.
  struct AcquiringMark {
    std::atomic<bool>& acquiring;
    ~AcquiringMark() { acquiring.store(false); }
  };

  // The passes of the acquisition under way.
  struct Feed {
    SweepStepProcessor<Cplx32f>* processor = nullptr;
    std::span<const NarrowPassOutputs> passes;
    int64_t passSamples = 0;
    int64_t pass = 0;      // the pass being fed or next
    int64_t position = 0;  // capture index of the next sample
  };

  // One finished transfer of `requested` bytes, decimated, to the passes.
  void Take(const uint8_t* data, int requested, bool good) {
    const int samples = requested / kSampleBytes;
    const int s = config_.softwareDecimation;
    const int out = samples / s;
    ALWAYS_ASSERT(kSource, samples <= kRawSamples);
    Cplx32f* decimated = s < 2 ? raw_.mem : decimated_.mem;
    if (good) {
      config_.convert(reinterpret_cast<const Cplx16s*>(data), raw_.mem, samples);
      tuner_.Tune(raw_.mem, raw_.mem, samples);
      if (s >= 2) {
        int count = 0;
        int phase = 0;  // every transfer holds a whole number of decimation steps
        filter_.FilterSampleDown(raw_.mem, samples, decimated, &count, s, &phase);
      }
    } else {
      // The sweep reports the transport's status, not these samples: silence
      // keeps every pass whole.
      DSP::Zero_32fc(decimated, out);
    }
    // The filter's delay, taken off the acquisition's front.
    const int64_t dropped = std::clamp<int64_t>(delay_ - produced_, 0, out);
    produced_ += out;
    Deliver(decimated + dropped, out - dropped);
  }

  // `count` capture samples from feed_.position on to the passes that read
  // them; the samples between and after the passes are not read.
  void Deliver(const Cplx32f* samples, int64_t count) {
    Feed& f = feed_;
    const auto passes = static_cast<int64_t>(f.passes.size());
    const int64_t end = f.position + count;
    while (f.pass < passes) {
      const int64_t first = f.pass * f.passSamples;
      const int64_t last = first + f.processor->SamplesPerPass();
      const int64_t from = std::max(f.position, first);
      const int64_t to = std::min(end, last);
      if (from >= to) break;
      if (from == first) {
        const NarrowPassOutputs& out = f.passes[static_cast<size_t>(f.pass)];
        f.processor->BeginPass(out.min, out.max);
      }
      f.processor->Feed(samples + (from - f.position), to - from);
      if (to < last) break;
      f.processor->EndPass();
      ++f.pass;
    }
    f.position = end;
  }

  Transport& transport_;
  const CommandList fetch_;
  const CommandList aux_;
  const NarrowCaptureConfig config_;
  const int64_t length_;
  const int64_t delay_;  // capture samples the filter's delay spans
  CommandQueue queue_;
  DSP::Vector<Cplx32f> raw_;
  DSP::Vector<Cplx32f> decimated_;  // one transfer after host decimation (s > 1)
  Feed feed_;
  int64_t produced_ = 0;  // decimated samples of the acquisition under way, the delay's included
  DSP::FIR_32fc filter_;
  DSP::IQFreqTuner_32fc tuner_;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> acquiring_{false};
};

}  // namespace instrument
