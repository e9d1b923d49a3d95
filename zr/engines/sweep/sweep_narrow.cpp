#include "zr/engines/sweep/sweep_narrow.h"

#include <cmath>
#include <new>
#include <vector>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "dsp/fir_design.h"
#include "platform/assert/always_assert.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/device_interface.h"
#include "zr/engines/shared/sweep_transfer_loop.h"
#include "zr/engines/sweep/sweep_controller_device.h"

namespace {

constexpr const char* kSource = "sweep_narrow";

constexpr int kSampleBytes = 4;  // one 16-bit complex sample
constexpr int kSamplesPerUnit = 2048;
constexpr int kAuxFetchBlocks = 4;  // one 32 KiB transfer, the first block read
constexpr int kAuxBytes = kAuxFetchBlocks * 8192;
constexpr int kAuxTimeoutMs = 2000;
// Low-pass cutoff of the host decimation, as a fraction of the unit's rate
// per decimation step: 0.45 / s keeps 90 % of the decimated band.
constexpr double kFilterCutoff = 0.45;
// The filter delays its output by half its length, in input samples.
constexpr int kFilterDelay = EngineSweepNarrow::kFilterTaps / 2;
// One acquisition replays a short list on the caller's thread: a few packets
// ahead keep the unit streaming, and a data transfer of up to 1 MiB takes
// what they ask for.
constexpr SweepTransferLimits kTransferLimits{.maxUnitsPerTransfer = 128, .maxCommandsInFlight = 4};

void Allocate(DSP::Vector<float>& v, int64_t n) {
  v.resize(n);
  if (v.capacity != n) throw std::bad_alloc();
}

}  // namespace

// Receives the finished transfers of one acquisition and stops the transfer
// loop after the last one: every transfer is accounted by the length it
// asked for, also when it failed, so the loop always ends.
class EngineSweepNarrow::CaptureSink {
 public:
  CaptureSink(EngineSweepNarrow& engine, int64_t units) : engine_(engine), unitsLeft_(units) {}

  void OnTransfer(const uint8_t* data, int requested, int transferred) {
    engine_.TakeTransfer(data, requested, data != nullptr && transferred == requested);
    unitsLeft_ -= requested / 8192;
    // RequestStop only raises a flag: the loop leaves after this transfer,
    // its commands finished and nothing else in flight.
    if (unitsLeft_ <= 0) loop_->RequestStop();
  }

  SweepTransferLoop<DeviceInterface, CaptureSink>* loop_ = nullptr;

 private:
  EngineSweepNarrow& engine_;
  int64_t unitsLeft_;
};

EngineSweepNarrow::EngineSweepNarrow(SweepDevice& device, DeviceInterface& transport,
                                     const ZrSweepSettings& settings, const NarrowSweepPlan& plan)
    : device_(device),
      transport_(transport),
      settings_(settings),
      plan_(plan),
      passes_(settings.spurReject != zrFalse ? 2 : 1),
      samplesPerPass_(static_cast<int64_t>(plan.setup.unitsPerPass) * kSamplesPerUnit /
                      plan.softwareDecimation),
      softwareDecimation_(plan.softwareDecimation),
      linearLevel_(static_cast<float>(std::pow(10.0, plan.patch.levelOffset * 0.05))),
      processor_(settings, plan.setup) {
  ALWAYS_ASSERT(kSource, softwareDecimation_ >= 1 && kRawSamples % softwareDecimation_ == 0);
  ALWAYS_ASSERT(kSource, plan.setup.startBin >= 0 &&
                             plan.setup.startBin + static_cast<int64_t>(settings.sweepSize) <=
                                 plan.setup.fftSize);
  raw_.resize(kRawSamples);
  capture_.resize(static_cast<int64_t>(plan.sweepList.GetTotalXferCount()) * kSamplesPerUnit /
                  softwareDecimation_);
  if (raw_.capacity == 0 || capture_.capacity == 0) throw std::bad_alloc();
  ALWAYS_ASSERT(kSource, capture_.capacity >= passes_ * samplesPerPass_ &&
                             samplesPerPass_ >= processor_.SamplesPerPass());

  if (softwareDecimation_ > 1) {
    std::vector<Cplx32f> taps(kFilterTaps);
    DSP::GetLowpassFIRTaps_32fc(taps.data(), kFilterTaps,
                                static_cast<float>(kFilterCutoff / softwareDecimation_),
                                DSP::WinBlackman, true);
    filter_.SetTaps(taps.data(), kFilterTaps);
  }
  auxList_.AddFetchAux(kAuxFetchBlocks);
  // The shift that moves the span's centre to zero frequency, in cycles per
  // sample of the unit's decimated stream.
  const double unitRate = plan.captureRate / plan.hardwareDecimation;
  tuner_.Init(-(settings.center - plan.patch.tunedFrequency) / unitRate, kRawSamples, true);

  const int n = plan.setup.fftSize;
  Allocate(min1_, n);
  Allocate(max1_, n);
  if (passes_ == 2) {
    Allocate(min2_, n);
    Allocate(max2_, n);
  }
}

ZrStatus EngineSweepNarrow::GetSweep(float* min, float* max, int64_t* time) {
  AcquireData();
  const ZrStatus transfer = transport_.TransferStatus();
  if (transfer != zrNoError) return transfer;

  processor_.ProcessInput(capture_.mem, min1_.mem, max1_.mem);
  const int start = plan_.setup.startBin;
  const int points = static_cast<int>(settings_.sweepSize);
  if (passes_ == 2) {
    processor_.ProcessInput(capture_.mem + samplesPerPass_, min2_.mem, max2_.mem);
    // The trace's points, start .. start + points - 1.
    if (settings_.scale == zrScaleLin) {
      spurRejectLinear(max1_, min1_, max2_, min2_, start, start + points);
    } else {
      spurRejectLog(max1_, min1_, max2_, min2_, start, start + points);
    }
  }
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

void EngineSweepNarrow::AcquireData() {
  written_ = 0;
  filter_.Flush();
  queue_.AddToQueue(plan_.sweepList);
  CaptureSink sink(*this, plan_.sweepList.GetTotalXferCount());
  SweepTransferLoop<DeviceInterface, CaptureSink> loop(transport_, queue_, kTransferLimits, sink);
  sink.loop_ = &loop;
  loop.Run();

  const XferResult aux = [&] {
    transport_.SendCommands(auxList_);
    return transport_.FullDataXfer(0, kAuxBytes, kAuxTimeoutMs);
  }();
  if (aux.Good()) device_.UpdateAuxData(*reinterpret_cast<const AuxData*>(aux.data), false, false);

  if (softwareDecimation_ >= 2) {
    // The filter's delay of 1024 input samples, taken off the front; the
    // last samples keep their values.
    const int64_t delay = kFilterDelay / softwareDecimation_;
    DSP::Move_32fc(capture_.mem + delay, capture_.mem, static_cast<int>(capture_.capacity - delay));
  }
}

void EngineSweepNarrow::TakeTransfer(const uint8_t* data, int requested, bool good) {
  const int samples = requested / kSampleBytes;
  const int64_t out = samples / softwareDecimation_;
  ALWAYS_ASSERT(kSource, samples <= kRawSamples && written_ + out <= capture_.capacity);
  // A failed transfer leaves its place in the capture as it was: the sweep
  // reports the transport's status, not these samples.
  if (good) {
    DSP::Convert_16sc32fc_Sfs(reinterpret_cast<const Cplx16s*>(data), raw_.mem, samples, 15);
    tuner_.Tune(raw_.mem, raw_.mem, samples);
    if (softwareDecimation_ < 2) {
      DSP::Copy_32fc(raw_.mem, capture_.mem + written_, samples);
    } else {
      int count = 0;
      int phase = 0;  // every transfer holds a whole number of decimation steps
      filter_.FilterSampleDown(raw_.mem, samples, capture_.mem + written_, &count,
                               softwareDecimation_, &phase);
    }
  }
  written_ += out;
}

void EngineSweepNarrow::ApplyLevel(float* trace) const {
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
