// The wz library's soak (sim/soak/soak_run.h): a WZ50C on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that holds its data back,
// data pairs with a bad frame count, and the unit leaving the bus.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "instrument/base/clock_test_hooks.h"
#include "sim/soak/client_buffers.h"
#include "sim/soak/sweep_stream_driver.h"
#include "sim/soak/usb_faults.h"
#include "sim/wz/calibrated_unit.h"
#include "sim/wz/signal_source.h"
#include "wz/tests/soak/heap_peak_log.h"
#include "wz/core/model/sampling.h"
#include "wz/core/wz_api.h"

namespace {

using soak::FaultKind;

// The serial the simulated unit is plugged in with and the one OpenUnit asks for; the two must
// agree for the open to find it.
constexpr int kSerial = 10000001;
constexpr double kToneHz = 1000.7e6;
// About 10.5 dB below full scale (20 log10 0.3).
constexpr double kToneAmplitude = 0.3;  // of full scale
constexpr double kNoiseRms = 1e-4;      // of full scale: a receiver's floor
constexpr int kBadFrameCounts = 3;

// The driver base takes this class as its template argument and is a friend, so it can call the
// private methods below without their being virtual. They hand it what it needs through
// measurement_, which the Set and Get methods fill in, and return the library's status codes
// unchanged.
class WzSoak final : public soak::SweepStreamDriver<WzSoak> {
  friend class soak::SweepStreamDriver<WzSoak>;

 public:
  // The names stand in the order open, close, abort, then start, info and fetch for a sweep, then
  // the same three for a stream, so wzInitiate appears twice. The description callback holds its
  // own shared_ptr to the unit, which keeps the unit alive as long as the callback.
  WzSoak()
      : SweepStreamDriver("wz", soak::kBulkUnitFaults,
                          {"wzOpenDeviceBySerialNumber", "wzCloseDevice", "wzAbort", "wzInitiate", "wzQueryTraceInfo",
                           "wzFetchTrace_32f", "wzInitiate", "wzQueryIQParameters", "wzGetIQ"}),
        unit_(Plug()),
        bus_(unit_, [unit = unit_] { return unit->Description(); },
             {sim::wz::kCommandEndpoint, sim::wz::kFirstDataEndpoint, sim::wz::kSecondDataEndpoint}) {
    // Stream times start from the wall clock, which must not read 1970.
    instrument::UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
  }
  // The body runs before the members are destroyed, so the unit leaves the bus while unit_ and
  // bus_ still exist. The clock is global to the process and has to be put back.
  ~WzSoak() override {
    sim::usb::Bus::UnplugAll();
    instrument::UseRealClockForTesting();
  }

  // Transfer faults go to the bus; the others are set on the unit itself, as held data or as a
  // number of bad frame counts.
  soak::Armed Arm(FaultKind kind, soak::Random& random) override {
    if (soak::UsbFaults::Handles(kind)) return bus_.Arm(kind, random);
    sim::wz::UnitFaults faults;
    faults.holdData = kind == FaultKind::kStopsSending;
    faults.framingErrors = kind == FaultKind::kBadHeader ? kBadFrameCounts : 0;
    unit_->SetFaults(faults);
    return {kind, kind == FaultKind::kBadHeader ? "data pairs with a bad frame count" : "unit holds its data back",
            true};
  }
  bool Met(const soak::Armed& armed) override { return bus_.Met(armed); }
  // Makes the same choice as Arm, so a fault is lifted from the side that was given it. Default
  // UnitFaults hold none.
  void Clear(const soak::Armed& armed) override {
    if (soak::UsbFaults::Handles(armed.kind)) {
      bus_.Clear(armed);
    } else {
      unit_->SetFaults({});
    }
  }
 private:
  int OpenUnit() { return wzOpenDeviceBySerialNumber(&device_, kSerial); }
  int CloseUnit() { return wzCloseDevice(device_); }
  int AbortUnit() { return wzAbort(device_); }

  // Static because it runs in the constructor's initialiser list, before any member exists.
  static std::shared_ptr<sim::wz::UsbUnit> Plug() {
    sim::wz::UnitOptions options;
    options.signal = sim::wz::SignalSource({{kToneHz, kToneAmplitude}}, kNoiseRms);
    // A stream at a pace a host slowed by a sanitizer keeps up with.
    options.streamPairInterval = std::chrono::microseconds(500);
    return sim::wz::PlugCalibratedUnit(sim::wz::Model::kWZ50C2, kSerial, std::move(options));
  }

  // Must run before SetSweep or SetIQ: it assigns the settings text, to which they append. It also
  // reads measurement_.streaming, which has to be set by then.
  void ConfigureLevels(soak::Calls& calls, soak::Random& random, int& status) {
    // A stream's gain and attenuation follow the reference level, so that its
    // 16-bit samples hold the tone unclipped.
    const int gain = measurement_.streaming ? -1 : random.Int(-1, 1);
    const int atten = measurement_.streaming ? -1 : random.Int(-1, 1);
    // Above the tone's level, so that 16-bit samples (full scale 10 dB above
    // the reference) do not clip it.
    const double reference = random.Uniform(8.0, 20.0);
    calls.Set(status, "wzConfigureRefLevel", [&] { return wzConfigureRefLevel(device_, reference); });
    calls.Set(status, "wzConfigureGainAtten", [&] { return wzConfigureGainAtten(device_, gain, atten); });
    measurement_.settings = "gain " + std::to_string(gain) + ", atten " + std::to_string(atten) + ", reference " +
        std::to_string(reference) + " dBm, ";
  }

  // Each draw is a statement of its own, which fixes their order; adding or moving one changes
  // every later setting drawn from the same random sequence.
  void SetSweep(soak::Calls& calls, soak::Random& random, int& status) {
    const soak::Span s = soak::SpanAround(kToneHz, 1e6, 200e6, random);
    // The 1 kHz floor matters only for spans under 4 MHz: a 1 MHz span would draw from 250 Hz to
    // 25 kHz, while a 200 MHz one draws from 50 kHz to 5 MHz.
    const double rbw = std::max(random.LogUniform(s.span / 4000.0, s.span / 40.0), 1000.0);
    const auto shape = static_cast<std::uint32_t>(random.Int(0, 2));
    const auto rejection = static_cast<std::uint32_t>(random.Int(0, 1));
    const auto detector = static_cast<std::uint32_t>(random.Int(0, 1));
    const auto scale = static_cast<std::uint32_t>(random.Int(0, 3));
    // Scales 1 and 3 are the linear ones, 0 and 2 are not.
    measurement_.linear = scale % 2 == 1;  // millivolts, corrected or not
    const auto units = static_cast<std::uint32_t>(random.Int(0, 3));
    measurement_.settings += "sweep centre " + std::to_string(s.center) + ", span " + std::to_string(s.span) +
        ", rbw " + std::to_string(rbw) + ", shape " + std::to_string(shape) + ", rejection " +
        std::to_string(rejection) + ", detector " + std::to_string(detector) + ", units " + std::to_string(units) +
        ", scale " + std::to_string(scale);
    calls.Set(status, "wzConfigureCenterSpan", [&] { return wzConfigureCenterSpan(device_, s.center, s.span); });
    calls.Set(status, "wzConfigureSweepCoupling",
              [&] { return wzConfigureSweepCoupling(device_, rbw, rbw, 0.001, shape, rejection); });
    calls.Set(status, "wzConfigureAcquisition", [&] { return wzConfigureAcquisition(device_, detector, scale); });
    calls.Set(status, "wzConfigureProcUnits", [&] { return wzConfigureProcUnits(device_, units); });
    measurement_.rbw = rbw;
  }

  void SetIQ(soak::Calls& calls, soak::Random& random, int& status) {
    const int decimation = random.PowerOfTwo(4, 10);
    measurement_.iqRate = wz::kComplexSampleRate / decimation;
    // Drawn from the rate, so the rate has to be worked out first.
    measurement_.toneOffset = soak::ToneOffset(measurement_.iqRate, random);
    const bool sixteenBit = random.Chance(0.5);
    measurement_.sixteenBit = sixteenBit;
    measurement_.settings += "I/Q decimation " + std::to_string(decimation) + (sixteenBit ? ", 16-bit" : ", float") +
        ", tone offset " + std::to_string(measurement_.toneOffset);
    // Tuning below the tone by the offset puts the tone that far above the stream's centre: an
    // offset of 100 kHz tunes to 1000.6 MHz.
    calls.Set(status, "wzConfigureIQCenter",
              [&] { return wzConfigureIQCenter(device_, kToneHz - measurement_.toneOffset); });
    calls.Set(status, "wzConfigureIQ", [&] { return wzConfigureIQ(device_, decimation, 0.8 * measurement_.iqRate); });
    calls.Set(status, "wzConfigureIQDataType", [&] { return wzConfigureIQDataType(device_, sixteenBit ? 1 : 0); });
  }

  int StartSweep() { return wzInitiate(device_, wzModeSweeping, 0); }
  int StartIQ() { return wzInitiate(device_, wzModeStreaming, 0); }
  int GetSweepInfo(int& points, double& start, double& bin) {
    // Starts at zero, so a call that fails without writing it reports no points.
    std::uint32_t count = 0;
    // The library gives the bin size before the start frequency, the reverse of this method's own
    // parameters.
    const int status = wzQueryTraceInfo(device_, &count, &bin, &start);
    points = static_cast<int>(count);
    return status;
  }
  int GetIQInfo(int& samples) {
    // The rate the library reports replaces the one SetIQ computed, and the sample count below is
    // taken from it, so the query comes first.
    const int status = wzQueryIQParameters(device_, &measurement_.iqRate, nullptr);
    samples = TwentiethOfASecond(measurement_.iqRate);
    return status;
  }

  int GetSweep() { return wzFetchTrace_32f(device_, 0, measurement_.trace.Min(), measurement_.trace.Max()); }
  int GetIQ(bool& loss) {
    // Zeroed, so the fields not set here go in as zero and loss reads false if the call leaves the
    // packet alone.
    wzIQPacket packet{};
    packet.iqData = measurement_.iq.Data();
    packet.iqCount = measurement_.iq.Samples();
    const int status = wzGetIQ(device_, &packet);
    loss = packet.sampleLoss != 0;
    return status;
  }
  double SweepToneHz() const { return kToneHz; }

  // Declared before bus_, since members are initialised in this order and bus_ is built from
  // unit_.
  std::shared_ptr<sim::wz::UsbUnit> unit_;
  soak::UsbFaults bus_;
  // Written by OpenUnit and passed to each later library call; -1 until the first open.
  int32_t device_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  // Named, so that it lives until main returns and samples the whole run; an unnamed temporary
  // would stop at the end of its own statement.
  const wz_soak::HeapPeakLog peaks;
  return WzSoak::Main(argc, argv);
}
