/*
 * Streams I/Q packets from the unit to a caller through a ring of slots. The constructor sizes the
 * buffers from the decimation and starts the worker, which chooses levels, programs the receiver,
 * then reads blocks and cuts them into packets that are tuned, scaled and stored. GetSweep takes
 * one packet per call. The two sides meet in the pending count, which says whether a packet is
 * there, and the ready flag, which only ends a wait.
 */
#include "kq/arm/engines/iq/iq_engine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kq/core/model/sampling.h"
#include "kq/arm/core/transport/device_interface.h"
#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/support/vt_exception.h"
#include "kq/engines/iq/stream_levels.h"
#include "kq/engines/shared/sweep_steps.h"

namespace kqarm {
namespace {

// Samples per packet at d = 0.
constexpr int kFullPacketSamples = 16384;
constexpr int kStreamReadSamples = DeviceInterface::kStreamPacketSamples;
// The complex stream carries the calibrated power twice (+3 dB).
constexpr double kComplexStreamDb = 3.0;

// Called from the initialiser list ahead of the shift by this exponent, so a value out of range
// throws before a size is computed or the thread starts.
int CheckedDecimationLog2(int log2) {
  if (!IQEngine::ServesDecimation(log2)) {
    throw kq::vt_exception("I/Q decimation 2^" + std::to_string(log2) + " exceeds the digitizer's 16");
  }
  return log2;
}

}  // namespace

IQEngine::IQEngine(const EngineHost& host)
    : StreamPacketGetters(host),
      decimationLog2_(CheckedDecimationLog2(host.settings->iqDecimationLog2)),
      samplesPerPacket_(kFullPacketSamples >> decimationLog2_),
      blockSamples_(std::max(samplesPerPacket_, kStreamReadSamples)),
      nativeCenter_(host.corrections->ActualToNativeFreq(host.settings->centerFreq)),
      ifType_(kq::StreamIFType(nativeCenter_, host.settings->refLevel)),
      nco_(samplesPerPacket_, 0.f, 0.f),
      block_(std::make_unique<Complex32[]>(static_cast<std::size_t>(blockSamples_))) {
  for (std::unique_ptr<Complex32[]>& slot : ring_) {
    slot = std::make_unique<Complex32[]>(static_cast<std::size_t>(samplesPerPacket_));
  }
  // Set before the thread exists, or the worker could find it false and leave its loop at once.
  running_ = true;
  worker_ = std::thread([this] { WorkThread(); });
}

IQEngine::~IQEngine() {
  running_ = false;
  {
    // Taken so that a getter between testing the flag and going to sleep cannot miss the wake-up.
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
  }
  changed_.notify_all();
  gate_.WaitUntilEmpty();
  worker_.join();
  host_.usb->SetDecimation(1);
}

// ------------------------------------------------------------------ worker

void IQEngine::GetCorrection() {
  kq::ConfigCorrections(*host_.usb, *host_.corrections, host_.settings->preamp);
  correctionDb_ = host_.corrections->GetCorrectionAt(nativeCenter_, host_.settings->attenInUse,
                                                     host_.settings->gainInUse, ifType_, 0.0, -1);
}

void IQEngine::WorkThread() {
  kq::ChooseStreamLevels(*host_.settings, *host_.corrections, [this] {
    GetCorrection();
    return correctionDb_;
  });
  const kq::StreamTuning tuning =
      kq::ProgramStreamReceiver(*host_.usb, *host_.corrections,
                                kq::StreamSetupFor(*host_.settings, nativeCenter_, ifType_, 1 << decimationLog2_));
  // Decibels become an amplitude factor, hence 0.05 for 1/20: a correction of 17 dB plus the 3 dB
  // gives 10^1 = 10.
  const auto gain = static_cast<float>(std::pow(10.0, (correctionDb_ + kComplexStreamDb) * 0.05));
  // The NCO runs at the decimated rate, where the residual is 2^d times as
  // many cycles per sample; a tone's table repeats every whole cycle, so the
  // frequency is kept within [0, 1).
  const double cycles = -tuning.residualHz * (1 << decimationLog2_) / kq::kSampleRateHz;
  nco_.SetFreq(static_cast<float>(cycles - std::floor(cycles)));

  host_.usb->StartStreaming();
  while (running_) {
    ReadBlock();
    for (int offset = 0; offset < blockSamples_ && running_; offset += samplesPerPacket_) {
      Publish(block_.get() + offset, gain, tuning.flipped);
    }
  }
  host_.usb->StopStreaming();
}

void IQEngine::ReadBlock() {
  for (int offset = 0; offset < blockSamples_; offset += kStreamReadSamples) {
    Complex32* read = block_.get() + offset;
    if (host_.usb->GetStreamingPacket(read) < 0) {
      usbError_ = true;
      // What the read did not deliver must not pass for measured samples.
      std::fill_n(read, kStreamReadSamples, Complex32{});
    }
  }
}

void IQEngine::Publish(Complex32* samples, float gain, bool flipped) {
  nco_.GenerateTones();
  nco_.Tune_I(samples);
  // Conjugation follows the tuning, because it reverses the sign of the offset that the NCO
  // removes.
  if (flipped) VTippsConj_32fc(samples, samples, samplesPerPacket_);
  const int slot = writeIndex_.load();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    VTippsMulC_32f(reinterpret_cast<const float*>(samples), gain,
                   reinterpret_cast<float*>(ring_[static_cast<std::size_t>(slot)].get()), 2 * samplesPerPacket_);
  }
  writeIndex_ = slot + 1 == kRingPackets ? 0 : slot + 1;
  // A ring lapped by a reader that fell behind starts counting again: its
  // earlier packets are lost, and the reader goes on at its own index.
  std::int32_t pending = pending_.load();
  // A count of 30 becomes 31, and 31 becomes 0. When a getter lowers the count meanwhile, the
  // failed exchange reloads it and the new value is worked out again.
  while (!pending_.compare_exchange_weak(pending, pending + 1 > kRingPackets - 1 ? 0 : pending + 1)) {
  }
  ++published_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Raised after the count, so a woken getter finds the packet; the other way round it could use
    // up the flag, see 0 and sleep until the next packet.
    ready_ = true;
  }
  changed_.notify_all();
}

// ----------------------------------------------------------------- getters

bool IQEngine::TakePending() {
  std::int32_t pending = pending_.load();
  // A failed exchange reloads the count, so the loop ends with a packet taken and the old positive
  // value kept, or with 0 and nothing taken.
  while (pending > 0 && !pending_.compare_exchange_weak(pending, pending - 1)) {
  }
  return pending > 0;
}

kqStatus IQEngine::GetSweep(float* iq, float*) {
  const kq::GetterGate::Scope scope(gate_);
  while (running_) {
    if (TakePending()) {
      const int index = readIndex_.load();
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        VTippsCopy_32fc(ring_[static_cast<std::size_t>(index)].get(), reinterpret_cast<Complex32*>(iq),
                        samplesPerPacket_);
      }
      readIndex_ = index + 1 == kRingPackets ? 0 : index + 1;
      return Result();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag may be left over from a packet taken without waiting; the loop then finds nothing
    // pending and waits again.
    changed_.wait(lock, [this] { return ready_; });
    ready_ = false;
  }
  return kqNoError;
}

kqStatus IQEngine::GetSweep(double*, double*) { return Result(); }

}  // namespace kqarm
