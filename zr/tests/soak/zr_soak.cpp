// The zr library's soak (sim/soak/soak_run.h): a ZR80A on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that stops answering, aux
// blocks with a bad magic word, and the unit leaving the bus.

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "sim/soak/client_buffers.h"
#include "sim/soak/soak_run.h"
#include "sim/soak/temporary_folder.h"
#include "sim/soak/usb_faults.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/model/sampling.h"
#include "zr/core/zr_api.h"

namespace {

using soak::Bound;
using soak::FaultKind;

constexpr int kSerial = 20250701;
constexpr double kToneHz = 1.2345e9;
constexpr double kToneDbm = -30.0;

// Short replies are not a kind of their own: the unit answers on its bulk
// data endpoint, where short transfers cut them.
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
             {sim::zr::kCommandEndpoint, sim::zr::kDataEndpoint}, [unit = unit_] { unit->PowerCycle(); }) {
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
    int status = 0;
    const int atten = random.Int(-1, 2);
    // Above the tone, so that the converter never clips it.
    const double reference = random.Uniform(-20.0, 0.0);
    calls.Set(status, "zrSetAttenuator", [&] { return zrSetAttenuator(handle_, atten); });
    calls.Set(status, "zrSetRefLevel", [&] { return zrSetRefLevel(handle_, reference); });
    settings_ = "atten " + std::to_string(atten) + ", reference " + std::to_string(reference) + " dBm, ";
    if (streaming_) {
      ConfigureIQ(calls, random, status);
    } else {
      ConfigureSweep(calls, random, status);
    }
    return status;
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
      return;
    }
    unit_->Analyzer().SetFaults({});
    // A unit whose data stopped is back only once restarted: the spectra it
    // computed but never sent go with the restart.
    if (armed.kind == FaultKind::kStopsSending) unit_->PowerCycle();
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

  void ConfigureSweep(soak::Calls& calls, soak::Random& random, int& status) {
    constexpr ZrSweepSpeed kSpeeds[] = {zrSweepSpeedAuto, zrSweepSpeedNormal, zrSweepSpeedFast};
    constexpr ZrWindowType kWindows[] = {zrWindowFlatTop,  zrWindowNuttall,     zrWindowBlackman,
                                         zrWindowHamming, zrWindowGaussian6dB, zrWindowRect};
    const soak::Span s = soak::SpanAround(kToneHz, 1e6, 200e6, random);
    const double rbw = random.LogUniform(s.span / 4000.0, s.span / 40.0);
    const ZrSweepSpeed speed = random.Pick(kSpeeds);
    const ZrWindowType window = random.Pick(kWindows);
    const ZrDetector detector = random.Chance(0.5) ? zrDetectorAverage : zrDetectorMinMax;
    const auto units = static_cast<ZrVideoUnits>(random.Int(0, 3));
    const ZrScale scale = random.Chance(0.5) ? zrScaleLog : zrScaleLin;
    linear_ = scale == zrScaleLin;
    settings_ += "sweep centre " + std::to_string(s.center) + ", span " + std::to_string(s.span) + ", rbw " +
                 std::to_string(rbw) + ", speed " + std::to_string(speed) + ", window " + std::to_string(window);
    calls.Set(status, "zrSetSweepSpeed", [&] { return zrSetSweepSpeed(handle_, speed); });
    calls.Set(status, "zrSetSweepCenterSpan", [&] { return zrSetSweepCenterSpan(handle_, s.center, s.span); });
    calls.Set(status, "zrSetSweepCoupling", [&] { return zrSetSweepCoupling(handle_, rbw, rbw, 0.001); });
    calls.Set(status, "zrSetSweepDetector", [&] { return zrSetSweepDetector(handle_, detector, units); });
    calls.Set(status, "zrSetSweepScale", [&] { return zrSetSweepScale(handle_, scale); });
    calls.Set(status, "zrSetSweepWindow", [&] { return zrSetSweepWindow(handle_, window); });
    if (status < 0) return;
    status = calls.Run("zrConfigure", Bound::kTransfer, [&] { return zrConfigure(handle_, zrModeSweeping); });
    if (status < 0) return;
    double start = 0.0, bin = 0.0;
    int points = 0;
    calls.Set(status, "zrGetSweepParameters",
              [&] { return zrGetSweepParameters(handle_, &actualRbw_, nullptr, &start, &bin, &points); });
    trace_.Prepare(points, start, bin);
  }

  void ConfigureIQ(soak::Calls& calls, soak::Random& random, int& status) {
    const int decimation = random.PowerOfTwo(3, 10);
    rate_ = zr::kBaseSampleRate / decimation;
    offset_ = soak::ToneOffset(rate_, random);
    const bool sixteenBit = random.Chance(0.5);
    const ZrBool filter = random.Chance(0.5) ? zrTrue : zrFalse;
    const auto queueMs = static_cast<float>(random.Uniform(5.3, 41.9));
    settings_ += "I/Q decimation " + std::to_string(decimation) + (sixteenBit ? ", 16-bit" : ", float") +
                 ", tone offset " + std::to_string(offset_) + ", queue " + std::to_string(queueMs) + " ms";
    calls.Set(status, "zrSetIQCenterFreq", [&] { return zrSetIQCenterFreq(handle_, kToneHz - offset_); });
    calls.Set(status, "zrSetIQSampleRate", [&] { return zrSetIQSampleRate(handle_, decimation); });
    calls.Set(status, "zrSetIQDataType",
              [&] { return zrSetIQDataType(handle_, sixteenBit ? zrDataType16sc : zrDataType32fc); });
    calls.Set(status, "zrSetIQBandwidth", [&] { return zrSetIQBandwidth(handle_, filter, 0.8 * rate_); });
    calls.Set(status, "zrSetIQQueueSize", [&] { return zrSetIQQueueSize(handle_, queueMs); });
    if (status < 0) return;
    status = calls.Run("zrConfigure", Bound::kTransfer, [&] { return zrConfigure(handle_, zrModeIQStreaming); });
    if (status < 0) return;
    calls.Set(status, "zrGetIQParameters", [&] { return zrGetIQParameters(handle_, &rate_, nullptr); });
    // A twentieth of a second a fetch, within limits.
    iq_.Prepare(std::clamp(static_cast<int>(rate_ / 20.0), 4096, 262144), sixteenBit);
  }

  soak::Fetched FetchSweep(soak::Calls& calls) {
    soak::Fetched fetched;
    fetched.status = calls.Run("zrGetSweep", Bound::kTransfer,
                               [&] { return zrGetSweep(handle_, trace_.Min(), trace_.Max(), nullptr); });
    if (fetched.status >= 0) fetched.toneSeen = trace_.ShowsTone(kToneHz, std::max(3.0 * trace_.Bin(), 2.0 * actualRbw_), linear_);
    return fetched;
  }

  soak::Fetched FetchIQ(soak::Calls& calls) {
    int loss = 0;
    soak::Fetched fetched;
    fetched.status = calls.Run("zrGetIQ", Bound::kTransfer, [&] {
      return zrGetIQ(handle_, iq_.Data(), iq_.Samples(), nullptr, 0, nullptr, zrFalse, &loss, nullptr);
    });
    fetched.lossFlag = loss != 0;
    if (fetched.status >= 0) fetched.toneSeen = iq_.ShowsTone(offset_ / rate_);
    return fetched;
  }

  soak::TemporaryFolder folder_;
  std::shared_ptr<sim::zr::UsbUnit> unit_;
  soak::UsbFaults bus_;
  int handle_ = -1;
  bool streaming_ = false;
  std::string settings_;
  double actualRbw_ = 0.0;
  bool linear_ = false;  // the sweep's scale: millivolts
  soak::TraceBuffers trace_;
  double rate_ = 0.0;
  double offset_ = 0.0;  // of the tone from the I/Q centre, Hz
  soak::IQBuffer iq_;
};

}  // namespace

int main(int argc, char** argv) {
  ZrSoak driver;
  return soak::RunSoak(argc, argv, driver);
}
