/*
 * Turns the unit's transfers into a ring of tuned, decimated, time-stamped samples. The
 * constructor sizes the buffers, sets the fine tuner and designs the low-pass stages from a plan;
 * only then do the threads start. The acquisition thread sends the start command, cycles
 * transfers, converts and tunes each block into the work store, and the filter thread decimates
 * stored blocks into the ring that GetIQ fetches from. Both loops poll the same running flag,
 * which Stop clears before it joins them.
 */
#include "yq/engines/iq/iq_engine.h"

#include <cmath>

#include "dsp/convert.h"
#include "instrument/base/thread_priority.h"
#include "instrument/engines/engine_build.h"
#include "instrument/engines/iq/iq_transfer_loop.h"
#include "yq/core/model/sampling.h"

namespace yq {

namespace {

// Must equal the plan's packet count per transfer: the plan's fetch command asks for the packets
// that the transfer size worked out here has to hold.
constexpr int kEnginePacketsPerTransferAtHw1 = 64;
// Rates the host stages' cutoffs refer to: after the unit's decimation by 4
// and after a first stage of 16.
constexpr double kRateAfterHw4 = kSampleRate / 4;
// Host stages exist only when the unit already decimates by 4, and a second one only behind a
// first of 16, so these two fixed rates cover each case.
constexpr double kRateAfterStage16 = kRateAfterHw4 / 16;
constexpr double kStage1CutoffBeforeStage2 = 0.025;

}  // namespace

// At hw 4 a transfer is 15 data packets of 2048 samples, 30720 in all, plus one packet's room for
// the aux block. Later initialisers read earlier members, so the declaration order in the class
// matters.
IQEngine::IQEngine(EngineHost& host, const IQSettings& settings, const IQPlan& plan)
    : IQStreamOutput(host, plan.patch.gainOffset),
      transport_(host.Transport()),
      settings_(settings),
      plan_(plan),
      hw_(plan.hwDecimation),
      stages_(SplitSoftwareDecimation(plan.swDecimation)),
      depth_(settings.queueSize),
      dataBytesPerTransfer_((kEnginePacketsPerTransferAtHw1 / plan.hwDecimation - 1) * kDataPacketBytes),
      samplesPerTransfer_((kEnginePacketsPerTransferAtHw1 / plan.hwDecimation - 1) * kSamplesPerDataPacket),
      transferBytes_(dataBytesPerTransfer_ + kDataPacketBytes),
      work_(samplesPerTransfer_) {
  // The sample rate and actual bandwidth used here are the ones PlanIQ writes into the settings,
  // so the plan must be built first.
  ring_.marks().SetSampleRate(settings.sampleRate);
  // Room for half a second of output, held as complex floats whatever type the client asked for.
  ring_.Resize(static_cast<int>(settings.sampleRate * 0.5), instrument::IQGapMarks::kComplex32f);

  // Cycles per unit-rate sample that take the centre from where the front end
  // put it to 0 Hz; the tuner wraps a negative shift, and one that rounds to
  // a whole cycle, into its range.
  const double hwRate = kSampleRate / hw_;
  // A centre 240 kHz above the tuned frequency at hw 4 gives -240 kHz / 15.36 MS/s = -0.015625
  // cycles a sample.
  tuner_.Init(-(settings.centerFreq - plan.patch.tunedFreq) / hwRate, samplesPerTransfer_, hw_ > 3);

  const double bandwidth = settings.actualBandwidth;
  if (stages_.stage1 > 1) {
    const int taps = StageTaps(stages_.stage1);
    // Cutoffs are half the bandwidth over the stage's input rate. Ahead of a second stage the
    // first needs only to suppress aliases: 0.025 of 15.36 MS/s is 384 kHz, wider than the final
    // band, which stage 2 then sets.
    const double cutoff = stages_.stage2 > 1 ? kStage1CutoffBeforeStage2 : bandwidth / kRateAfterHw4 * 0.5;
    work_.Decimation().AddStage(stages_.stage1, taps, cutoff);
    filterDelay_ += hw_ * (taps / 2);
  }
  if (stages_.stage2 > 1) {
    const int taps = StageTaps(stages_.stage2);
    work_.Decimation().AddStage(stages_.stage2, taps, bandwidth / kRateAfterStage16 * 0.5);
    // Taps of stage 2 are spaced stage1 * hw full-rate samples apart. For decimation 128 (4, 16,
    // 2) the delay is 4 * 1024 + 16 * 128 * 4 = 12288 samples.
    filterDelay_ += stages_.stage1 * (taps / 2) * hw_;
  }
}

YqStatus IQEngine::Create(EngineHost& host, const IQSettings& settings, const IQPlan& plan,
                          std::unique_ptr<IQEngine>& engine) {
  return CreateEngine(
      engine, instrument::EngineBuildStatuses{yqNoError, yqAllocationErr, yqInvalidConfigurationErr},
      [&] { return std::unique_ptr<IQEngine>(new IQEngine(host, settings, plan)); },
      [](IQEngine& created) {
        created.StartThreads();
        return true;
      });
}

void IQEngine::StartThreads() {
  try {
    // The consumer starts before the producer. If a later step throws, whatever already runs is
    // stopped and joined before the exception goes on.
    filterThread_ = std::thread([this] { FilterThread(); });
    instrument::SetThreadName(filterThread_, work_.Decimation().StageCount() > 0 ? "YQ IQ DS and Filter Thread" : "YQ IQ Filter Thread");
    instrument::SetThreadPriorityAboveNormal(filterThread_);
    acquisitionThread_ = std::thread([this] { AcquisitionThread(); });
    instrument::SetThreadName(acquisitionThread_, "YQ IQ Acquisition Thread");
    instrument::SetThreadPriorityTimeCritical(acquisitionThread_);
  } catch (...) {
    Stop();
    throw;
  }
}

void IQEngine::Stop() {
  // The flag falls before the wake-up, so that a filter thread roused from its wait sees it and
  // leaves. The joinable checks allow a partial start and a second call from the destructor.
  StopRunning();
  work_.Wake();
  if (filterThread_.joinable()) filterThread_.join();
  if (acquisitionThread_.joinable()) acquisitionThread_.join();
}

IQEngine::~IQEngine() { Stop(); }

// ------------------------------------------------------ acquisition thread

void IQEngine::AcquisitionThread() {
  CommandList stop;
  stop.StartNewCommand();
  stop.AddStopIQ();
  instrument::IQTransferLoop loop;
  loop.depth = depth_;
  loop.transferBytes = transferBytes_;
  loop.timeoutMs = kTransferTimeoutMs;
  loop.badTransferPauseMs = kBadTransferPauseMs;
  loop.fetch = plan_.fetch.GetCommandBytes(0);
  loop.stop = stop.GetCommandBytes(0);
  transport_.SendCommands(plan_.start);
  instrument::RunIQTransfers(
      transport_, loop, [this] { return Running(); },
      [this](const instrument::XferResult& result) {
        // The aux block comes first: it refreshes the trigger and GPS readers from which this
        // block's trigger and time are then taken. A gap is noted before the block that follows it
        // is stored.
        if (HandAuxBlock(result.data + dataBytesPerTransfer_)) work_.NoteGap();
        const AuxTriggerReader::Trigger trigger = host_.TriggerReader().LastBlockTrigger();
        StoreIQ(result.data, trigger.triggered, trigger.offsetTicks);
      });
}

void IQEngine::StoreIQ(const uint8_t* transfer, bool triggered, int64_t triggerTicks) {
  auto* entry = work_.EntryToFill();
  if (entry == nullptr) {
    // The filter thread is a whole store behind: the block is dropped, and
    // the filter thread marks the gap where it lies.
    NoteDataLoss();
    return;
  }
  Cplx32f* block = entry->samples;
  DSP::Convert_DCOffset_16sc32fc(reinterpret_cast<const Cplx16s*>(transfer), block, kConverterOffset,
                                 samplesPerTransfer_);
  // Tuned in place before any decimation, because the low-pass stages are centred on 0 Hz.
  tuner_.Tune(block, block, samplesPerTransfer_);

  // Trigger ticks count from the block's first sample; the filters delay the
  // samples that show it.
  entry->triggerCount = triggered ? 1 : 0;
  // The result is in output samples: with a delay of 12288 and decimation 128, a trigger at tick 0
  // lands at 96. Without a trigger the value is written too, but the count of 0 voids it.
  entry->triggers[0] = (static_cast<double>(triggerTicks) + kTicksPerSample * filterDelay_) /
                     (kTicksPerSample * settings_.decimation);
  // The aux packet is stamped at the end of the block's data.
  const auto filterNs = static_cast<int64_t>(std::trunc(kTicksPerSample * filterDelay_ * kTickNanos));
  // At hw 4 the 30720 samples span 122880 full-rate samples, or 2 ms.
  const auto blockNs = static_cast<int64_t>(
      std::trunc(static_cast<double>(samplesPerTransfer_) * hw_ * kTicksPerSample * kTickNanos));
  entry->time = host_.GPSReader().GetLockedIQTime() - filterNs - blockNs;

  // Hands the entry over, so its samples, trigger and time must all be written by now.
  work_.Filled();
}

// ----------------------------------------------------------- filter thread

void IQEngine::FilterThread() {
  work_.RunFilter([this] { return Running(); }, ring_,
                  [this](const Cplx32f* samples, int n, const double* triggers, int nTriggers, int64_t time) {
                    Publish(samples, n, triggers, nTriggers, time);
                  });
}

// ------------------------------------------------------------ client thread

YqStatus IQEngine::GetIQ(void* data, int count, double* triggers, int triggerCount, int64_t* timestamp,
                         YqBool purge, int* sampleLoss, int* samplesRemaining) {
  instrument::IQFetch fetch;
  fetch.data = data;
  fetch.count = count;
  fetch.type = settings_.dataType == yqDataType16sc ? instrument::IQGapMarks::kComplex16s
                                                    : instrument::IQGapMarks::kComplex32f;
  fetch.triggers = triggers;
  fetch.triggerCount = triggerCount;
  instrument::IQStreamFetchEnd end;
  const YqStatus status = Fetch(fetch, purge == yqTrue, end);
  // A fetch that stopped early leaves the timestamp, loss flag and remaining count untouched.
  if (!end.reachedEnd) return status;
  if (timestamp != nullptr && fetch.delivered > 0) *timestamp = fetch.time;
  if (samplesRemaining != nullptr) *samplesRemaining = end.samplesRemaining;
  if (sampleLoss != nullptr) *sampleLoss = end.sampleLoss ? 1 : 0;
  return status;
}

}  // namespace yq
