/*
 * Runs one sweep as a single blocking pass. The capture replays the plan's commands and feeds the
 * step processor, which fills minimum and maximum spectra as long as the FFT; the trace is the
 * slice that begins at startBin_. Interruption and transfer status are tested before the caller's
 * arrays are touched, and the aux block reaches the host before the status word is read back from
 * it.
 */
#include "yq/engines/narrow_sweep/narrow_sweep_engine.h"

#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "platform/assert/always_assert.h"
#include "yq/core/aux/aux_gps_reader.h"
#include "yq/core/aux/aux_status_reader.h"
#include "yq/core/frontend/yq70_tuning.h"
#include "yq/engines/sweep/sweep_engine.h"

namespace yq {

namespace {

constexpr const char* kSource = "narrow_sweep_engine";
constexpr int kAuxFetchPackets = 4;  // one 32 KiB transfer, the first block read

void ConvertSamples(const Cplx16s* src, Cplx32f* dst, int count) {
  DSP::Convert_DCOffset_16sc32fc(src, dst, kConverterOffset, count);
}

CommandList AuxCommand() {
  CommandList command;
  command.StartNewCommand();
  command.AddFetchAux(kAuxFetchPackets);
  return command;
}

instrument::NarrowCaptureConfig CaptureConfig(const NarrowSweepPlan& plan) {
  // The shift that brings the span's centre to 0 Hz, in cycles per sample
  // of the unit's decimated stream.
  const double unitRate = kSampleRate / plan.hardwareDecimation;
  // Positive when the tuner sits above the centre, which then lies below 0 Hz and must move up.
  // With h = 4 the unit delivers 15.36 MS/s, so a tuning 480 kHz too high gives 0.03125.
  return {.convert = ConvertSamples,
          .softwareDecimation = plan.softwareDecimation,
          .shift = (plan.patch.tunedFreq - plan.centre) / unitRate};
}

instrument::SweepStepConfig PiecewiseConfig(const SweepSettings& settings, const NarrowSweepPlan& plan) {
  instrument::SweepStepConfig config = SweepStepConfigFor(settings, plan.setup);
  config.piecewise = true;  // the capture hands the samples on as they arrive
  return config;
}

void Allocate(DSP::Vector<float>& v, int64_t n) {
  v.resize(n);
  // A failed resize shows only in the capacity, so it is turned into an exception here and no
  // engine is built with a short buffer.
  if (v.capacity != n) throw std::bad_alloc();
}

}  // namespace

NarrowSweepEngine::NarrowSweepEngine(EngineHost& host, const SweepSettings& settings, const NarrowSweepPlan& plan)
    : host_(host),
      transport_(host.Transport()),
      settings_(settings),
      startBin_(plan.setup.startBin),
      gainOffset_(plan.patch.gainOffset),
      capture_(host.Transport(), plan.commands, AuxCommand(), CaptureConfig(plan)),
      processor_(PiecewiseConfig(settings, plan)) {
  // The slice read by GetSweep must lie inside the spectra: in the plan's worked geometry 4777 +
  // 6830 = 11607 of 16384 bins.
  ALWAYS_ASSERT(kSource, startBin_ >= 0 && startBin_ + static_cast<int64_t>(settings.sweepSize) <=
                                                plan.setup.fftSize);
  ALWAYS_ASSERT(kSource, capture_.Length() >= processor_.SamplesPerPass());
  // Sized for the whole FFT, not the trace, since GetSweep picks its slice out of the full
  // spectrum.
  Allocate(min_, plan.setup.fftSize);
  Allocate(max_, plan.setup.fftSize);
}

YqStatus NarrowSweepEngine::GetSweep(float* min, float* max, int64_t* time) {
  const instrument::NarrowPassOutputs pass{min_.mem, max_.mem};
  const uint8_t* aux = capture_.Acquire(processor_, std::span(&pass, 1), 0);
  if (capture_.Interrupted()) return yqAbortedErr;
  if (aux != nullptr) {
    std::memcpy(&aux_, aux, sizeof aux_);
    host_.UpdateAuxData(aux_);
  }
  // A capture with a failed transfer is no trace: the caller's arrays keep
  // what they held.
  const int transfer = transport_.TransferStatus();
  if (transfer != yqNoError) return static_cast<YqStatus>(transfer);

  const int points = settings_.sweepSize;
  // Works in place on the engine's own buffers, so it may run once per acquisition; a second run
  // would count the offset twice.
  ApplyGainOffset(min_.mem + startBin_);
  ApplyGainOffset(max_.mem + startBin_);
  if (min != nullptr) DSP::Copy_32f(min_.mem + startBin_, min, points);
  if (max != nullptr) DSP::Copy_32f(max_.mem + startBin_, max, points);
  if (time != nullptr) *time = host_.GPSReader().GetLockedIQTime();

  // The trace is already copied out at this point, so the codes below qualify a delivered trace
  // instead of withholding it.
  if (host_.HasFramingIssues()) return yqFramingErr;
  const uint32_t status = host_.StatusReader().Readings().statusWord;
  if ((status & aux::kDataLost) != 0) return yqUncalData;
  if ((status & aux::kAdcOverflow) != 0) return yqADCOverflow;
  if (host_.StatusReader().TempWarning()) return yqTempDrift;
  return yqNoError;
}

void NarrowSweepEngine::ApplyGainOffset(float* trace) const {
  const int points = settings_.sweepSize;
  if (settings_.scale == yqScaleLog) {
    DSP::AddC_32f_I(gainOffset_, trace, points);
  } else if (settings_.scale == yqScaleLin) {
    // Linear traces are amplitudes, so the dB offset becomes a factor of 10^(dB/20): 6 dB gives
    // about 1.995. Scales other than log and linear are left unchanged.
    DSP::MulC_32f_I(static_cast<float>(std::pow(10.0, gainOffset_ * 0.05)), trace, points);
  }
}

}  // namespace yq
