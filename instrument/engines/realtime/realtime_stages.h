#pragma once

// The pieces of the host-computed real-time engines (realtime_stream_engine.h:
// the zr software engine at 50 MS/s, the yq engine at 61.44 MS/s) apart from
// their threads, so that tests and a benchmark can drive them directly: the
// I/Q ring between the transfer thread and the FFT thread, and the two
// processing stages:
//
// - RealTimeSpectrum: N samples of the stream into the power of the trace's
//   points: the windowed forward FFT (divided by N, the window normalised to
//   a mean of 1, so a tone centred on a bin reads its squared amplitude), of
//   which only the L bins from the trace's first point are kept, counted in
//   the half-swapped spectrum (point 0 of the spectrum at the tuned centre
//   less half the sample rate).
// - RealTimeFrameBuilder: F spectra per frame into a frame: the minimum and
//   maximum traces (detector 1) or the mean for both (detector 0), in power;
//   every point of every spectrum converted to the display unit (dBm or mV,
//   with the level offset and the per-point correction), mapped to its pixel
//   row and counted in its column's hits; at the end of the frame, the
//   density and persistence images of persistence_accumulator.h over the 40
//   frames of the window, decay 0.92.
//
// Each stage plans everything in its constructor; Compute, Add and Finish
// allocate nothing and take no lock. One thread uses a stage at a time;
// ToDisplayUnits is const and may run on another thread beside it.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "platform/ne10/fftw_transforms.h"
#include "instrument/engines/realtime/persistence_accumulator.h"
#include "instrument/engines/realtime/realtime_setup.h"
#include "instrument/rings/spsc_block_ring.h"

namespace instrument {

// The ring of I/Q samples between the transfer thread (Store) and the FFT
// thread (Window, Consume): 20 blocks of 262,144 samples, and a mirror that
// repeats block 0, so that every window of N samples is contiguous even
// where it runs past the end. The samples stay the unit's 16-bit counts:
// RealTimeSpectrum converts them as it applies the window, in one pass over
// half the bytes that floats would take. A block is stored only when it
// overwrites nothing the reader has yet to consume; otherwise it is refused,
// and the caller reports the loss. The hand-over is SpscBlockRing's: one
// writer, one reader.
class RealTimeIQRing {
 public:
  static constexpr int kBlockSamples = 262144;  // one 1 MiB block of 16-bit I/Q
  static constexpr int kBlocks = 20;
  static constexpr int kSamples = kBlocks * kBlockSamples;

  // Allocates and zeroes the ring; throws std::bad_alloc when it cannot.
  RealTimeIQRing() : ring_(kBlocks, kBlockSamples, kBlockSamples) {}

  // Writer: copies one block. False, nothing stored, when the ring holds no
  // room for it.
  bool Store(const Cplx16s* block);
  // Writer: the next block, to be filled in place and handed over by
  // Written; null when the ring holds no room for it. Room, once there,
  // stays until Written, since only the reader frees space.
  Cplx16s* NextBlock() { return ring_.HasRoom() ? ring_.WriteBlock() : nullptr; }
  void Written() { ring_.Written(); }

  // Reader: samples stored and not yet consumed.
  int Available() const { return ring_.Available(); }
  // Reader: the samples from the read position on (Available() of them).
  const Cplx16s* Window() const { return ring_.Read(); }
  // Reader: moves the read position on by `count`.
  void Consume(int count) { ring_.Consume(count); }

 private:
  SpscBlockRing<Cplx16s> ring_;
};

class RealTimeSpectrum {
 public:
  // converterOffset: counts the unit adds to both parts of every sample
  // (taken off before scaling).
  RealTimeSpectrum(DSP::SpectrumWindowType window, const RealTimeSetup& setup, int points,
                   int converterOffset = 0);
  RealTimeSpectrum(const RealTimeSpectrum&) = delete;
  RealTimeSpectrum& operator=(const RealTimeSpectrum&) = delete;

  // samples: N of the unit's counts; power: the trace's points.
  void Compute(const Cplx16s* samples, float* power);

 private:
  const int n_;
  const int firstBin_;  // FFT bin (natural order) of trace point 0
  const int points_;
  const int converterOffset_;
  // w x 2^-15 / N per sample, applied to both parts: the window carries the
  // conversion's full scale and the zr-family transform's division by N, both
  // exactly, since they are powers of two (no pass over the samples or the
  // spectrum), and the transform runs out of place, which FFTW does faster.
  DSP::Vector<float> window_;
  DSP::Vector<Cplx32f> work_;
  DSP::Vector<Cplx32f> spectrum_;
  platform::fftw::AlignedComplexTransform fft_;  // forward, work_ to spectrum_, undivided
};

// Where a finished frame goes: one output slot's traces and images.
struct RealTimeFrameOut {
  float* minTrace;  // sweep length, power
  float* maxTrace;
  int32_t* density;  // frame width x 256, column-major
  float* persistence;
};

// The previous frame's images, from which the new ones follow.
struct RealTimeFramePrevious {
  const int32_t* density;
  const float* persistence;
};

// What a frame builder is built from, in both libraries' terms.
struct RealTimeFrameParams {
  enum class Units {
    kDbm,        // log scale: the pixel rows span `range` dB below `reference`
    kMillivolts, // linear scale: `range` and `reference` in mV
    kPower,      // no conversion: traces stay in power; no pixel rows are
                 // mapped, so every hit counts in row 0
  };
  Units units = Units::kDbm;
  bool averaging = false;     // detector 0: the mean for both traces
  double range = 100.0;       // the pixel rows' span
  double reference = 0.0;     // the top row's level
  int points = 0;             // trace points, binsPerColumn x frameWidth
  int frameWidth = 0;
  int binsPerColumn = 1;
  int fftsPerFrame = 0;
  float levelOffset = 0.0f;   // dB
  // Null, or one dB value (log) or factor (linear) per trace point.
  const DSP::Vector<float>* correction = nullptr;
};

class RealTimeFrameBuilder {
 public:
  static constexpr int kWindowFrames = 40;

  explicit RealTimeFrameBuilder(const RealTimeFrameParams& params);
  RealTimeFrameBuilder(const RealTimeFrameBuilder&) = delete;
  RealTimeFrameBuilder& operator=(const RealTimeFrameBuilder&) = delete;

  // Adds one spectrum (sweep-length powers). True when it completed the
  // frame: Finish must then be called before the next Add.
  bool Add(const float* power);
  // Writes the completed frame and starts the next one.
  void Finish(const RealTimeFrameOut& out, const RealTimeFramePrevious& previous);

  // Powers into the display units, with the level offset and the
  // correction; out may be power.
  void ToDisplayUnits(const float* power, float* out) const;

  int Points() const { return points_; }
  int Cells() const { return cells_; }
  // 1 / (D x F x 40): the density image as a fraction of the window's hits.
  float DensityScale() const { return densityScale_; }

 private:
  const RealTimeFrameParams::Units units_;
  const bool averaging_;
  const float frameScale_;
  const float frameReference_;
  const int points_;
  const int binsPerColumn_;
  const int cells_;
  const int fftsPerFrame_;
  const float densityScale_;
  // dB (log scale) or an amplitude factor (linear scale).
  float level_;
  bool useCorrection_;
  DSP::Vector<float> correction_;

  // Counts the hits of the spectra whose rows wait in rows_.
  void CountPendingHits();

  int spectra_ = 0;  // of the current frame
  DSP::Vector<float> minimum_;
  DSP::Vector<float> maximumOrSum_;
  DSP::Vector<float> display_;
  // The pixel rows of up to batch_ spectra, counted together (CountHits says
  // why); pending_ of them wait. The frame's last spectrum is always counted.
  const int batch_;
  int pending_ = 0;
  DSP::Vector<int> rows_;
  rtimage::HitFrameWindow window_;
};

}  // namespace instrument
