// The device's fetch members, one a mode, and the hand-over of what the
// transport reads to the engine of the mode in use: a sweep's and a
// tracking-generator sweep's passes, I/Q packets (and the release of the
// stream's store), real-time frames and audio.

#include <chrono>

#include "wz/core/device/wz_device.h"
#include "wz/core/data/data_block.h"
#include "wz/core/model/sampling.h"
#include "wz/engines/iq/iq_engine.h"

namespace wz {
namespace {

constexpr int kPrimaryPass = 0;
constexpr int kSecondaryPass = 1;

// A pass's rows are all stored once the transport has read its data, so
// this bounds only the worker's spectra of them: generous, for a loaded
// machine under a sanitizer.
constexpr std::chrono::milliseconds kPassProcessingBound{60000};

}  // namespace

std::shared_ptr<SweepEngineInterface> Device::CurrentSweepEngine() const {
  std::lock_guard lock(engineMutex_);
  return sweepEngine_;
}

template <typename T>
wzStatus Device::GetSweep(T* min, T* max) {
  if (mode_.load() == kModeTgSweep) return GetTgSweep(min, max);
  if (mode_.load() != kModeSweepAcq) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<SweepEngineInterface> engine = CurrentSweepEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  if (AddCommand() != wzNoError) return wzDeviceConnectionErr;
  const wzStatus swept =
      FinishSweep(*engine, [&] { return engine->GetSweep(min, max, corrections_->GetCorrectionArray()); });
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), swept);
  if (mode_.load() == kModeIdle || !engine->Running()) return wzDeviceNotConfiguredErr;
  return status;
}

wzStatus Device::AwaitSweepData() {
  // The interface thread reads the sweep's pairs and waits for the next
  // command once they are in or one has failed: the engine then waits only
  // for its own processing.
  switch (transport_->WaitUntilIdleOrGivenUp(fetchesInterrupted_)) {
    case DeviceInterface::kIdle: return static_cast<wzStatus>(transport_->TransferStatus());
    case DeviceInterface::kGivenUp: return wzAbortedErr;
    default: return wzDeviceConnectionErr;
  }
}

template wzStatus Device::GetSweep<float>(float*, float*);
template wzStatus Device::GetSweep<double>(double*, double*);

int Device::StoreData(int16_t* buffer1, int16_t* buffer2, int blocksPerStep, int blockIndex) {
  if (!initiated_.load()) return 0;
  decoder_.Decode(buffer1, buffer2, samples_.data());
  if (mode_.load() == kModeIQ) return StoreIQ(buffer1, buffer2);
  if (mode_.load() == kModeRealTime) {
    if (const std::shared_ptr<RealTimeEngine> engine = CurrentRealTimeEngine()) engine->Store(samples_.data());
    return 0;
  }
  if (mode_.load() == kModeAudio) {
    if (const std::shared_ptr<AudioEngine> engine = CurrentAudioEngine()) engine->Store(samples_.data());
    return 0;
  }
  if (mode_.load() == kModeTgSweep) {
    if (const std::shared_ptr<TGSweepEngine> engine = TgEngine()) {
      return engine->Store(samples_.data(), blocksPerStep, blockIndex);
    }
  }
  if (mode_.load() == kModeSweepAcq) {
    if (const std::shared_ptr<SweepEngineInterface> engine = CurrentSweepEngine()) {
      return engine->Store(samples_.data(), blocksPerStep, blockIndex);
    }
  }
  // Without an engine the pair only updates the diagnostics and flags, and a
  // sweep's block position moves on as the unit's does.
  if ((mode_.load() == kModeSweepAcq || mode_.load() == kModeTgSweep) && blocksPerStep > 0) {
    return (blockIndex + kBlocksPerPair) % blocksPerStep;
  }
  return 0;
}

std::shared_ptr<TGSweepEngine> Device::TgEngine() const {
  std::lock_guard lock(engineMutex_);
  return tgEngine_;
}

wzStatus Device::RunTgPass(TGSweepEngine& engine, int pass) {
  engine.InitiateSweep(pass);
  if (AddCommand(pass == kPrimaryPass ? command_ : secondCommand_) != wzNoError) return wzDeviceConnectionErr;
  // The interface thread reads the pass's pairs, each transfer bounded, and
  // waits for the next command once they are in or have failed: a failure
  // is known here at once, without waiting out the engine's bound.
  if (const wzStatus read = AwaitSweepData(); read != wzNoError) return read;
  return pass == kPrimaryPass ? engine.GetPrimaryData(kPassProcessingBound)
                              : engine.GetSecondaryData(kPassProcessingBound);
}

template <typename T>
wzStatus Device::GetTgSweep(T* min, T* max) {
  const std::shared_ptr<TGSweepEngine> engine = TgEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  wzStatus passed = RunTgPass(*engine, kPrimaryPass);
  if (passed == wzNoError && settings_->tgSecondPass) passed = RunTgPass(*engine, kSecondaryPass);
  if (mode_.load() == kModeIdle || !engine->Running()) return wzDeviceNotConfiguredErr;
  if (passed != wzNoError) {
    // The engine's rows no longer line up with the unit's points: the next
    // pass would file one point's samples under another.
    Abort();
    return passed;
  }
  // The secondary pass drives the input hard on purpose.
  decoder_.ClearAdcOverflow();
  engine->GetSweep(min, max);
  return decoder_.TakeStatus(transport_->TransferStatus(), wzNoError);
}

template wzStatus Device::GetTgSweep<float>(float*, float*);
template wzStatus Device::GetTgSweep<double>(double*, double*);

std::shared_ptr<IQEngineInterface> Device::CurrentIQEngine() const {
  std::lock_guard lock(engineMutex_);
  return iqEngine_;
}

int Device::StoreIQ(const int16_t* buffer1, const int16_t* buffer2) {
  decoder_.ParseExtTriggers(buffer1, buffer2, iqTriggers_.load());
  decoder_.UpdateTimestamp();
  if (const std::shared_ptr<IQEngineInterface> engine = CurrentIQEngine()) {
    engine->Store(samples_.data(), decoder_.Triggers(), decoder_.StreamSeconds(), decoder_.StreamNanoseconds(),
                  kSampleRate);
  }
  return 0;
}

wzStatus Device::GetIQ(wzIQPacket* packet, int32_t triggerSentinel) {
  if (!initiated_.load() || mode_.load() != kModeIQ) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<IQEngineInterface> engine = CurrentIQEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  auto* filtered = dynamic_cast<IQEngine*>(engine.get());
  if (filtered == nullptr) return wzNotSupportedErr;
  const auto got = static_cast<wzStatus>(filtered->GetIQ(packet, triggerSentinel));
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), got);
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

wzStatus Device::FreeIQBuffer() {
  if (!IsIdle()) return wzDeviceNotIdleErr;
  DestroyEngines();  // no engine may still hold the store
  instrument::IQSampleStore().swap(iqStore_);
  return wzNoError;
}

std::shared_ptr<RealTimeEngine> Device::CurrentRealTimeEngine() const {
  std::lock_guard lock(engineMutex_);
  return realTimeEngine_;
}

wzStatus Device::GetRealTimeFrame(float* min, float* max, float* density, float* persistence) {
  if (mode_.load() != kModeRealTime) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<RealTimeEngine> engine = CurrentRealTimeEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  // A frame later than the engine's wait only means that this host computes
  // slower than the stream arrives: while the unit still streams without a
  // failed transfer the wait goes on, so the caller gets the frame late
  // (with the loss counted) rather than a time-out.
  wzStatus got;
  do {
    got = static_cast<wzStatus>(engine->GetSweepFrame(min, max, density, persistence));
  } while (got == wzUSBTimeoutErr && transport_->TransferStatus() == 0 && !transport_->IsIdle() &&
           mode_.load() == kModeRealTime);
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), got);
  // An abort from another thread ended the acquisition meanwhile.
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

wzStatus Device::GetRealTimePoi(double& seconds) const {
  if (mode_.load() != kModeRealTime) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<RealTimeEngine> engine = CurrentRealTimeEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  seconds = engine->PoiTime();
  return wzNoError;
}

std::shared_ptr<AudioEngine> Device::CurrentAudioEngine() const {
  std::lock_guard lock(engineMutex_);
  return audioEngine_;
}

wzStatus Device::GetAudio(float* audio) {
  if (mode_.load() != kModeAudio) return wzDeviceNotConfiguredErr;
  const std::shared_ptr<AudioEngine> engine = CurrentAudioEngine();
  if (!engine) return wzDeviceNotConfiguredErr;
  const auto got = static_cast<wzStatus>(engine->Get(audio));
  // Audio the host dropped leaves a gap before this block.
  const wzStatus engineStatus = got == wzNoError && engine->TakeLoss() ? wzDataBreak : got;
  const wzStatus status = decoder_.TakeStatus(transport_->TransferStatus(), engineStatus);
  // An abort from another thread ended the acquisition meanwhile.
  if (mode_.load() == kModeIdle) return wzDeviceNotConfiguredErr;
  return status;
}

void Device::UpdateAudioSettings(const AudioConfig& config) {
  if (const std::shared_ptr<AudioEngine> engine = CurrentAudioEngine()) engine->UpdateSettings(config);
}

}  // namespace wz
