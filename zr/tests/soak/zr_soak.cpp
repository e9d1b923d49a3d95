// The zr library's soak (sim/soak/soak_run.h): a ZR80A on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that stops answering, aux
// blocks with a bad magic word, and the unit leaving the bus.

#include <memory>
#include <string>

#include "sim/soak/client_buffers.h"
#include "sim/soak/sister_driver.h"
#include "sim/zr/iq_stream_synth.h"
#include "sim/zr/usb_unit.h"
#include "zr/core/model/sampling.h"
#include "zr/core/zr_api.h"

namespace {

using soak::FaultKind;

constexpr int kSerial = 20250701;
constexpr double kToneHz = 1.2345e9;

using Exports =
    soak::SisterExports<zrOpenDeviceBySerial, zrCloseDevice, zrAbort, zrConfigure, zrModeSweeping,
                        zrModeIQStreaming, zrGetSweepParameters, zrGetSweep, zrGetIQParameters, zrGetIQ,
                        zrSetAttenuator, zrSetRefLevel>;

class ZrSoak final : public soak::SisterDriver<ZrSoak, Exports, sim::zr::UsbUnit, sim::zr::InstrumentFaults> {
  friend class soak::SweepStreamDriver<ZrSoak>;

 public:
  ZrSoak()
      : SisterDriver("zr", kSerial, {sim::zr::kCommandEndpoint, sim::zr::kDataEndpoint}) {
    // The stream at the instrument's own rate at most: a host slowed by a
    // sanitizer then loses no blocks to a unit that outruns it.
    sim::zr::IQStreamSynth::SetPacing(1.0);
  }

  void Clear(const soak::Armed& armed) override {
    SisterDriver::Clear(armed);
    // A unit whose data stopped is back only once restarted: the spectra it
    // computed but never sent go with the restart.
    if (armed.kind == FaultKind::kStopsSending) unit_->PowerCycle();
  }

  static std::shared_ptr<sim::zr::UsbUnit> Plug() {
    sim::zr::UnitOptions options;
    options.model = sim::zr::Model::kZR80A;
    options.serial = kSerial;
    options.program = sim::zr::Program::kRun;
    auto unit = sim::zr::UsbUnit::Plug(options);
    unit->Analyzer().SetScene({{{kToneHz, kToneDbm}}, -165.0});
    return unit;
  }

 private:
  void SetSweep(soak::Calls& calls, soak::Random& random, int& status) {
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
    measurement_.linear = scale == zrScaleLin;
    measurement_.settings += "sweep centre " + std::to_string(s.center) + ", span " + std::to_string(s.span) +
        ", rbw " + std::to_string(rbw) + ", speed " + std::to_string(speed) + ", window " + std::to_string(window);
    calls.Set(status, "zrSetSweepSpeed", [&] { return zrSetSweepSpeed(handle_, speed); });
    calls.Set(status, "zrSetSweepCenterSpan", [&] { return zrSetSweepCenterSpan(handle_, s.center, s.span); });
    calls.Set(status, "zrSetSweepCoupling", [&] { return zrSetSweepCoupling(handle_, rbw, rbw, 0.001); });
    calls.Set(status, "zrSetSweepDetector", [&] { return zrSetSweepDetector(handle_, detector, units); });
    calls.Set(status, "zrSetSweepScale", [&] { return zrSetSweepScale(handle_, scale); });
    calls.Set(status, "zrSetSweepWindow", [&] { return zrSetSweepWindow(handle_, window); });
  }

  void SetIQ(soak::Calls& calls, soak::Random& random, int& status) {
    const int decimation = random.PowerOfTwo(3, 10);
    measurement_.iqRate = zr::kBaseSampleRate / decimation;
    measurement_.toneOffset = soak::ToneOffset(measurement_.iqRate, random);
    const bool sixteenBit = random.Chance(0.5);
    measurement_.sixteenBit = sixteenBit;
    const ZrBool filter = random.Chance(0.5) ? zrTrue : zrFalse;
    const auto queueMs = static_cast<float>(random.Uniform(5.3, 41.9));
    measurement_.settings += "I/Q decimation " + std::to_string(decimation) + (sixteenBit ? ", 16-bit" : ", float") +
        ", tone offset " + std::to_string(measurement_.toneOffset) + ", queue " + std::to_string(queueMs) + " ms";
    calls.Set(status, "zrSetIQCenterFreq",
              [&] { return zrSetIQCenterFreq(handle_, kToneHz - measurement_.toneOffset); });
    calls.Set(status, "zrSetIQSampleRate", [&] { return zrSetIQSampleRate(handle_, decimation); });
    calls.Set(status, "zrSetIQDataType",
              [&] { return zrSetIQDataType(handle_, sixteenBit ? zrDataType16sc : zrDataType32fc); });
    calls.Set(status, "zrSetIQBandwidth", [&] { return zrSetIQBandwidth(handle_, filter, 0.8 * measurement_.iqRate); });
    calls.Set(status, "zrSetIQQueueSize", [&] { return zrSetIQQueueSize(handle_, queueMs); });
  }

  double SweepToneHz() const { return kToneHz; }

};

}  // namespace

int main(int argc, char** argv) { return ZrSoak::Main(argc, argv); }
