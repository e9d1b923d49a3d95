#include "wz/engines/iq/fast_fir_32f.h"

#include <algorithm>
#include <cmath>

#include "dsp/arithmetic.h"
#include "dsp/fir_design.h"
#include "platform/assert/always_assert.h"

namespace wz {
namespace {

constexpr double kIfCentre = 0.25;                // fs/4
constexpr double kFirstStageHalfWidth = 0.0234375;  // 96 bins: the 3.75 MHz band ahead of the second stage
constexpr int kSecondStageFrom = 4;                 // d from which the second stage runs
constexpr int kFirstStageMaxExponent = 3;
constexpr int kBinsOrder = 11;
static_assert(FastFIR_32f::kBins == 1 << kBinsOrder);
constexpr int kIntermediatePerCall = FastFIR_32f::kInputPerCall / 16;  // 24,576 at 5 MS/s

// Whole bins of the 4096-point transform, rounded toward zero to a multiple
// of 4, that bring the centre toward fs/4.
int RotationFor(double centre, bool rotate) {
  if (!rotate) return 0;
  const int r = static_cast<int>((kIfCentre - centre) * 4096);
  return r - r % 4;
}

double RotatedCentre(double centre, bool rotate) { return centre + RotationFor(centre, rotate) / 4096.0; }

double TuneToZero(int d, double centre) {
  return (kIfCentre - centre) * (d >= kSecondStageFrom ? 16 : (1 << (d + 1)));
}

int TunerLength(int d) { return d >= kSecondStageFrom ? kIntermediatePerCall : (196608 >> d); }

}  // namespace

struct FastFIR_32f::Worker {
  explicit Worker(int e) : forward(12, DSP::FFTScaleNone), inverse(kBinsOrder - e, DSP::FFTScaleNone) {
    spectrum.resize(kBins);
    rotated.resize(kBins);
    work.resize(kBins);
  }
  DSP::FFT_32f forward;
  DSP::FFT_32fc inverse;  // of 2048 >> e points, undivided as the filter's gain needs
  DSP::Vector<Cplx32f> spectrum;
  DSP::Vector<Cplx32f> rotated;
  DSP::Vector<Cplx32f> work;  // the 2048 filtered bins, folded in place
};

FastFIR_32f::FastFIR_32f(int d, double centre, double bandwidth, bool rotate)
    : outputPerCall_(196608 >> d),
      d_(d),
      e_(std::min(d, kFirstStageMaxExponent)),
      filterDelay_(d >= kSecondStageFrom ? 512 + FastFIR_32fc::kDelay * 16 : 512),
      rotation_(RotationFor(centre, rotate)),
      tuner_(TuneToZero(d, RotatedCentre(centre, rotate)), TunerLength(d)) {
  ALWAYS_ASSERT("wz_fast_fir_32f", d >= 0 && d <= kMaxExponent);
  centre = RotatedCentre(centre, rotate);

  const double halfWidth = d >= kSecondStageFrom ? kFirstStageHalfWidth : bandwidth / 2;
  DSP::Vector<float> taps;
  taps.resize(kLength);
  std::fill_n(taps.mem, kLength, 0.0f);
  DSP::GetBandpassFIRTaps_32f(taps.mem, kOverlap + 1, static_cast<float>(centre - halfWidth),
                              static_cast<float>(centre + halfWidth), DSP::WinBlackman, true);
  spectrum_.resize(kBins);
  DSP::FFT_32f(12, DSP::FFTScaleForward).FwdFFT(taps.mem, spectrum_.mem);

  if (d >= kSecondStageFrom) {
    second_ = std::make_unique<FastFIR_32fc>(1 << (d - kFirstStageMaxExponent), bandwidth * 16,
                                             kIntermediatePerCall);
    intermediate_.resize(kIntermediatePerCall);
  }
  history_.resize(kLength);
  std::fill_n(history_.mem, kLength, 0.0f);
  for (int k = 0; k < kWorkers; ++k) workers_[k] = std::make_unique<Worker>(e_);
  for (int k = 0; k < kWorkers; ++k) threads_[k] = std::thread([this, k] { FilterThread(k); });
}

FastFIR_32f::~FastFIR_32f() {
  running_.store(false);
  for (int k = 0; k < kWorkers; ++k) {
    start_[k].post();
    done_[k].post();
  }
  for (auto& t : threads_) t.join();
}

void FastFIR_32f::AddCorrections(const std::vector<double>& gains) {
  if (gains.size() < static_cast<size_t>(kBins)) return;
  for (int k = 0; k < kBins; ++k) {
    const float g = static_cast<float>(gains[static_cast<size_t>(k)]);
    spectrum_.mem[k].re *= g;
    spectrum_.mem[k].im *= g;
  }
}

void FastFIR_32f::Filter(const float* in, Cplx32f* out) {
  in_ = in;
  out_ = second_ ? intermediate_.mem : out;
  for (auto& s : start_) s.post();
  tuner_.Prepare();
  for (auto& s : done_) s.wait();
  if (!second_) {
    tuner_.Apply(out);
    return;
  }
  tuner_.Apply(intermediate_.mem);
  second_->Filter(intermediate_.mem, out);
}

void FastFIR_32f::FilterThread(int k) {
  Worker& w = *workers_[k];
  const int bins = kBins >> e_;
  const int kept = bins * 3 / 4;
  const int rotation = ((rotation_ % kBins) + kBins) % kBins;
  while (true) {
    start_[k].wait();
    if (!running_.load()) return;
    for (int j = 0; j < kBlocksPerWorker; ++j) {
      if (k == 0 && j == 0) {
        std::copy_n(in_, kStep, history_.mem + kOverlap);
        w.forward.FwdFFT(history_.mem, w.spectrum.mem);
        std::copy_n(in_ + kInputPerCall - kOverlap, kOverlap, history_.mem);
      } else {
        const float* window = in_ + kStep * (kBlocksPerWorker * k + j) - kOverlap;
        // The real transform only reads its input.
        w.forward.FwdFFT(const_cast<float*>(window), w.spectrum.mem);
      }
      // Entry 0 packs DC and Nyquist, which no pass band reaches; as a complex
      // bin it would land on fs/4 after the fold.
      w.spectrum.mem[0] = Cplx32f{0.0f, 0.0f};
      const Cplx32f* bins2048 = w.spectrum.mem;
      if (rotation != 0) {
        // Bin i moves to i + rotation; the top bins wrap to the bottom.
        std::copy_n(w.spectrum.mem, kBins - rotation, w.rotated.mem + rotation);
        std::copy_n(w.spectrum.mem + kBins - rotation, rotation, w.rotated.mem);
        bins2048 = w.rotated.mem;
      }
      FilterAndFold(bins2048, w.work.mem);
      w.inverse.InvFFT(w.work.mem, w.work.mem);
      // The first quarter wrapped around the window's start.
      std::copy_n(w.work.mem + bins / 4, kept, out_ + (kBlocksPerWorker * k + j) * kept);
    }
    done_[k].post();
  }
}

void FastFIR_32f::FilterAndFold(const Cplx32f* bins2048, Cplx32f* work) const {
  constexpr int kHalf = kBins / 2;
  if (e_ == 0) {
    // The fold onto all 2048 bins is a rotation by half of them (fs/4, bin
    // 1024, to bin 0): each half's products go straight to the other half.
    DSP::Mul_32fc(bins2048 + kHalf, spectrum_.mem + kHalf, work, kHalf);
    DSP::Mul_32fc(bins2048, spectrum_.mem, work + kHalf, kHalf);
    return;
  }
  DSP::Mul_32fc(bins2048, spectrum_.mem, work, kBins);
  // 1024 is a multiple of the reduced size, so fs/4 folds onto bin 0.
  const int bins = kBins >> e_;
  for (int i = 1; i < (1 << e_); ++i) {
    const Cplx32f* alias = work + i * bins;
    for (int m = 0; m < bins; ++m) {
      work[m].re += alias[m].re;
      work[m].im += alias[m].im;
    }
  }
}

}  // namespace wz
