// The qra library's soak (sim/soak/soak_run.h): a QRA50 on the simulated USB
// bus playing waveforms through the exports at random rates, frequencies
// and levels, under the bus's faults on its sample stream and its control
// requests, and the unit leaving the bus. A waveform is sound when the unit
// took every sample the resampling owes it, carrying the tone.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "qra/core/qra_api.h"
#include "sim/qra/cal_image_builder.h"
#include "sim/qra/simulated_generator.h"
#include "sim/soak/soak_run.h"
#include "sim/soak/tone_check.h"
#include "sim/soak/usb_faults.h"
#include "sim/soak/usb_soak_host.h"

namespace {

using soak::Bound;
using soak::FaultKind;

constexpr int kSerial = 10000050;
constexpr int kCalibrationFirstPage = 512;
constexpr std::uint8_t kStreamEndpoint = 0x01;
constexpr std::uint8_t kControlEndpoint = 0x00;
constexpr double kToneAmplitude = 0.5;  // of full scale
constexpr std::size_t kCapturedSamples = 1 << 18;

// Not injected, as a QRA50 cannot produce them: an overflow, a unit that
// stops sending, a bad header and short replies need data streamed in, and
// the unit only takes samples in and answers control requests of fixed length.
constexpr soak::FaultSwitch kFaults[] = {
    {FaultKind::kTimeOut, true},       {FaultKind::kStall, true},         {FaultKind::kTransferError, true},
    {FaultKind::kRefusedSubmit, true}, {FaultKind::kShortTransfer, true}, {FaultKind::kUnplug, true},
    {FaultKind::kReplug, true},
};

class QraSoak final : public soak::Driver {
 public:
  QraSoak()
      : unit_(Plug()),
        bus_(unit_, [unit = unit_] { return unit->Description(); }, {kStreamEndpoint, kControlEndpoint}) {}

  const char* Family() const override { return "qra"; }
  std::span<const soak::FaultSwitch> FaultTable() const override { return kFaults; }

  int Open(soak::Calls& calls) override {
    return calls.Run("qraOpenDeviceBySerial", Bound::kOpenClose,
                     [&] { return qraOpenDeviceBySerial(&handle_, kSerial); });
  }
  int Close(soak::Calls& calls) override {
    return calls.Run("qraCloseDevice", Bound::kOpenClose, [&] { return qraCloseDevice(handle_); });
  }
  int Abort(soak::Calls& calls) override {
    return calls.Run("qraAbort", Bound::kQuick, [&] { return qraAbort(handle_); });
  }

  // Each setting talks to the unit.
  int Configure(soak::Calls& calls, soak::Random& random) override {
    const double rate = random.LogUniform(1e6, 20e6);
    const double frequency = random.Uniform(30e6, 6e9);
    const double level = random.Uniform(-60.0, 0.0);
    samples_ = random.Int(4096, 16384);
    cycles_ = random.Uniform(0.01, 0.1) * (random.Chance(0.5) ? 1.0 : -1.0);
    settings_ = "rate " + std::to_string(rate) + ", frequency " + std::to_string(frequency) + ", level " +
                std::to_string(level) + ", " + std::to_string(samples_) + " samples at " +
                std::to_string(cycles_) + " cycles a sample";
    int status = 0;
    const auto set = [&](const char* name, auto call) {
      const int s = calls.Run(name, Bound::kTransfer, call);
      if (s < status) status = s;
    };
    set("qraSetSampleRate", [&] { return qraSetSampleRate(handle_, rate); });
    set("qraSetFrequency", [&] { return qraSetFrequency(handle_, frequency); });
    set("qraSetLevel", [&] { return qraSetLevel(handle_, level); });
    waveform_.resize(2 * static_cast<std::size_t>(samples_));
    for (int k = 0; k < samples_; ++k) {
      const double phase = 2.0 * std::numbers::pi * cycles_ * k;
      waveform_[2 * static_cast<std::size_t>(k)] = static_cast<float>(kToneAmplitude * std::cos(phase));
      waveform_[2 * static_cast<std::size_t>(k) + 1] = static_cast<float>(kToneAmplitude * std::sin(phase));
    }
    return status;
  }

  // One waveform played whole: the unit took as many samples as the
  // resampling owes, carrying the tone at its share of the unit's rate.
  soak::Fetched Fetch(soak::Calls& calls) override {
    unit_->ClearCaptured();
    soak::Fetched fetched;
    fetched.status = calls.Run("qraOutputWaveform", Bound::kTransfer,
                               [&] { return qraOutputWaveform(handle_, waveform_.data(), samples_); });
    if (fetched.status < 0) return fetched;
    const std::uint64_t taken = unit_->SampleCount();
    const std::vector<sim::qra::CapturedSample> played = unit_->Samples();
    const auto ratio = static_cast<double>(taken) / samples_;
    const bool whole = taken > 0 && taken % static_cast<std::uint64_t>(samples_) == 0;
    // Clear of the resampling filter's start and tail.
    std::vector<float> middle;
    for (std::size_t k = played.size() / 4; k < 3 * played.size() / 4; ++k) {
      middle.push_back(played[k].i);
      middle.push_back(played[k].q);
    }
    fetched.toneSeen = whole && soak::CycleDistance(soak::CyclesPerSample(middle), cycles_ / ratio) < 0.01 / ratio;
    return fetched;
  }
  std::string Settings() const override { return settings_; }

  soak::Armed Arm(FaultKind kind, soak::Random& random) override { return bus_.Arm(kind, random); }
  bool Met(const soak::Armed& armed) override { return bus_.Met(armed); }
  void Clear(const soak::Armed& armed) override { bus_.Clear(armed); }
  // qraUSBTransferErr stays until the unit is closed.
  bool FailureNeedsReopen() const override { return true; }
  int DrainFetches() const override { return 2; }

 private:
  static std::shared_ptr<sim::qra::SimulatedGenerator> Plug() {
    auto unit = std::make_shared<sim::qra::SimulatedGenerator>(sim::qra::Model::QRA50, std::to_string(kSerial));
    sim::qra::CalImageBuilder image(sim::qra::Model::QRA50);
    image.Defaults().Date(20260101);
    for (int config = 0; config < 40; ++config) image.AmplitudeEverywhere(config, 10.0f - static_cast<float>(config));
    unit->ProgramFlash(kCalibrationFirstPage, image.Bytes());
    // The first samples of the waveform being checked only: the unit's
    // record stays small whatever the resampling makes of a waveform.
    unit->SetCaptureLimit(kCapturedSamples);
    sim::usb::Bus::Plug(unit, unit->Description());
    return unit;
  }

  soak::UsbSoakHost host_;
  std::shared_ptr<sim::qra::SimulatedGenerator> unit_;
  soak::UsbFaults bus_;
  int handle_ = -1;
  std::string settings_;
  int samples_ = 4096;
  double cycles_ = 0.05;
  std::vector<float> waveform_;
};

}  // namespace

int main(int argc, char** argv) {
  QraSoak driver;
  return soak::RunSoak(argc, argv, driver);
}
