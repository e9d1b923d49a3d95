/*
 * Runs one narrow-span sweep per GetSweep call, from raw samples to finished trace points.
 * AcquireData has the capture feed each pass through the processor into that pass's min and max
 * buffers and gives the aux block to the device. GetSweep then merges the spur rejection pass into
 * the first pair, applies level and correction there and copies the results out. Interruption and
 * transport errors are tested before any output is written, while the aux conditions are tested
 * afterwards, so their statuses come with a filled trace.
 */
#include "zr/engines/narrow_sweep/narrow_sweep_engine.h"

#include <cmath>
#include <new>
#include <span>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "platform/assert/always_assert.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/model/blocks.h"
#include "zr/core/transport/device_interface.h"
#include "zr/engines/sweep/sweep_engine_host.h"

namespace zr {

namespace {

constexpr const char* kSweepNarrowSource = "sweep_narrow";

void ConvertNarrowSamples(const Cplx16s* src, Cplx32f* dst, int count) {
  DSP::Convert_16sc32fc_Sfs(src, dst, count, 15);
}

CommandList AuxList() {
  CommandList list;
  list.AddFetchAux(4);  // one 32 KiB transfer, the first block read
  return list;
}

instrument::NarrowCaptureConfig CaptureConfig(const ZrSweepSettings& settings, const NarrowSweepPlan& plan) {
  // The shift that moves the span's centre to zero frequency, in cycles per
  // sample of the unit's decimated stream.
  const double unitRate = plan.captureRate / plan.hardwareDecimation;
  // The minus sign brings a centre above the tuned frequency down to zero: 1 kHz above it at 6.25
  // MS/s gives -0.00016 cycles per sample.
  return {.convert = ConvertNarrowSamples,
          .softwareDecimation = plan.softwareDecimation,
          .shift = -(settings.center - plan.patch.tunedFrequency) / unitRate};
}

// A capacity other than n after the resize counts as a failed allocation; the exception becomes
// zrAllocationErr in BuildNarrowSweepEngineFromPlan.
void Allocate(DSP::Vector<float>& v, int64_t n) {
  v.resize(n);
  if (v.capacity != n) throw std::bad_alloc();
}

}  // namespace

NarrowSweepEngine::NarrowSweepEngine(SweepEngineHost& device, DeviceInterface& transport,
                                     const ZrSweepSettings& settings, const NarrowSweepPlan& plan)
    : device_(device),
      transport_(transport),
      settings_(settings),
      plan_(plan),
      passes_(settings.spurReject != zrFalse ? 2 : 1),
      samplesPerPass_(static_cast<int64_t>(plan.setup.unitsPerPass) * kUnitBlockSamples /
                      plan.softwareDecimation),
      linearLevel_(static_cast<float>(std::pow(10.0, plan.patch.levelOffset * 0.05))),
      capture_(transport, plan.sweepList, AuxList(), CaptureConfig(settings, plan)),
      processor_(settings, plan.setup, SweepProcessor<Cplx32f>::kPiecewise) {
  // GetSweep works on bins startBin to startBin + sweepSize - 1 of buffers that hold fftSize
  // values, so a trace reaching past the transform would run off their end. Bins 998 to 3097 of
  // 4096 pass.
  ALWAYS_ASSERT(kSweepNarrowSource, plan.setup.startBin >= 0 &&
                             plan.setup.startBin + static_cast<int64_t>(settings.sweepSize) <=
                                 plan.setup.fftSize);
  ALWAYS_ASSERT(kSweepNarrowSource, capture_.Length() >= passes_ * samplesPerPass_ &&
                             samplesPerPass_ >= processor_.SamplesPerPass());

  const int n = plan.setup.fftSize;
  Allocate(min1_, n);
  Allocate(max1_, n);
  if (passes_ == 2) {
    Allocate(min2_, n);
    Allocate(max2_, n);
  }
  // These raw pointers require that the vectors are not resized later. With one pass the second
  // entry has no buffers behind it, and AcquireData leaves it out of the span.
  passOutputs_[0] = {min1_.mem, max1_.mem};
  passOutputs_[1] = {min2_.mem, max2_.mem};
}

ZrStatus NarrowSweepEngine::GetSweep(float* min, float* max, int64_t* time) {
  AcquireData();
  if (capture_.Interrupted()) return zrAbortedErr;
  const ZrStatus transfer = transport_.TransferStatus();
  if (transfer != zrNoError) return transfer;

  const int start = plan_.setup.startBin;
  const int points = static_cast<int>(settings_.sweepSize);
  if (passes_ == 2) {
    // The trace's points, start .. start + points - 1.
    if (settings_.scale == zrScaleLin) {
      spurRejectLinear(max1_, min1_, max2_, min2_, start, start + points);
    } else {
      spurRejectLog(max1_, min1_, max2_, min2_, start, start + points);
    }
  }
  // Only the first pair gets the level, since the merge above leaves its result there; levelling
  // before the merge would need both pairs.
  ApplyLevel(min1_.mem + start);
  ApplyLevel(max1_.mem + start);
  if (min) DSP::Copy_32f(min1_.mem + start, min, points);
  if (max) DSP::Copy_32f(max1_.mem + start, max, points);
  if (time) *time = device_.GPSReader().GetSweepTime();

  if (device_.HasSyncIssues()) return zrSyncErr;
  AuxStatusReader& status = device_.StatusReader();
  // The narrow sweep streams I/Q: its loss is the I/Q path's (aux bit 2).
  if (status.DataLoss()) return zrUncalData;
  if (status.ADCOverflow()) return zrAdcOverflow;
  return zrNoError;
}

void NarrowSweepEngine::AcquireData() {
  const uint8_t* aux =
      capture_.Acquire(processor_, std::span(passOutputs_.data(), static_cast<size_t>(passes_)), samplesPerPass_);
  if (aux != nullptr) device_.UpdateAuxData(*reinterpret_cast<const AuxData*>(aux), false, false);
}

// `trace` must point at trace point 0, not at bin 0, because the correction is indexed by trace
// point. Adding decibels equals multiplying amplitudes, so an offset of 20 dB is a factor of 10 on
// the linear scale.
void NarrowSweepEngine::ApplyLevel(float* trace) const {
  const int points = static_cast<int>(settings_.sweepSize);
  const PatchSetup& patch = plan_.patch;
  if (settings_.scale == zrScaleLin) {
    DSP::MulC_32f_I(linearLevel_, trace, points);
    if (patch.useCorrection) DSP::Mul_32f_I(patch.correction.mem, trace, points);
  } else {
    DSP::AddC_32f_I(patch.levelOffset, trace, points);
    if (patch.useCorrection) DSP::Add_32f_I(patch.correction.mem, trace, points);
  }
}

}  // namespace zr
