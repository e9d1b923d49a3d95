// The zr library's soak (sim/soak/soak_run.h): a ZR80A on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that stops answering, aux
// blocks with a bad magic word, and the unit leaving the bus.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "instrument/base/clock_test_hooks.h"
#include "instrument/files/data_folder_test_hooks.h"
#include "sim/soak/soak_run.h"
#include "sim/soak/temporary_folder.h"
#include "sim/soak/tone_check.h"
#include "sim/soak/usb_faults.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/zr_api.h"

namespace {

using soak::Bound;
using soak::FaultKind;

constexpr int kSerial = 20250701;
constexpr double kToneHz = 1.2345e9;
constexpr double kToneDbm = -30.0;
constexpr double kNativeRate = 50e6;  // I/Q samples a second before decimation

constexpr soak::FaultSwitch kFaults[] = {
    {FaultKind::kTimeOut, true},       {FaultKind::kStall, true},         {FaultKind::kTransferError, true},
    {FaultKind::kOverflow, true},      {FaultKind::kRefusedSubmit, true}, {FaultKind::kShortTransfer, true},
    {FaultKind::kStopsSending, true},  {FaultKind::kBadHeader, true},     {FaultKind::kUnplug, true},
    {FaultKind::kReplug, true},
};

class ZrSoak final : public soak::Driver {
 public:
  ZrSoak()
      : unit_(Plug()),
        bus_(unit_, [unit = unit_] { return unit->Description(); },
             {sim::zr::kCommandEndpoint, sim::zr::kDataEndpoint}) {
    UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
    OverrideProgramDataPathForTesting(folder_.Path().string() + "/");
    // The stream at the instrument's own rate at most: a host slowed by a
    // sanitizer then loses no blocks to a unit that outruns it.
    sim::zr::IQStreamSynth::SetPacing(1.0);
  }
  ~ZrSoak() override {
    sim::usb::Bus::UnplugAll();
    OverrideProgramDataPathForTesting("");
    UseRealClockForTesting();
  }

  const char* Family() const override { return "zr"; }
  std::span<const soak::FaultSwitch> FaultTable() const override { return kFaults; }

  int Open(soak::Calls& calls) override {
    return calls.Run("zrOpenDeviceBySerial", Bound::kOpenClose,
                     [&] { return zrOpenDeviceBySerial(&handle_, kSerial); });
  }
  int Close(soak::Calls& calls) override {
    return calls.Run("zrCloseDevice", Bound::kOpenClose, [&] { return zrCloseDevice(handle_); });
  }
  int Abort(soak::Calls& calls) override {
    return calls.Run("zrAbort", Bound::kQuick, [&] { return zrAbort(handle_); });
  }

  int Configure(soak::Calls& calls, soak::Random& random) override {
    streaming_ = random.Chance(0.4);
    return streaming_ ? ConfigureIQ(calls, random) : ConfigureSweep(calls, random);
  }

  soak::Fetched Fetch(soak::Calls& calls) override { return streaming_ ? FetchIQ(calls) : FetchSweep(calls); }
  std::string Settings() const override { return settings_; }

  soak::Armed Arm(FaultKind kind, soak::Random& random) override {
    if (soak::UsbFaults::Handles(kind)) return bus_.Arm(kind, random);
    sim::zr::InstrumentFaults faults;
    faults.stopsAnswering = kind == FaultKind::kStopsSending;
    faults.badAuxMagic = kind == FaultKind::kBadHeader;
    unit_->Analyzer().SetFaults(faults);
    return {kind, kind == FaultKind::kBadHeader ? "aux blocks with a bad magic word" : soak::Name(kind), true};
  }
  bool Met(const soak::Armed& armed) override { return bus_.Met(armed); }
  void Clear(const soak::Armed& armed) override {
    if (soak::UsbFaults::Handles(armed.kind)) {
      bus_.Clear(armed);
    } else {
      unit_->Analyzer().SetFaults({});
    }
  }
  // A failed transfer leaves the transport's status at -6 until the next
  // open (the streaming engine's and the sweeps' transfers alike).
  bool FailureNeedsReopen() const override { return true; }
  // A stream's ring holds half a second; fetches take a twentieth each.
  int DrainFetches() const override { return streaming_ ? 16 : 4; }

 private:
  static std::shared_ptr<sim::zr::UsbUnit> Plug() {
    sim::zr::UnitOptions options;
    options.model = sim::zr::Model::kZR80A;
    options.serial = kSerial;
    options.program = sim::zr::Program::kRun;
    auto unit = sim::zr::UsbUnit::Plug(options);
    unit->Analyzer().SetScene({{{kToneHz, kToneDbm}}, -165.0});
    return unit;
  }

  int ConfigureSweep(soak::Calls& calls, soak::Random& random) {
    constexpr ZrSweepSpeed kSpeeds[] = {zrSweepSpeedAuto, zrSweepSpeedNormal, zrSweepSpeedFast};
    constexpr ZrWindowType kWindows[] = {zrWindowFlatTop,  zrWindowNuttall,     zrWindowBlackman,
                                         zrWindowHamming, zrWindowGaussian6dB, zrWindowRect};
    const double span = random.LogUniform(1e6, 200e6);
    const double center = kToneHz + random.Uniform(-0.35, 0.35) * span;
    const double rbw = random.LogUniform(span / 4000.0, span / 40.0);
    const ZrSweepSpeed speed = random.Pick(kSpeeds);
    settings_ = "sweep centre " + std::to_string(center) + " span " + std::to_string(span) + " rbw " +
                std::to_string(rbw) + " speed " + std::to_string(speed);
    int status = calls.Run("zrSetSweepSpeed", Bound::kQuick, [&] { return zrSetSweepSpeed(handle_, speed); });
    status = std::min<int>(status, calls.Run("zrSetSweepCenterSpan", Bound::kQuick,
                                              [&] { return zrSetSweepCenterSpan(handle_, center, span); }));
    status = std::min<int>(status, calls.Run("zrSetSweepCoupling", Bound::kQuick,
                                              [&] { return zrSetSweepCoupling(handle_, rbw, rbw, 0.001); }));
    const ZrDetector detector = random.Chance(0.5) ? zrDetectorAverage : zrDetectorMinMax;
    const auto units = static_cast<ZrVideoUnits>(random.Int(0, 3));
    status = std::min<int>(status, calls.Run("zrSetSweepDetector", Bound::kQuick,
                                              [&] { return zrSetSweepDetector(handle_, detector, units); }));
    status = std::min<int>(status, calls.Run("zrSetSweepScale", Bound::kQuick, [&] {
      return zrSetSweepScale(handle_, random.Chance(0.5) ? zrScaleLog : zrScaleLin);
    }));
    status = std::min<int>(status, calls.Run("zrSetSweepWindow", Bound::kQuick, [&] {
      return zrSetSweepWindow(handle_, random.Pick(kWindows));
    }));
    status = std::min<int>(status, SetFrontEnd(calls, random));
    if (status < 0) return status;
    status = calls.Run("zrConfigure", Bound::kTransfer, [&] { return zrConfigure(handle_, zrModeSweeping); });
    if (status < 0) return status;
    int points = 0;
    const int query = calls.Run("zrGetSweepParameters", Bound::kQuick, [&] {
      return zrGetSweepParameters(handle_, &actualRbw_, nullptr, &start_, &bin_, &points);
    });
    min_.resize(static_cast<std::size_t>(std::max(points, 0)));
    max_.resize(min_.size());
    return query < 0 ? query : status;
  }

  int ConfigureIQ(soak::Calls& calls, soak::Random& random) {
    const int decimation = random.PowerOfTwo(3, 10);
    rate_ = kNativeRate / decimation;
    // The tone inside the band the decimation passes, away from the centre.
    offset_ = random.Uniform(0.04, 0.2) * (random.Chance(0.5) ? 1.0 : -1.0) * rate_;
    sixteenBit_ = random.Chance(0.5);
    settings_ = "I/Q decimation " + std::to_string(decimation) + (sixteenBit_ ? " 16-bit" : " float") +
                " tone offset " + std::to_string(offset_);
    int status = calls.Run("zrSetIQCenterFreq", Bound::kQuick,
                           [&] { return zrSetIQCenterFreq(handle_, kToneHz - offset_); });
    status = std::min<int>(status, calls.Run("zrSetIQSampleRate", Bound::kQuick,
                                              [&] { return zrSetIQSampleRate(handle_, decimation); }));
    status = std::min<int>(status, calls.Run("zrSetIQDataType", Bound::kQuick, [&] {
      return zrSetIQDataType(handle_, sixteenBit_ ? zrDataType16sc : zrDataType32fc);
    }));
    status = std::min<int>(status, calls.Run("zrSetIQBandwidth", Bound::kQuick, [&] {
      return zrSetIQBandwidth(handle_, random.Chance(0.5) ? zrTrue : zrFalse, 0.8 * rate_);
    }));
    status = std::min<int>(status, calls.Run("zrSetIQQueueSize", Bound::kQuick, [&] {
      return zrSetIQQueueSize(handle_, static_cast<float>(random.Uniform(5.3, 41.9)));
    }));
    status = std::min<int>(status, SetFrontEnd(calls, random));
    if (status < 0) return status;
    status = calls.Run("zrConfigure", Bound::kTransfer, [&] { return zrConfigure(handle_, zrModeIQStreaming); });
    if (status < 0) return status;
    double rate = 0.0;
    const int query =
        calls.Run("zrGetIQParameters", Bound::kQuick, [&] { return zrGetIQParameters(handle_, &rate, nullptr); });
    if (query >= 0) rate_ = rate;
    // A twentieth of a second a fetch, within limits.
    samples_ = std::clamp(static_cast<int>(rate_ / 20.0), 4096, 262144);
    return query < 0 ? query : status;
  }

  // Attenuation and reference level for either mode.
  int SetFrontEnd(soak::Calls& calls, soak::Random& random) {
    const int atten = random.Int(-1, 2);
    const double reference = random.Uniform(-40.0, -10.0);
    settings_ += " atten " + std::to_string(atten) + " ref " + std::to_string(reference) + " dBm";
    const int a = calls.Run("zrSetAttenuator", Bound::kQuick, [&] { return zrSetAttenuator(handle_, atten); });
    const int r = calls.Run("zrSetRefLevel", Bound::kQuick, [&] { return zrSetRefLevel(handle_, reference); });
    return std::min(a, r);
  }

  soak::Fetched FetchSweep(soak::Calls& calls) {
    soak::Fetched fetched;
    fetched.status =
        calls.Run("zrGetSweep", Bound::kTransfer, [&] { return zrGetSweep(handle_, min_.data(), max_.data(), nullptr); });
    if (fetched.status >= 0) {
      fetched.toneSeen = soak::PeakAt(max_, start_, bin_, kToneHz, std::max(3.0 * bin_, 2.0 * actualRbw_));
    }
    return fetched;
  }

  soak::Fetched FetchIQ(soak::Calls& calls) {
    iq_.resize(2 * static_cast<std::size_t>(samples_));
    iq16_.resize(iq_.size());
    void* buffer = sixteenBit_ ? static_cast<void*>(iq16_.data()) : static_cast<void*>(iq_.data());
    int loss = 0;
    soak::Fetched fetched;
    fetched.status = calls.Run("zrGetIQ", Bound::kTransfer, [&] {
      return zrGetIQ(handle_, buffer, samples_, nullptr, 0, nullptr, zrFalse, &loss, nullptr);
    });
    fetched.lossFlag = loss != 0;
    if (fetched.status >= 0) {
      const double seen = sixteenBit_ ? soak::CyclesPerSample(std::span<const std::int16_t>(iq16_))
                                      : soak::CyclesPerSample(std::span<const float>(iq_));
      fetched.toneSeen = soak::CycleDistance(seen, offset_ / rate_) < 0.01;
    }
    return fetched;
  }

  soak::TemporaryFolder folder_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  soak::UsbFaults bus_;
  int handle_ = -1;
  std::string settings_;
  bool streaming_ = false;
  // The sweep as configured.
  double start_ = 0.0, bin_ = 0.0, actualRbw_ = 0.0;
  std::vector<float> min_, max_;
  // The stream as configured: rate, the tone's offset from the centre (Hz),
  // samples a fetch.
  double rate_ = 0.0, offset_ = 0.0;
  bool sixteenBit_ = false;
  int samples_ = 4096;
  std::vector<float> iq_;
  std::vector<std::int16_t> iq16_;
};

}  // namespace

int main(int argc, char** argv) {
  ZrSoak driver;
  return soak::RunSoak(argc, argv, driver);
}
