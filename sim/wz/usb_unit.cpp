#include "sim/wz/usb_unit.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

#include "platform/assert/always_assert.h"
#include "sim/usb/bus.h"

namespace sim::wz {
namespace {

constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kCoreBandBiasRequest = 0xC5;
constexpr std::uint16_t kCoreBandBiasBytes = 2;
constexpr std::uint16_t kErasedWord = 0xFFFF;

constexpr std::uint16_t kModeSweep = 1;
constexpr std::uint16_t kModeStream = 2;
constexpr std::uint16_t kModeStreamContinuous = 3;
constexpr std::uint16_t kModeTrackingSweep = 6;

// A tracking-generator sweep holds each LO step while the accessory steps
// through its points there (the first step's skipped points left out) and
// captures each point's blocks.
std::uint64_t TrackingSweepBlocks(const CommandPacket& command) {
  std::uint64_t blocks = 0;
  bool first = true;
  for (const SweepGroup& group : command.groups) {
    std::uint64_t points = std::uint64_t{group.steps} * command.pointsPerStep;
    if (first) points -= std::min<std::uint64_t>(points, command.skippedPoints);
    first = false;
    blocks += points * group.blocksPerStep;
  }
  return blocks;
}

// A trigger this close after a block boundary is reported by the block
// before it.
constexpr int kTriggerThreshold = 6;
constexpr int kWZ50DTriggerThreshold = 10;

constexpr std::size_t kFlashHalfBytes = kFlashReadPageBytes / 2;
// Sent pairs kept for their storage: as many as a host keeps in flight.
constexpr std::size_t kSparePairs = 8;
constexpr int kDiagSlots = 7;

std::uint8_t EndpointOf(int half) { return half == 0 ? kFirstDataEndpoint : kSecondDataEndpoint; }

int SerialNumber(const std::string& text) {
  return text.size() == 8 ? std::atoi(text.c_str()) : 0;
}

// The cosine's sample at stream position `position`. The phase in whole
// cycles is dropped before the cosine, so that late positions keep their
// precision.
std::int16_t ToneSample(double amplitude, double cyclesPerSample, std::uint64_t position) {
  const double cycles = std::fmod(cyclesPerSample * static_cast<double>(position), 1.0);
  const double v = amplitude * 32767.0 * std::cos(2.0 * std::numbers::pi * cycles);
  return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// The shortest period, in samples, after which the tone repeats exactly; 0
// when there is none up to kLongestTonePeriod.
constexpr std::uint64_t kLongestTonePeriod = 1 << 16;
std::uint64_t TonePeriod(double cyclesPerSample) {
  for (std::uint64_t period = 1; period <= kLongestTonePeriod; ++period) {
    const double cycles = cyclesPerSample * static_cast<double>(period);
    if (cycles == std::floor(cycles)) return period;
  }
  return 0;
}

}  // namespace

SampleSource ToneSource(double amplitude, double cyclesPerSample) {
  // A unit builds millions of samples a sweep: a tone that repeats within a
  // short period is copied from one period built here, the same cosine at
  // each position, instead of taking a cosine per sample.
  const std::uint64_t period = TonePeriod(cyclesPerSample);
  if (period == 0) {
    return [amplitude, cyclesPerSample](std::uint64_t first, std::span<std::int16_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = ToneSample(amplitude, cyclesPerSample, first + i);
    };
  }
  // The table repeats the period up to at least a block, so that a block is
  // one or two copies: copied a period at a time, the calibration tone's
  // period of four samples took a call per four samples.
  const std::uint64_t periods = (kSamplesPerBlock + period - 1) / period;
  auto table = std::make_shared<std::vector<std::int16_t>>(periods * period);
  for (std::uint64_t i = 0; i < period; ++i) (*table)[i] = ToneSample(amplitude, cyclesPerSample, i);
  for (std::uint64_t i = period; i < table->size(); ++i) (*table)[i] = (*table)[i - period];
  return [table](std::uint64_t first, std::span<std::int16_t> out) {
    const std::vector<std::int16_t>& cycle = *table;
    std::size_t at = static_cast<std::size_t>(first % cycle.size());
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t run = std::min(out.size() - done, cycle.size() - at);
      std::copy_n(cycle.begin() + static_cast<std::ptrdiff_t>(at), run, out.begin() + static_cast<std::ptrdiff_t>(done));
      done += run;
      at = 0;
    }
  };
}

std::shared_ptr<UsbUnit> UsbUnit::Plug(UnitOptions options) {
  auto unit = std::make_shared<UsbUnit>(std::move(options));
  usb::Bus::Plug(unit, unit->Description());
  return unit;
}

UsbUnit::UsbUnit(UnitOptions options)
    : model_(options.model),
      serial_(options.serial),
      fpgaWord_(options.fpgaWord),
      sensors_(options.sensors),
      source_(options.source ? options.source : ToneSource(0.5, 1.0 / 64)),
      calibrationSource_(options.source ? options.source : ToneSource(0.5, kIfCentre / kAdcRate)),
      signal_(std::move(options.signal)),
      ifResponse_(std::move(options.ifResponse)),
      trackingInput_(std::move(options.trackingInput)),
      triggerThreshold_(options.model == Model::kWZ50D ? kWZ50DTriggerThreshold
                                                       : kTriggerThreshold),
      streamPairInterval_(options.streamPairInterval) {
  coreBandBias_.fill(kErasedWord);
  if (options.calibrationImage.empty()) {
    CalImageOptions image;
    image.model = model_;
    image.serial = SerialNumber(serial_);
    options.calibrationImage = BuildCalibrationImage(image);
  }
  flash_.Load(0, FixtureBootImage());
  flash_.Load(kCalibrationFlashOffset, options.calibrationImage);
}

usb::DeviceDescription UsbUnit::Description() const {
  return Describe(model_, serial_);
}

void UsbUnit::SetFaults(const UnitFaults& faults) {
  std::lock_guard lock(mutex_);
  const bool released = faults_.holdData && !faults.holdData;
  faults_ = faults;
  if (released) {
    // The host's transfers that ran into their time-out while the data were
    // held (a streaming host submits new ones all the while) wait for nothing
    // any more: only those still waiting are owed a buffer. One submitted
    // just now may be counted again by its own BulkInPending; its buffer then
    // waits on the bus for the next transfer, as a streaming unit's would.
    for (int half = 0; half < 2; ++half) {
      demand_[half] = sent_[half] + static_cast<std::uint64_t>(usb::Bus::WaitingInTransfers(*this, EndpointOf(half)));
    }
  }
  Deliver(0);
  Deliver(1);
}

void UsbUnit::AddTrigger(std::uint64_t sample) {
  std::lock_guard lock(mutex_);
  triggers_.insert(sample);
}

void UsbUnit::RaiseOverflow() {
  std::lock_guard lock(mutex_);
  ++overflowCounter_;
}

void UsbUnit::ChangeCalibrationState() {
  std::lock_guard lock(mutex_);
  ++calCounter_;
}

std::vector<CommandPacket> UsbUnit::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::uint64_t UsbUnit::PairsSent() const {
  std::lock_guard lock(mutex_);
  return pairsSent_;
}

bool UsbUnit::IsStreaming() const {
  std::lock_guard lock(mutex_);
  return production_ == Production::kStream;
}

std::uint64_t UsbUnit::NextSample() const {
  std::lock_guard lock(mutex_);
  return nextSample_;
}

std::array<std::uint16_t, 201> UsbUnit::CoreBandBias() const {
  std::lock_guard lock(mutex_);
  return coreBandBias_;
}

std::vector<std::uint8_t> UsbUnit::FlashPage(std::size_t page) const {
  std::lock_guard lock(mutex_);
  return flash_.ReadPage(page);
}

std::vector<std::int16_t> UsbUnit::ExpectedSamples(std::uint64_t first, std::size_t count) const {
  std::vector<std::int16_t> samples(count);
  source_(first, samples);
  for (auto& s : samples) s = static_cast<std::int16_t>(static_cast<std::uint16_t>(s) & 0xFFFC);
  return samples;
}

void UsbUnit::SetStreamTuning(const Tuning& tuning) {
  std::lock_guard lock(mutex_);
  if (signal_) signal_->SetTuning(tuning);
}

void UsbUnit::SetReferenceRatio(double ratio) {
  std::lock_guard lock(mutex_);
  if (signal_) signal_->SetReferenceRatio(ratio);
}

int UsbUnit::Control(const usb::ControlSetup& setup, std::span<std::uint8_t> data) {
  const bool biasWrite = model_ == Model::kWZ50D && setup.requestType == kVendorOut &&
                         setup.request == kCoreBandBiasRequest && setup.value == 0 &&
                         setup.index < coreBandBias_.size() && setup.length == kCoreBandBiasBytes;
  if (!biasWrite) return LIBUSB_ERROR_PIPE;
  std::lock_guard lock(mutex_);
  coreBandBias_[setup.index] = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  return kCoreBandBiasBytes;
}

void UsbUnit::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> bytes) {
  if (endpoint != kCommandEndpoint) return;
  std::lock_guard lock(mutex_);
  const CommandPacket command = ParseCommand(bytes);
  received_.push_back(command);
  Execute(command);
}

void UsbUnit::BulkInPending(std::uint8_t endpoint, int) {
  if (endpoint != kFirstDataEndpoint && endpoint != kSecondDataEndpoint) return;
  const int half = endpoint == kFirstDataEndpoint ? 0 : 1;
  if (half == 0) PaceStream();
  std::lock_guard lock(mutex_);
  if (FailingSweep()) {
    // The host submits a pair's second half right after its first: that is
    // the transfer to fail, and no fault is left armed for whatever the host
    // reads next once it gives up on the sweep.
    if (half == 0) {
      usb::Bus::InjectFault(*this, kSecondDataEndpoint,
                            usb::Fault::EndWithStatus(static_cast<libusb_transfer_status>(faults_.sweepTransferStatus)));
    }
    return;
  }
  if (flashHalves_[half]) {
    usb::Bus::QueueIn(*this, endpoint, *flashHalves_[half]);
    flashHalves_[half].reset();
    return;
  }
  ++demand_[half];
  Deliver(half);
}

void UsbUnit::PaceStream() {
  if (streamPairInterval_.count() == 0) return;
  std::chrono::steady_clock::time_point due;
  {
    std::lock_guard lock(mutex_);
    if (production_ != Production::kStream) return;
    due = std::max(std::chrono::steady_clock::now(), nextPairDue_);
    nextPairDue_ = due + streamPairInterval_;
  }
  std::this_thread::sleep_until(due);
}

void UsbUnit::Execute(const CommandPacket& command) {
  switch (command.opcode) {
    case kConfigure:
      if (command.mode == kModeSweep) {
        StartSweep(command.sweepBlocks / kBlocksPerPair);
        sweepGroups_ = command.groups;
      } else if (command.mode == kModeTrackingSweep && command.pointsPerStep > 0) {
        StartSweep(TrackingSweepBlocks(command) / kBlocksPerPair);
        sweepGroups_ = command.groups;
        trackingSkipped_ = command.skippedPoints;
        trackingPointsPerStep_ = command.pointsPerStep;
      } else if (command.mode == kModeStream && command.stopBits != 0) {
        Stop();
      } else if (command.mode == kModeStream || command.mode == kModeStreamContinuous) {
        Start(Production::kStream, 0);
        // A stream holds its one entry's LO.
        if (signal_ && !command.groups.empty()) signal_->SetTuning(TuneStep(model_, command.groups.front(), 0));
      }
      return;
    case kSelfCalSweep:
      StartSweep(command.sweepBlocks / kBlocksPerPair);
      selfCalHalf_ = command.mode;
      return;
    case kReadFlashPage: {
      const std::vector<std::uint8_t> page = flash_.ReadPage(command.page);
      const auto middle = page.begin() + static_cast<std::ptrdiff_t>(kFlashHalfBytes);
      flashHalves_[0].emplace(page.begin(), middle);
      flashHalves_[1].emplace(middle, page.end());
      if (faults_.shortFlashRead) flashHalves_[1]->pop_back();
      return;
    }
    case kWriteFlashPage:
      if (command.writeGuard == kFlashWriteGuard) flash_.Program(command.page, command.pageData);
      return;
    case kEraseFlash:
      if (command.eraseGuard == kFlashEraseGuard) flash_.Erase();
      return;
    case kPreset:
      Start(Production::kNone, 0);
      usb::Bus::Reenumerate(*this, Description());
      return;
    default:
      return;  // port and power words are only recorded
  }
}

void UsbUnit::Start(Production production, std::uint64_t pairs) {
  production_ = production;
  selfCalHalf_ = -1;
  sweepGroups_.clear();
  trackingPointsPerStep_ = 0;
  pairsOwed_ = pairs;
  demand_ = {};
  sent_ = {};
  pairs_.clear();
  pairsBuiltHere_ = 0;
}

void UsbUnit::StartSweep(std::uint64_t pairs) {
  Start(Production::kSweep, pairs);
  switch (faults_.leaveOnSweep) {
    case UnitFaults::Leave::kNever: return;
    case UnitFaults::Leave::kAndReturn: usb::Bus::Reenumerate(*this, Description()); return;
    case UnitFaults::Leave::kForGood: usb::Bus::Unplug(*this); return;
  }
}

bool UsbUnit::FailingSweep() const {
  return production_ == Production::kSweep && faults_.sweepTransferStatus != LIBUSB_TRANSFER_COMPLETED;
}

void UsbUnit::Stop() {
  // Every transfer of the stream was filled as it came, so none is left for
  // the end marker: the host's transfers all come back whole.
  if (production_ == Production::kStream) Start(Production::kNone, 0);
}

void UsbUnit::Deliver(int half) {
  if (faults_.holdData) return;
  while (production_ != Production::kNone && demand_[half] > sent_[half]) {
    if (production_ == Production::kSweep && sent_[half] >= pairsOwed_) return;
    SendHalf(half, sent_[half]);
  }
}

void UsbUnit::SendHalf(int half, std::uint64_t pair) {
  DataPair& data = PairAt(pair);
  usb::Bus::QueueIn(*this, EndpointOf(half), half == 0 ? data.buffer1 : data.buffer2);
  ++sent_[half];
  if (sent_[1 - half] > pair) {
    const auto sentPair = pairs_.find(pair);
    if (sparePairs_.size() < kSparePairs) sparePairs_.push_back(std::move(sentPair->second));
    pairs_.erase(sentPair);
    ++pairsSent_;
  }
}

DataPair& UsbUnit::PairAt(std::uint64_t pair) {
  while (pairsBuiltHere_ <= pair) {
    const std::uint64_t index = pairsBuiltHere_++;
    DataPair built;
    if (!sparePairs_.empty()) {
      built = std::move(sparePairs_.back());
      sparePairs_.pop_back();
    }
    BuildNextPair(index, built);
    pairs_.emplace(index, std::move(built));
  }
  auto it = pairs_.find(pair);
  ALWAYS_ASSERT("sim_wz_usb_unit", it != pairs_.end());
  return it->second;
}

void UsbUnit::BuildNextPair(std::uint64_t index, DataPair& pair) {
  // Every block is filled whole below: no zeroing first.
  samples_.resize(kSamplesPerPair);
  std::vector<std::int16_t>& samples = samples_;
  for (int block = 0; block < kBlocksPerPair; ++block) {
    const std::uint64_t first = nextSample_ + static_cast<std::uint64_t>(block) * kSamplesPerBlock;
    FillBlock(index, block, first,
              std::span<std::int16_t>(samples).subspan(static_cast<std::size_t>(block) * kSamplesPerBlock,
                                                       kSamplesPerBlock));
  }
  if (selfCalHalf_ >= 0 && ifResponse_) {
    constexpr int kStepsPerHalf = 288;
    for (int block = 0; block < kBlocksPerPair; ++block) {
      const std::uint64_t step = index * kBlocksPerPair + static_cast<std::uint64_t>(block);
      if (step >= kStepsPerHalf) break;
      const double gain = std::pow(10.0, ifResponse_(selfCalHalf_ * kStepsPerHalf + static_cast<int>(step)) / 20.0);
      const auto first = samples.begin() + static_cast<std::ptrdiff_t>(block) * kSamplesPerBlock;
      for (auto it = first; it != first + kSamplesPerBlock; ++it) {
        *it = static_cast<std::int16_t>(std::clamp(std::lround(*it * gain), -32768l, 32767l));
      }
    }
  }
  const PairFields fields = NextFields(nextSample_);
  nextSample_ += kSamplesPerPair;
  ++pairsBuilt_;
  BuildPairInto(fields, std::span<const std::int16_t, kSamplesPerPair>(samples), pair);
}

void UsbUnit::FillBlock(std::uint64_t pairIndex, int block, std::uint64_t first, std::span<std::int16_t> out) {
  // The self-calibration sweep sees the unit's own calibration source.
  if (selfCalHalf_ >= 0) {
    calibrationSource_(first, out);
    return;
  }
  if (!signal_) {
    source_(first, out);
    return;
  }
  if (production_ == Production::kSweep && trackingPointsPerStep_ > 0) {
    FillTrackingBlock(pairIndex * kBlocksPerPair + static_cast<std::uint64_t>(block), first, out);
    return;
  }
  if (production_ == Production::kSweep) {
    std::uint64_t at = pairIndex * kBlocksPerPair + static_cast<std::uint64_t>(block);
    for (const SweepGroup& group : sweepGroups_) {
      const std::uint64_t blocks = std::uint64_t{group.blocksPerStep} * group.steps;
      if (group.blocksPerStep == 0 || at >= blocks) {
        at -= std::min(at, blocks);
        continue;
      }
      signal_->SetTuning(TuneStep(model_, group, static_cast<int>(at / group.blocksPerStep)));
      break;
    }
  }
  signal_->Fill(first, out);
}

void UsbUnit::FillTrackingBlock(std::uint64_t block, std::uint64_t first, std::span<std::int16_t> out) {
  // A block a tracking sweep cannot place stays silent.
  const std::uint16_t blocksPerPoint = sweepGroups_.empty() ? 0 : sweepGroups_.front().blocksPerStep;
  if (blocksPerPoint == 0) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  const std::uint64_t point = block / blocksPerPoint;
  std::uint64_t step = (point + trackingSkipped_) / trackingPointsPerStep_;
  SignalSource input = *signal_;
  for (const SweepGroup& group : sweepGroups_) {
    if (step >= group.steps) {
      step -= group.steps;
      continue;
    }
    input.SetTuning(TuneStep(model_, group, static_cast<int>(step)));
    break;
  }
  if (trackingInput_) input.SetTones(trackingInput_(point));
  input.Fill(first, out);
}

PairFields UsbUnit::NextFields(std::uint64_t firstSample) {
  PairFields f;
  f.fpgaWord = fpgaWord_;
  f.calCounter = calCounter_;
  f.overflowCounter = overflowCounter_;
  f.diagSlot = static_cast<std::uint16_t>(pairsBuilt_ % kDiagSlots);
  switch (f.diagSlot) {
    case 0: f.diagValue = sensors_.slot0; break;
    case 1: f.diagValue = sensors_.slot1; break;
    case 2: f.diagValue = sensors_.slot2; break;
    case 3: f.diagValue = sensors_.slot3; break;
    case 4:
      f.diagValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sensors_.temperatureC * 16.0)));
      break;
    default: break;
  }
  const bool framingError = faults_.framingErrors > 0;
  if (framingError) --faults_.framingErrors;

  triggers_.erase(triggers_.begin(), triggers_.lower_bound(firstSample));
  for (int t = 0; t < kBlocksPerPair; ++t) {
    if (t == 1 && framingError) ++frame_;
    f.frame[t] = frame_++;
    // A block reports the triggers from its threshold position up to the
    // threshold position of the next block.
    const std::uint64_t start = firstSample + static_cast<std::uint64_t>(t) * kSamplesPerBlock;
    auto first = triggers_.lower_bound(start + triggerThreshold_);
    const auto last = triggers_.lower_bound(start + kSamplesPerBlock + triggerThreshold_);
    if (first != last) {
      triggerCounter_ = static_cast<std::uint16_t>(triggerCounter_ + std::distance(first, last));
      const std::uint64_t offset = *first - start;
      f.triggerPosition[t] = static_cast<std::uint16_t>(
          offset >= static_cast<std::uint64_t>(kSamplesPerBlock) ? offset - kSamplesPerBlock : offset);
    }
    f.triggerCounter[t] = triggerCounter_;
  }
  return f;
}

}  // namespace sim::wz
