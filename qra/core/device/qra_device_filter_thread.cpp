// The filter thread: takes the entries of `filterQueue` in order, turns each
// submitted block of client samples into DAC-rate samples in the output ring
// (interpolation, residual frequency shift, I/Q correction), keeps its
// filters in step with the frequency and rate entries, and forwards every
// entry but an empty block to `txQueue`.

#include <algorithm>

#include "dsp/filter_fir.h"
#include "dsp/vector.h"
#include "qra/core/device/imbalance_correct.h"
#include "qra/core/device/qra_device.h"
#include "qra/core/frontend/lmx2594.h"
#include "qra/core/resampling/filter_multi_pass.h"
#include "qra/core/resampling/iq_freq_tuner.h"

namespace qra {
namespace {

constexpr int kMaxBlock = 1048576;  // output samples: the tone and work buffers
constexpr uint32_t kBusyTurnCount = 10000;

// Cycles per output sample for the tuner. In low-frequency mode the signal
// is made digitally: the whole frequency, or its distance to a quarter of
// the DAC clock in the upper band. Otherwise the synthesizer's residual.
double TunerFrequency(const TxQueueEntry& e, const ResampleState& plan, double hwHz) {
  const double r = plan.outputRate;
  if (e.lowFreqMode) {
    if (e.lowFreqUpperBand) return (e.frequency - r * (plan.dacX3 ? 3 : 2) * 0.25) / r;
    return e.frequency / r;
  }
  return std::clamp((e.frequency - hwHz) / r, -0.5, 0.5);
}

}  // namespace

void Device::FilterThread() {
  FilterMultiPass resampler;
  resampler.SetResampleState(plan_);
  IQFreqTuner_32fc tuner(0.0, kMaxBlock, true);
  DSP::Vector<Cplx32f> work;
  work.resize(kMaxBlock);
  ImbalanceCorrectSingle imbalance;
  DSP::FIR_32fc firA;
  DSP::FIR_32fc firB;
  double scale = 0.5;
  const bool qra80 = usb_.GetDeviceType() == QRA80;

  const auto loadCorrection = [&](const TxQueueEntry& e) {
    firA.SetTaps(e.tapsA, kImageRejectTaps);
    firB.SetTaps(e.tapsB, kImageRejectTaps);
    imbalance.SetImbalance(static_cast<float>(e.imbalanceAmp), static_cast<float>(e.imbalancePhase));
  };

  while (open_.load()) {
    std::optional<TxQueueEntry> next = filterQueue_.Pop();
    if (!next) {
      if (gBusyThreadActive.load()) {
        gBusyThreadCounter.fetch_add(kBusyTurnCount);
      } else {
        filterSem_.acquire();
      }
      continue;
    }
    TxQueueEntry& e = *next;
    switch (e.action) {
      case kTxSetFrequency: {
        scale = e.scale;
        loadCorrection(e);
        const double hw = LMX2594::GetHWFrequency(e.frequency, digitalTuning_, qra80, vcoTable_);
        tuner.SetFreq(TunerFrequency(e, plan_, hw));
        break;
      }
      case kTxSetSampleRate:
        resampler.SetResampleState(plan_);
        loadCorrection(e);
        if (e.lowFreqMode) tuner.SetFreq(TunerFrequency(e, plan_, e.frequency));
        break;
      case kTxSetLevel:
        scale = e.scale;
        break;
      case kTxSubmitIQ: {
        if (e.inCount == 0) continue;  // nothing to send: dropped
        // The transmit thread drops the block unsent: an abort waits for it.
        if (abortRequested_.load()) break;
        resampler.Work(e.in, e.out, e.inCount, scale);
        const int m = e.outCount;
        tuner.Tune_I(e.out, m);
        if (imbalanceCorrectionMode_ == 1) {
          imbalance.Adjust_I(e.out, m);
        } else {
          firA.Filter(e.out, &work[0], m);
          firB.Filter(e.out, e.out, m);
          for (int k = 0; k < m; ++k) e.out[k].re = work[k].re;
        }
        break;
      }
      default:
        break;
    }
    txQueue_.Push(e);
    txSem_.release();
  }
}

}  // namespace qra
