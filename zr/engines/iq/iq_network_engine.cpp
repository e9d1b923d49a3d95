#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/engines/iq/iq_network_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dsp/convert.h"
#include "dsp/scalar.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"
#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

namespace {

constexpr int kTransferBytesAtHw1 = 2097152;

std::atomic<int> g_dataLossCount{0};

// Delay of the unit's decimation filters in ticks, by total decimation.
double InstrumentFilterDelayTicks(ZrIQStreamSampleRate family, int decimation) {
  const bool lte = IsLTERateFamily(family);
  if (decimation <= 1) return 0.0;
  if (decimation <= 3) return lte ? 93.59 : 62.37;
  if (decimation <= 7) return lte ? 432.89 : 277.35;
  return lte ? 1093.96 : 690.33;
}

// Host stage factors for a host decimation sw (a power of two 2..512): one
// stage up to 32, then a second for the rest.
std::pair<int, int> StageFactors(int sw) {
  if (sw <= 32) return {std::max(sw, 2), 1};
  return {32, sw / 32};
}

constexpr int TapsFor(int factor) { return 64 * factor + 1; }
// Stage-1 cutoff when a second stage follows, times the stage factor: 0.4 of
// the stage's output rate, so the second stage's band passes untouched.
constexpr double kStage1CutoffShare = 0.4;

}  // namespace

int IQNetworkEngine::DataLossCount() { return g_dataLossCount.load(std::memory_order_relaxed); }

IQNetworkEngine::IQNetworkEngine(IQEngineHost& host, const IQSettings& settings,
                                 const IQStreamTuning& tuning, const CommandList& start,
                                 const CommandList& fetch, const CommandList& restore)
    : IQStreamEngine(host, settings, tuning),
      hw_(std::min(settings.decimation, 8)),
      sw_(std::max(settings.decimation / 8, 1)),
      transferBytes_(kTransferBytesAtHw1 / tuning.hwDecimation),
      samplesPerTransfer_(static_cast<int>((transferBytes_ - kUnitBlockBytes) / kIQSampleBytes)),
      depth_(IQTransferDepth(settings.queueSizeMs)),
      start_(start),
      fetch_(fetch),
      restore_(restore) {
  const ZrIQStreamSampleRate family = settings.sampleRateMode;
  delayTicks_ = InstrumentFilterDelayTicks(family, settings.decimation);
  ring_.marks().SetSampleRate(settings.sampleRate);
  const int ringSamples = static_cast<int>(settings.sampleRate * 0.5);

  if (settings.decimation <= 8) {
    // Raw samples are stored; conversion waits for the client's read.
    ring_.Resize(ringSamples, instrument::IQGapMarks::kComplex16s);
  } else {
    const auto [f1, f2] = StageFactors(sw_);
    const double r1 = GetSampleRateNet(family) / hw_;
    const double cutoff1 = f2 > 1 ? kStage1CutoffShare / f1 : settings.bandwidth / r1 * 0.5;
    decimation_.AddStage(f1, TapsFor(f1), cutoff1);
    delayTicks_ += (kClockRate / r1) * 32 * f1;
    if (f2 > 1) {
      const double r2 = r1 / f1;
      decimation_.AddStage(f2, TapsFor(f2), settings.bandwidth / r2 * 0.5);
      delayTicks_ += (kClockRate / r2) * 32 * f2;
    }
    hostBlock_.resize(samplesPerTransfer_);
    if (hostBlock_.capacity == 0) throw std::bad_alloc();
    ring_.Resize(ringSamples, instrument::IQGapMarks::kComplex32f);
  }

  host_.TriggerReader().UpdateTriggerDelay(false, family, hw_);
  host_.GPSReader().SetSampleTime(1e9 / (GetSampleRateNet(family) / hw_));

  thread_ = std::thread([this] { TransferThread(); });
  instrument::SetThreadPriorityTimeCritical(thread_);
  instrument::SetThreadName(thread_, "ZR I/Q Networked Thread");
}

IQNetworkEngine::~IQNetworkEngine() {
  StopRunning();
  if (thread_.joinable()) thread_.join();
  // Leaves the unit's I/Q filter banks at their defaults for whatever runs next.
  host_.Transport().SendCommands(restore_);
}

void IQNetworkEngine::PostTransfer(int slot) {
  DeviceInterface& transport = host_.Transport();
  transport.BeginDataXfer(slot, transferBytes_, kTransferTimeoutMs);
  transport.BeginCommandXfer(slot, fetch_.GetCommandPtr(0));
}

void IQNetworkEngine::TransferThread() {
  DeviceInterface& transport = host_.Transport();
  transport.SendCommands(start_);
  for (int slot = 0; slot < depth_; ++slot) PostTransfer(slot);

  int slot = 0;
  while (Running()) {
    const instrument::XferResult r = transport.FinishDataXfer(slot);
    transport.FinishCommandXfer(slot);
    if (transport.TransferStatus() != zrNoError) instrument::SystemSleep(kBadTransferPauseMs);
    // A transfer short of its aux block holds nothing to go by (the aux
    // block would lie before the buffer); one with its aux block but not all
    // its samples is a failed transfer whose samples are not stored.
    if (r.data != nullptr && r.transferred >= kUnitBlockBytes) {
      NoteLoss(HandAuxBlock(r.data + r.transferred - kUnitBlockBytes));
      if (r.Good()) {
        const AuxTriggerReader& triggers = host_.TriggerReader();
        const auto nTriggers = static_cast<int>(triggers.TriggerCount());
        if (sw_ > 1) {
          StoreIQ(hostBlock_.mem, Decimate(r.data), triggers.Triggers(), nTriggers);
        } else {
          StoreIQ(r.data, samplesPerTransfer_, triggers.Triggers(), nTriggers);
        }
      }
    }
    PostTransfer(slot);
    slot = (slot + 1) % depth_;
  }

  // Both paths run the fetch as a command loop in the unit, so both end it:
  // a loop left running would keep sending into the next configuration.
  CommandList stop;
  stop.AddStopLoopCommand();
  stop.AddStopStreamingIQ();
  stop.AddDisableGPIOSwitching();
  transport.BeginCommandXfer(depth_, stop.GetCommandPtr(0));
  transport.FinishCommandXfer(depth_);
  for (int k = 0; k < depth_; ++k) {
    const int s = (slot + k) % depth_;
    transport.FinishDataXfer(s);
    transport.FinishCommandXfer(s);
  }
}

int IQNetworkEngine::Decimate(const uint8_t* raw) {
  DSP::Convert_16sc32fc_Sfs(reinterpret_cast<const Cplx16s*>(raw), hostBlock_.mem, samplesPerTransfer_, 15);
  return decimation_.Process(hostBlock_.mem, samplesPerTransfer_);
}

void IQNetworkEngine::NoteLoss(bool reported) {
  if (!reported) return;
  // This thread appends too, so the gap lands before the next stored block.
  ring_.marks().MarkSampleLoss();
  std::printf("I/Q data loss %d\n", g_dataLossCount.fetch_add(1, std::memory_order_relaxed));
}

void IQNetworkEngine::StoreIQ(const void* samples, int n, const uint32_t* triggers, int nTriggers) {
  const int count = std::min(nTriggers, kMaxTriggersPerBlock);
  const double ticksPerOutputSample = GetSampleRateRatioNet(settings_.sampleRateMode) * settings_.decimation;
  for (int k = 0; k < count; ++k) {
    triggerScratch_[static_cast<size_t>(k)] = (delayTicks_ + triggers[k]) / ticksPerOutputSample;
  }
  AuxGPSReader& gps = host_.GPSReader();
  int64_t time = 0;
  if (gps.IsGPSDataValid()) {
    time = gps.GetLockedIQTime() - GetIQStreamingDelayTimeNet(settings_.sampleRateMode) -
           (DSP::RoundToInt(1e9 / settings_.sampleRate * n) + DSP::RoundToInt(delayTicks_ * 4.0));
    gps.SetUnlockedIQTime(time);
  } else {
    time = gps.GetUnlockedIQTime();
  }
  Publish(samples, n, triggerScratch_.data(), count, time);
}

}  // namespace zr
