// The device's part of a tracking-generator sweep: the fetch that runs its
// passes (the plans build its engine). The engine's rows come through
// StoreData like a sweep's.

#include <chrono>

#include "wz/core/device/wz_device.h"

namespace wz {
namespace {

constexpr int kPrimaryPass = 0;
constexpr int kSecondaryPass = 1;

// A pass's rows are all stored once the transport has read its data, so
// this bounds only the worker's spectra of them: generous, for a loaded
// machine under a sanitizer.
constexpr std::chrono::milliseconds kPassProcessingBound{60000};

}  // namespace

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

}  // namespace wz
