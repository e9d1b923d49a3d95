#include "yq/engines/sweep/sweep_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/copy.h"
#include "dsp/reorder.h"
#include "platform/assert/always_assert.h"
#include "yq/core/model/sampling.h"
#include "yq/engines/sweep/sweep_plan_device.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/engine_build.h"

namespace yq {

namespace {

constexpr const char* kSource = "sweep_engine";

instrument::SweepOutputScale OutputScale(YqScale scale) {
  // Full scale is dB like dBm, only without the steps' gain offsets.
  return scale == yqScaleLin ? instrument::SweepOutputScale::kMillivolts : instrument::SweepOutputScale::kDbm;
}

}  // namespace

instrument::SweepStepConfig SweepStepConfigFor(const SweepSettings& settings, const SweepSetup& setup) {
  instrument::SweepStepConfig config;
  config.window = ConvertNativeWindowType(settings.window);
  config.videoUnits = static_cast<instrument::SweepVideoUnits>(settings.videoUnits);
  config.detector = settings.detector == yqDetectorMinMax ? instrument::SweepDetector::kMinMax : instrument::SweepDetector::kAverage;
  config.scale = OutputScale(settings.scale);
  config.fftSize = setup.fftSize;
  config.zeroPad = setup.zeroPad;
  config.averages = setup.averageCount;
  config.vbwWeight = setup.vbwRatio;
  return config;
}

namespace {

instrument::SweepStepConfig PiecewiseConfig(const SweepSettings& settings, const SweepSetup& setup) {
  instrument::SweepStepConfig config = SweepStepConfigFor(settings, setup);
  config.piecewise = true;
  // The ring holds the unit's counts, offset and all.
  config.converterOffset = kConverterOffset;
  // A step of the narrowest RBWs (2^22 points) takes one core as long as the
  // unit takes to capture it: each work thread shares its long transforms
  // with a helper thread of its own.
  config.transformThreads = 2;
  return config;
}

}  // namespace

SweepEngine::Worker::Worker(const SweepSettings& settings, const SweepSetup& setup)
    : processor(PiecewiseConfig(settings, setup)) {
  for (DSP::Vector<float>* v : {&min, &max}) {
    v->resize(setup.fftSize);
    if (v->capacity != setup.fftSize) throw std::bad_alloc();
  }
}

SweepEngine::SweepEngine(EngineHost& host, const SweepSettings& settings, const SweepSetup& setup,
                         const CommandList& commands)
    : host_(host),
      transport_(host.Transport()),
      settings_(settings),
      setup_(setup),
      commands_(commands),
      transferLoop_(transport_, commandQueue_, instrument::SweepTransferLimits{}, *this) {
  ALWAYS_ASSERT(kSource, setup.stepCount >= 1 && setup.packetsPerStep >= 1 &&
                             static_cast<size_t>(setup.stepCount) == setup.patches.size());
  int64_t stitched = 0;
  for (const PatchSetup& patch : setup.patches) {
    ALWAYS_ASSERT(kSource, patch.firstBin + static_cast<int64_t>(patch.binCount) <= setup.fftSize);
    stitchedAt_.push_back(stitched);
    stitched += patch.binCount;
  }
  ALWAYS_ASSERT(kSource, setup.startBin >= 0 && setup.startBin + static_cast<int64_t>(settings.sweepSize) <= stitched);
}

YqStatus SweepEngine::Create(EngineHost& host, const SweepSettings& settings, const SweepSetup& setup,
                             const CommandList& commands, std::unique_ptr<SweepEngine>& engine) {
  return CreateEngine(
      engine, instrument::EngineBuildStatuses{yqNoError, yqAllocationErr, yqInvalidConfigurationErr},
      [&] { return std::unique_ptr<SweepEngine>(new SweepEngine(host, settings, setup, commands)); },
      [](SweepEngine& created) {
        if (!created.AllocateBuffers()) return false;
        created.StartThreads();
        return true;
      });
}

// The ring holds packets, of which a step takes any number.
bool SweepEngine::AllocateBuffers() {
  return threads_.AllocateRing(instrument::SweepSampleRing::SizeForPieces(kSamplesPerDataPacket), kSamplesPerDataPacket,
                               [this] { return std::make_unique<Worker>(settings_, setup_); });
}

void SweepEngine::StartThreads() {
  threads_.Start(transferLoop_, [this](int index) { WorkThread(index); },
                 {.transfer = "Sweep USB Thread", .work = "Sweep Work Thread"});
}

SweepEngine::~SweepEngine() { threads_.Stop(transferLoop_); }

bool SweepEngine::Interrupt() {
  const bool cut = state_.active.load();
  threads_.Stop(transferLoop_);
  state_.Abandon();
  return cut;
}

YqStatus SweepEngine::StartSweep(float* sweepMin, float* sweepMax) {
  if (state_.active.load()) return yqSweepAlreadyActiveErr;
  sweepMin_ = sweepMin;
  sweepMax_ = sweepMax;
  ++sweepsStarted_;
  threads_.AwaitCaller(sweepsStarted_ * setup_.stepCount);
  state_.Begin(static_cast<uint32_t>(setup_.stepCount));
  xferInfo_.push_back({0, commands_.GetTotalXferCount(), commands_.GetTotalAuxCount(), 0});
  commandQueue_.AddToQueue(commands_);
  transferLoop_.Wake();
  return yqNoError;
}

YqStatus SweepEngine::FinishSweep(int64_t* timestamp) {
  if (!state_.active.load()) return yqNoError;
  // This thread takes the sweep's steps as well, rather than wait for a work
  // thread to be woken for them and to wake it in turn.
  const int64_t endSerial = sweepsStarted_ * setup_.stepCount;
  threads_.HelpUntil(endSerial, setup_.packetsPerStep, [](int64_t) {},
                     [this](Worker& worker, int64_t serial) { return ProcessStep(kCallerFeeds, worker, serial); });
  if (!state_.WaitDone()) return yqAbortedErr;
  if (timestamp != nullptr) *timestamp = state_.Time();
  const YqStatus status = CompletionStatus(state_.Flags());
  state_.Finish();
  return status;
}

YqStatus SweepEngine::CompletionStatus(const instrument::SweepFlags& flags) const {
  const int transfer = transport_.TransferStatus();
  if (transfer != yqNoError) return static_cast<YqStatus>(transfer);
  if (host_.HasFramingIssues()) return yqFramingErr;
  if (flags.uncal) return yqUncalData;
  if (flags.adcOverflow) return yqADCOverflow;
  if (flags.cpuExceeded) return yqCPULimited;
  if (host_.StatusReader().TempWarning()) return yqTempDrift;
  return yqNoError;
}

// ------------------------------------------------------- transfer thread

void SweepEngine::OnTransfer(const uint8_t* data, int requested, int /*transferred*/) {
  // Accounted by the requested length whatever arrived (sweep_xfer_info.h).
  ALWAYS_ASSERT(kSource, data != nullptr || requested == 0);
  instrument::DistributeSweepTransfer(xferInfo_, data, requested, *this);
}

void SweepEngine::OnData(int32_t /*position*/, const uint8_t* blocks, uint32_t count) {
  const bool waited =
      threads_.Ring().Write(reinterpret_cast<const Cplx16s*>(blocks), int64_t{count} * kSamplesPerDataPacket);
  if (waited) state_.MarkCpuExceeded();
  threads_.AddArrived(count);
}

void SweepEngine::OnAux(int32_t /*position*/, const uint8_t* blocks, uint32_t /*count*/, bool firstOfSweep,
                        bool /*lastOfSweep*/) {
  // The sweep's first aux block speaks for it; the others only pad the
  // sweep to whole transfers.
  if (!firstOfSweep) return;
  std::memcpy(&auxBlock_, blocks, sizeof auxBlock_);
  host_.UpdateAuxData(auxBlock_);
  state_.MarkAuxHandled(host_.GPSReader().GetLockedIQTime(), (auxBlock_.statusWord & aux::kDataLost) != 0,
                        (auxBlock_.statusWord & aux::kAdcOverflow) != 0);
}

// ---------------------------------------------------------- work threads

void SweepEngine::WorkThread(int index) {
  int64_t serial = 0;
  while (threads_.ClaimStep(index, setup_.packetsPerStep, [&](int64_t claimed) { serial = claimed; }) &&
         ProcessStep(index, threads_.WorkerAt(index), serial)) {
  }
}

// Steps are claimed in order and each one's packets follow the previous
// one's, so the oldest packets in the ring always belong to a step whose
// thread is taking them: the transfer thread never waits for good.
bool SweepEngine::ProcessStep(int feeder, Worker& worker, int64_t serial) {
  const int64_t first = serial * setup_.packetsPerStep;
  worker.processor.BeginPass(worker.min.mem, worker.max.mem);
  if (!threads_.Feed(feeder, worker.processor, first, first + setup_.packetsPerStep)) return false;
  worker.processor.EndPass();

  const auto step = static_cast<uint32_t>(serial % setup_.stepCount);
  StoreStep(step, worker.min.mem, sweepMin_);
  StoreStep(step, worker.max.mem, sweepMax_);
  if (state_.remaining.fetch_sub(1) == 1) state_.MarkStepsDone();
  return true;
}

// Each step's kept bins go straight to their place in the caller's traces,
// with the gain offset on the way: one pass over the bins a trace keeps and
// none over the rest, and no pass that moves the steps together or copies
// the traces out afterwards.
//
// The lowest step samples RF directly and delivers its spectrum mirrored
// about the stream's centre: bin N/2 + m holds the frequency of bin N/2 - m.
// Mirroring about that centre (bin 0, the band's Nyquist edge, stays) puts
// every bin at the frequency the other steps' bins follow.
void SweepEngine::StoreStep(uint32_t step, float* values, float* trace) const {
  if (trace == nullptr) return;
  const PatchSetup& patch = setup_.patches[step];
  // The first and last steps reach beyond the sweep's start and stop.
  const int64_t start = setup_.startBin;
  const int64_t first = std::max(stitchedAt_[step], start);
  const int64_t last = std::min(stitchedAt_[step] + patch.binCount, start + settings_.sweepSize);
  if (first >= last) return;
  if (patch.lowestStep) DSP::Flip_32f_I(values + 1, setup_.fftSize - 1);
  const float* kept = values + patch.firstBin + (first - stitchedAt_[step]);
  float* dst = trace + (first - start);
  const auto n = static_cast<int>(last - first);
  if (settings_.scale == yqScaleLog) {
    DSP::AddC_32f(kept, patch.gainOffset, dst, n);
  } else if (settings_.scale == yqScaleLin) {
    DSP::MulC_32f(kept, static_cast<float>(std::pow(10.0, patch.gainOffset * 0.05)), dst, n);
  } else {
    DSP::Copy_32f(kept, dst, n);
  }
}

}  // namespace yq
