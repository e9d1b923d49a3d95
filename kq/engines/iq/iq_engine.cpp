#include "kq/engines/iq/iq_engine.h"

#include <algorithm>

#include "kq/core/model/sampling.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/iq/stream_levels.h"
#include "kq/engines/shared/sweep_steps.h"
#include "platform_on_dsp/ipp/ipp_complex.h"
#include "platform_on_dsp/ipp/ipp_copy.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"

namespace kq {
namespace {

// Correction bins are 2048-point FFT bins at the stream rate.
constexpr double kBinHz = kSampleRateHz / Decimator::kCorrectionBins;
// Bins this far out (121.5 kHz and more) take the centre's correction
// without an IF offset; only the band inside is shaped by the IF flatness.
constexpr int kFirstOuterBin = 512;
constexpr int kLastOuterBin = 1535;
// Stream packets (4096 samples) per block.
constexpr int kPacketsPerBlock = Decimator::kBlockSamples / DeviceInterface::kStreamPacketSamples;
// The pending count's value that releases a sweep getter on destruction.
constexpr int32_t kReleasePending = 16;
// The worker's pause after a failed read before it reads again: a bridge
// that left the bus fails every read at once, and the loop would hold a core.
constexpr int kFailedReadPauseMs = 10;
// One sample period at 486111.111 samples per second, in seconds: the step
// of the I/Q ring's start time.
constexpr double kSamplePeriod = 2.0571428571433274e-6;

}  // namespace

IQEngine::IQEngine(const EngineHost& host)
    : StreamPacketGetters(host),
      decimationLog2_(host.settings->iqDecimationLog2),
      samplesPerPacket_(Decimator::kBlockSamples >> host.settings->iqDecimationLog2),
      nativeCenter_(host.corrections->ActualToNativeFreq(host.settings->centerFreq)),
      ifType_(StreamIFType(nativeCenter_, host.settings->refLevel)),
      buffer_(bufferStore_, kSamplePeriod),
      decimator_(host.settings->iqDecimationLog2, host.settings->iqBandwidth / kSampleRateHz),
      nco_(Decimator::kBlockSamples, 0.0, 0.0),
      block_(Decimator::kBlockSamples),
      packet_(DeviceInterface::kStreamPacketSamples),
      conversion_(samplesPerPacket_),
      correction_(Decimator::kCorrectionBins) {
  buffer_.Resize(kRingPackets * samplesPerPacket_);
  for (AlignedArray<Ipp64fc>& slot : ring_) slot = AlignedArray<Ipp64fc>(samplesPerPacket_);
  running_ = true;
  worker_ = std::thread([this] { WorkThread(); });
  instrument::SetThreadPriorityRealTime(worker_);
}

IQEngine::~IQEngine() {
  running_ = false;
  pending_ = kReleasePending;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
    changed_.notify_all();
  }
  gate_.WaitUntilEmpty();
  worker_.join();
}

kqStatus IQEngine::GetSweep(float* iq, float*) { return TakePacket(iq, true); }
kqStatus IQEngine::GetSweep(double* iq, double*) { return TakePacket(iq, false); }

void IQEngine::WaitForBlock() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return ready_ || usbError_.load(); });
  ready_ = false;
}

template <typename T>
kqStatus IQEngine::TakePacket(T* out, bool untilPending) {
  const GetterGate::Scope scope(gate_);
  if (!running_) return kqNoError;
  if (untilPending) {
    while (pending_.load() <= 0) {
      if (usbError_.load()) return Result();
      WaitForBlock();
    }
  } else if (pending_.load() <= 0) {
    WaitForBlock();
  }
  --pending_;
  const int index = readIndex_.load();
  {
    // A reader the worker has lapped may be on the slot being written next;
    // the lock keeps it from copying half of one block and half of another.
    const std::lock_guard<std::mutex> lock(mutex_);
    const Ipp64fc* slot = ring_[static_cast<size_t>(index)].get();
    for (int i = 0; i < samplesPerPacket_; ++i) {
      out[2 * i] = static_cast<T>(slot[i].re);
      out[2 * i + 1] = static_cast<T>(slot[i].im);
    }
  }
  readIndex_ = index + 1 == kRingPackets ? 0 : index + 1;
  return Result();
}

kqStatus IQEngine::GetIQ(kqIQPacket* p) {
  const GetterGate::Scope scope(gate_);
  if (!running_) return kqNoError;
  if (p->purge != 0) buffer_.Clear();
  auto* samples = reinterpret_cast<Ipp32fc*>(p->iqData);
  const int decimation = 1 << decimationLog2_;
  int remaining = p->iqCount;
  int got = 0;
  int offset = 0;
  while (running_ && remaining > 0) {
    if (buffer_.SamplesInBuffer() == 0) {
      // No block is coming for the rest of the request: return the failure now.
      if (usbError_.load()) break;
      WaitForBlock();
    }
    // The packet's time is that of its first sample: taken until a read has
    // delivered something, never again later in the call (a read that finds
    // the ring empty midway would give the time of a sample in the middle).
    if (offset == 0) {
      buffer_.Inspect([&](const instrument::IQStartTime& start) { start.GetStartingTime(p->sec, p->milli); });
    }
    buffer_.Read(samples + offset, remaining, got, decimation);
    remaining -= got;
    offset += got;
  }
  p->dataRemaining = static_cast<int>(buffer_.SamplesInBuffer());
  p->sampleLoss = buffer_.SampleLoss();
  return Result();
}

void IQEngine::BuildCorrectionArray() {
  ConfigCorrections(*host_.usb, *host_.corrections, host_.settings->preamp);
  const int atten = host_.settings->attenInUse;
  const int gain = host_.settings->gainInUse;
  for (int k = 0; k < Decimator::kCorrectionBins; ++k) {
    if (k >= kFirstOuterBin && k <= kLastOuterBin) {
      correction_[k] = host_.corrections->GetCorrectionAt(nativeCenter_, atten, gain, ifType_, 0.0, -1);
      continue;
    }
    const double offset = (k <= Decimator::kCorrectionBins / 2 ? k : k - Decimator::kCorrectionBins) * kBinHz;
    correction_[k] = host_.corrections->GetCorrectionAt(nativeCenter_ + offset, atten, gain, ifType_, offset, -1);
  }
}

void IQEngine::WorkThread() {
  ChooseStreamLevels(*host_.settings, *host_.corrections, [this] {
    BuildCorrectionArray();
    return *std::min_element(correction_.get(), correction_.get() + correction_.size());
  });
  // The host decimates: the digitizer is left as it is.
  const StreamTuning tuning =
      ProgramStreamReceiver(*host_.usb, *host_.corrections, StreamSetupFor(*host_.settings, nativeCenter_, ifType_, 0));
  decimator_.ApplyCorrections(correction_.get());
  nco_.SetFreq(tuning.CorrectionCyclesPerSample());

  host_.usb->StartStreaming();
  for (std::int64_t index = 0; running_; ++index) {
    if (!ReadBlock()) {
      ReportFailedRead();
      continue;
    }
    nco_.GenerateTones();
    nco_.Tune_I(block_.get());
    decimator_.Process(block_.get());
    if (tuning.flipped) ippsConj_64fc(block_.get(), block_.get(), samplesPerPacket_);
    Publish(block_.get(), index);
  }
  host_.usb->StopStreaming();
}

bool IQEngine::ReadBlock() {
  for (int quarter = 0; quarter < kPacketsPerBlock; ++quarter) {
    if (host_.usb->GetStreamingPacket(packet_.get()) < 0) return false;
    Ipp64fc* dst = block_.get() + quarter * DeviceInterface::kStreamPacketSamples;
    for (int i = 0; i < DeviceInterface::kStreamPacketSamples; ++i) dst[i] = {packet_[i].real(), packet_[i].imag()};
  }
  return true;
}

void IQEngine::ReportFailedRead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    usbError_ = true;
    ready_ = true;
  }
  changed_.notify_all();
  instrument::SystemSleep(kFailedReadPauseMs);
}

void IQEngine::Publish(const Ipp64fc* block, std::int64_t index) {
  const int slot = writeIndex_.load();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ippsCopy_64fc(block, ring_[static_cast<size_t>(slot)].get(), samplesPerPacket_);
  }
  ippsConvert_64f32f(reinterpret_cast<const Ipp64f*>(block), reinterpret_cast<Ipp32f*>(conversion_.get()),
                     2 * samplesPerPacket_);
  // The time of the block's first sample, counted from the start of the
  // stream, so that a reader that empties the ring still sees its packets'
  // times run on with the samples.
  const double blockMs = Decimator::kBlockSamples * 1000.0 / kSampleRateHz;
  const auto ms = static_cast<std::int64_t>(static_cast<double>(index) * blockMs);
  buffer_.Append(conversion_.get(), samplesPerPacket_, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
  ++pending_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_) {
      ready_ = true;
      changed_.notify_all();
    }
  }
  writeIndex_ = slot + 1 == kRingPackets ? 0 : slot + 1;
  if (pending_.load() > kRingPackets - 1) pending_ = 0;
}

}  // namespace kq
