/*
 * Streams I/Q over USB with two threads joined by work_. The USB thread takes each transfer, hands
 * its aux block to the host, then converts the samples to float, shifts them in frequency and
 * stores them in a work_ entry with trigger positions and a time. The work thread runs the host
 * filters over those entries and publishes the output to the ring the client reads. The filters,
 * total delay, ring and tuner are set up before either thread starts, as both rely on them from
 * the first block.
 */
#include "zr/engines/iq/iq_usb_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/convert.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/aux/aux_trigger_reader.h"
#include "zr/core/model/blocks.h"
#include "zr/core/model/sampling.h"
#include "zr/core/transport/device_interface.h"
#include "instrument/engines/iq/iq_transfer_loop.h"
#include "instrument/base/thread_priority.h"
#include "zr/core/settings/iq_plan_rates.h"

namespace zr {

namespace {

// Delay of the unit's decimation filters, in base-rate samples, by its
// decimation (1..8).
double InstrumentFilterDelay(int hw) {
  // Decimations of 2, 4 and 8 give 32, 92 and 212 samples; the constructor multiplies by ratio_ to
  // get ticks.
  if (hw <= 1) return 0.0;
  if (hw <= 3) return 32.0;
  if (hw <= 7) return 92.0;
  return 212.0;
}

// The native rates after a hardware decimation of 8 and after a further 8;
// the LTE family uses them too, so its cutoffs sit 23 % lower.
constexpr double kRateAfterHw8 = kBaseSampleRate / 8;
constexpr double kRateAfterHw8Sw8 = kRateAfterHw8 / 8;
// Stage-1 cutoff (cycles per input sample) when a second stage follows.
constexpr double kStage1CutoffBeforeStage2 = 0.048;

}  // namespace

// A transfer spans 64 / hw units, the last one the aux block: with hw 4 that is 16 units, 15 of
// them samples.
IQUSBEngine::IQUSBEngine(IQEngineHost& host, const IQSettings& settings,
                         const IQStreamTuning& tuning, const CommandList& start,
                         const CommandList& fetch)
    : IQStreamEngine(host, settings, tuning),
      hw_(tuning.hwDecimation),
      sw_(std::max(settings.decimation / tuning.hwDecimation, 1)),
      unitsPerTransfer_(64 / tuning.hwDecimation - 1),
      iqBytesPerTransfer_(static_cast<int>(unitsPerTransfer_ * kUnitBlockBytes)),
      samplesPerTransfer_(static_cast<int>(unitsPerTransfer_ * kUnitBlockSamples)),
      transferBytes_(iqBytesPerTransfer_ + static_cast<int>(kUnitBlockBytes)),
      depth_(IQTransferDepth(settings.queueSizeMs)),
      ratio_(GetSampleRateRatioUSB(settings.sampleRateMode)),
      start_(start),
      fetch_(fetch),
      work_(samplesPerTransfer_) {
  const ZrIQStreamSampleRate family = settings.sampleRateMode;
  const double hwRate = GetSampleRateUSB(family) / hw_;
  delayTicks_ = InstrumentFilterDelay(hw_) * ratio_;

  // Every host filter and its delay before the first block is stamped.
  instrument::IQDecimationChain& decimation = work_.Decimation();
  delayTicks_ += BuildHostFilters(settings, hw_, decimation);
  // A stage that leaves the rate alone can only be the software band filter; this flag just picks
  // the work thread's name.
  const bool bandFilter = decimation.StageCount() > 0 && decimation.TotalFactor() == 1;

  ring_.marks().SetSampleRate(settings.sampleRate);
  // Holds half a second of output, as floats because the work thread publishes Cplx32f.
  ring_.Resize(static_cast<int>(settings.sampleRate * 0.5), instrument::IQGapMarks::kComplex32f);

  // Cycles per hardware-rate sample that move the requested centre to 0 Hz.
  tuner_.Init(-(settings.center - tuning.tunedFrequency) / hwRate, samplesPerTransfer_, hw_ > 4);

  host_.TriggerReader().UpdateTriggerDelay(true, family, hw_);
  host_.GPSReader().SetSampleTime(1e9 / hwRate);

  usbThread_ = std::thread([this] { USBThread(); });
  instrument::SetThreadPriorityTimeCritical(usbThread_);
  instrument::SetThreadName(usbThread_, "ZR IQ USB Thread");
  try {
    workThread_ = std::thread([this] { WorkThread(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the process, so the USB thread is stopped and joined before the exception goes on.
    Join();
    throw;
  }
  instrument::SetThreadPriorityAboveNormal(workThread_);
  instrument::SetThreadName(workThread_, bandFilter ? "ZR IQ SW Filter Work Thread" : "ZR IQ Work Thread");
}

IQUSBEngine::~IQUSBEngine() { Join(); }

double IQUSBEngine::BuildHostFilters(const IQSettings& settings, int hw, instrument::IQDecimationChain& chain) {
  const double ratio = GetSampleRateRatioUSB(settings.sampleRateMode);
  const int sw = std::max(settings.decimation / hw, 1);
  // The band filter has factor 1, so it narrows the band without changing the rate, and it
  // replaces the stages below. Half its taps is the delay of a symmetric filter, here counted in
  // hardware-rate samples and scaled to ticks.
  if (settings.decimation <= 8 && settings.softwareFilter == zrTrue) {
    chain.AddStage(1, kBandFilterTaps, settings.bandwidth / settings.sampleRate * 0.5);
    return ratio * hw * (kBandFilterTaps / 2);
  }
  double delay = 0.0;
  // The first stage takes up to 8 and the second the rest: a total of 512 with hw 8 leaves 64,
  // split 8 and 8. With sw 1 no stage is added and the delay is 0.
  const int s1 = std::min(sw, 8);
  const int s2 = sw > 8 ? sw / 8 : 1;
  if (s1 > 1) {
    const double cutoff = s2 > 1 ? kStage1CutoffBeforeStage2 : settings.bandwidth / kRateAfterHw8 * 0.5;
    chain.AddStage(s1, kStageTaps, cutoff);
    delay += ratio * hw * (kStageTaps / 2);
  }
  if (s2 > 1) {
    chain.AddStage(s2, kStageTaps, settings.bandwidth / kRateAfterHw8Sw8 * 0.5);
    // This stage's input samples are s1 times longer than the first stage's, hence the extra
    // factor.
    delay += ratio * s1 * hw * (kStageTaps / 2);
  }
  return delay;
}

void IQUSBEngine::Join() {
  // Running must turn false before Wake, or a woken work thread could go back to waiting and the
  // join would hang. The joinable checks let the constructor call this with only one thread
  // started.
  StopRunning();
  work_.Wake();
  if (workThread_.joinable()) workThread_.join();
  if (usbThread_.joinable()) usbThread_.join();
}

void IQUSBEngine::USBThread() {
  DeviceInterface& transport = host_.Transport();
  CommandList stop;
  stop.AddStopStreamingIQ();
  stop.AddDisableGPIOSwitching();
  instrument::IQTransferLoop loop;
  loop.depth = depth_;
  loop.transferBytes = transferBytes_;
  loop.timeoutMs = kTransferTimeoutMs;
  loop.badTransferPauseMs = kBadTransferPauseMs;
  loop.fetch = fetch_.GetCommandPtr(0);
  // The loop keeps pointers into stop and fetch_, so stop has to live until RunIQTransfers
  // returns.
  loop.stop = stop.GetCommandPtr(0);
  loop.commandFirstOnRepost = true;
  transport.SendCommands(start_);
  instrument::RunIQTransfers(transport, loop, [this] { return Running(); }, [this](const instrument::XferResult& r) {
    // The aux block follows the samples. It is handed over first because the trigger and GPS
    // readers used below take their values from it.
    if (HandAuxBlock(r.data + iqBytesPerTransfer_)) work_.NoteGap();
    const AuxTriggerReader& triggers = host_.TriggerReader();
    StoreIQ(r.data, triggers.Triggers(), static_cast<int>(triggers.TriggerCount()));
  });
}

void IQUSBEngine::StoreIQ(const uint8_t* block, const uint32_t* triggers, int nTriggers) {
  auto* entry = work_.EntryToFill();
  // The work thread is a whole ring behind: the block is dropped, and the gap
  // goes with the next entry filled, behind the ones still waiting.
  if (entry == nullptr) return;
  DSP::Convert_16sc32fc_Sfs(reinterpret_cast<const Cplx16s*>(block), entry->samples, samplesPerTransfer_, 15);
  tuner_.Tune(entry->samples, entry->samples, samplesPerTransfer_);

  // Triggers beyond the entry's fixed array are dropped.
  const int count = std::min(nTriggers, kMaxTriggersPerBlock);
  const double ticksPerOutputSample = ratio_ * settings_.decimation;
  for (int k = 0; k < count; ++k) {
    // Gives a fractional position in output samples. With ratio_ 5 and a decimation of 4, a sample
    // lasts 20 ticks, so a trigger at tick 540 with a delay of 460 lands at 50.
    entry->triggers[static_cast<size_t>(k)] = (delayTicks_ + triggers[k]) / ticksPerOutputSample;
  }
  entry->triggerCount = count;

  AuxGPSReader& gps = host_.GPSReader();
  int64_t time = 0;
  if (gps.IsGPSDataValid()) {
    const auto delayNs = static_cast<int64_t>(std::trunc(delayTicks_ * 4.0)) +
                         GetIQStreamingDelayTimeUSB(settings_.sampleRateMode);
    // Ticks last 4 ns: with ratio_ 5 and hw 4, a block of 30720 samples spans 2457600 ns. Taking
    // this and the delay off the locked time dates the block's first sample.
    const auto blockNs = static_cast<int64_t>(std::trunc(ratio_ * (hw_ * samplesPerTransfer_) * 4.0));
    time = gps.GetLockedIQTime() - delayNs - blockNs;
    // The host-anchored time base carries on from here should GPS be lost.
    gps.SetUnlockedIQTime(time);
  } else {
    time = gps.GetUnlockedIQTime();
  }
  entry->time = time;

  // Comes last, once samples, triggers and time are all in the entry, because the work thread may
  // take it from here on.
  work_.Filled();
}

void IQUSBEngine::WorkThread() {
  // RunFilter gets the Running test so that Join can end it, and the callback passes each filtered
  // block on to Publish with its triggers and time.
  work_.RunFilter([this] { return Running(); }, ring_, [this](const Cplx32f* samples, int n, const double* triggers,
                                                               int nTriggers, int64_t time) {
    Publish(samples, n, triggers, nTriggers, time);
  });
}

}  // namespace zr
