// The yq library's soak (sim/soak/soak_run.h): a YQ70 on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that stops answering, aux
// blocks with a bad magic word, and the unit leaving the bus.

#include <algorithm>
#include <memory>
#include <string>

#include "sim/soak/client_buffers.h"
#include "sim/soak/sister_driver.h"
#include "sim/yq/signal_source.h"
#include "sim/yq/usb_unit.h"
#include "yq/core/model/sampling.h"
#include "yq/core/yq_api.h"

namespace {

using soak::FaultKind;

// Given both to the driver's constructor and to each simulated unit, so that opening by serial
// finds the unit that was plugged in; the two must stay equal.
constexpr int kSerial = 27182818;
constexpr double kToneHz = 2.1234e9;

using Exports =
    soak::SisterExports<yqOpenDeviceBySerial, yqCloseDevice, yqAbort, yqConfigure, yqModeSweeping,
                        yqModeIQStreaming, yqGetSweepParameters, yqGetSweep, yqGetIQParameters, yqGetIQ,
                        yqSetAttenuator, yqSetRefLevel>;

// The friend declaration lets the sweep and stream driver reach the private hooks below. They draw
// random settings, record in measurement_ what was asked for, then send it through the exports.
class YqSoak final : public soak::SisterDriver<YqSoak, Exports, sim::yq::UsbUnit, sim::yq::InstrumentFaults> {
  friend class soak::SweepStreamDriver<YqSoak>;

 public:
  YqSoak()
      : SisterDriver("yq", kSerial, {sim::yq::kCommandEndpoint, sim::yq::kDataEndpoint}) {}

  // The unit comes up already in its run program, with a single steady tone as its input. The
  // sweep and I/Q settings are both placed around that same tone.
  static std::shared_ptr<sim::yq::UsbUnit> Plug() {
    sim::yq::UnitOptions options;
    options.serial = kSerial;
    options.program = sim::yq::Program::kRun;
    auto unit = sim::yq::UsbUnit::Plug(options);
    auto source = std::make_shared<sim::yq::SignalSource>();
    source->SetTones({{kToneHz, kToneDbm}});
    unit->Analyzer().SetSampleSource(source);
    // An eighth of the instrument's rate: a host slowed by a sanitizer
    // keeps up with the stream.
    unit->SetPaced(true, 8);
    return unit;
  }

 private:
  void SetSweep(soak::Calls& calls, soak::Random& random, int& status) {
    constexpr YqWindowType kWindows[] = {yqWindowFlatTop, yqWindowNuttall,     yqWindowBlackman,
                                         yqWindowHamming, yqWindowGaussian6dB, yqWindowRect};
    const soak::Span s = soak::SpanAround(kToneHz, 1e6, 200e6, random);
    // Scaled to the span: 1 MHz gives 250 Hz to 25 kHz, 200 MHz gives 50 kHz to 5 MHz. The 100 Hz
    // floor can matter only for spans below 400 kHz.
    const double rbw = std::max(random.LogUniform(s.span / 4000.0, s.span / 40.0), 100.0);
    const YqWindowType window = random.Pick(kWindows);
    const YqDetector detector = random.Chance(0.5) ? yqDetectorAverage : yqDetectorMinMax;
    // Units and scale are drawn as plain integers and cast, so these ranges must follow the
    // enumerations if those change.
    const auto units = static_cast<YqVideoUnits>(random.Int(0, 3));
    const auto scale = static_cast<YqScale>(random.Int(0, 2));
    // Assigned on every call, so a linear sweep's flag does not carry over to a later logarithmic
    // one.
    measurement_.linear = scale == yqScaleLin;
    measurement_.settings += "sweep centre " + std::to_string(s.center) + ", span " + std::to_string(s.span) +
        ", rbw " + std::to_string(rbw) + ", window " + std::to_string(window) + ", scale " + std::to_string(scale);
    calls.Set(status, "yqSetSweepCenterSpan", [&] { return yqSetSweepCenterSpan(handle_, s.center, s.span); });
    calls.Set(status, "yqSetSweepCoupling", [&] { return yqSetSweepCoupling(handle_, rbw, rbw, 0.001); });
    calls.Set(status, "yqSetSweepDetector", [&] { return yqSetSweepDetector(handle_, detector, units); });
    calls.Set(status, "yqSetSweepScale", [&] { return yqSetSweepScale(handle_, scale); });
    calls.Set(status, "yqSetSweepWindow", [&] { return yqSetSweepWindow(handle_, window); });
  }

  void SetIQ(soak::Calls& calls, soak::Random& random, int& status) {
    // The bounds are exponents: decimation runs from 8 to 1024.
    const int decimation = random.PowerOfTwo(3, 10);
    measurement_.iqRate = yq::kSampleRate / decimation;
    measurement_.toneOffset = soak::ToneOffset(measurement_.iqRate, random);
    const bool sixteenBit = random.Chance(0.5);
    measurement_.sixteenBit = sixteenBit;
    const int queue = random.Int(2, 16);
    measurement_.settings += "I/Q decimation " + std::to_string(decimation) + (sixteenBit ? ", 16-bit" : ", float") +
        ", tone offset " + std::to_string(measurement_.toneOffset) + ", queue " + std::to_string(queue);
    // Tuning below the tone by the offset puts the tone at plus that offset in the stream: an
    // offset of 100 kHz tunes to 2.1233 GHz.
    calls.Set(status, "yqSetIQCenterFreq",
              [&] { return yqSetIQCenterFreq(handle_, kToneHz - measurement_.toneOffset); });
    calls.Set(status, "yqSetIQSampleRate", [&] { return yqSetIQSampleRate(handle_, decimation); });
    calls.Set(status, "yqSetIQDataType",
              [&] { return yqSetIQDataType(handle_, sixteenBit ? yqDataType16sc : yqDataType32fc); });
    // A 1 MHz rate gets 800 kHz, or 400 kHz either side of the centre, so the tone offset has to
    // stay within 0.4 of the rate for the tone to pass.
    calls.Set(status, "yqSetIQBandwidth", [&] { return yqSetIQBandwidth(handle_, 0.8 * measurement_.iqRate); });
    calls.Set(status, "yqSetIQQueueSize", [&] { return yqSetIQQueueSize(handle_, queue); });
  }

  // Sweeps vary their centre and span, but the tone's absolute frequency stays fixed.
  double SweepToneHz() const { return kToneHz; }
};

}  // namespace

int main(int argc, char** argv) { return YqSoak::Main(argc, argv); }
