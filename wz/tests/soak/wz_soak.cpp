// The wz library's soak (sim/soak/soak_run.h): a WZ50C on the simulated USB
// bus, swept and streamed through the exports at random settings around a
// tone, under the bus's transfer faults, a unit that holds its data back,
// data pairs with a bad frame count, and the unit leaving the bus.

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "instrument/base/clock_test_hooks.h"
#include "sim/soak/client_buffers.h"
#include "sim/soak/soak_run.h"
#include "sim/soak/sweep_stream_driver.h"
#include "sim/soak/usb_faults.h"
#include "sim/wz/calibrated_unit.h"
#include "sim/wz/signal_source.h"
#include "wz/core/wz_api.h"

namespace {

using soak::Bound;
using soak::FaultKind;

constexpr int kSerial = 10000001;
constexpr double kToneHz = 1000.7e6;
constexpr double kToneAmplitude = 0.3;  // of full scale
constexpr double kNoiseRms = 1e-4;      // of full scale: a receiver's floor
constexpr double kNativeRate = 40e6;    // I/Q samples a second before decimation
constexpr int kBadFrameCounts = 3;

class WzSoak final : public soak::SweepStreamDriver<WzSoak> {
  friend class soak::SweepStreamDriver<WzSoak>;

 public:
  WzSoak()
      : SweepStreamDriver("wz", soak::kBulkUnitFaults,
                          {"wzOpenDeviceBySerialNumber", "wzCloseDevice", "wzAbort", "wzFetchTrace_32f", "wzGetIQ"}),
        unit_(Plug()),
        bus_(unit_, [unit = unit_] { return unit->Description(); },
             {sim::wz::kCommandEndpoint, sim::wz::kFirstDataEndpoint, sim::wz::kSecondDataEndpoint}) {
    // Stream times start from the wall clock, which must not read 1970.
    UseFakeClockForTesting(1'700'000'000'000'000'000ull, 1000);
  }
  ~WzSoak() override {
    sim::usb::Bus::UnplugAll();
    UseRealClockForTesting();
  }

  soak::Armed Arm(FaultKind kind, soak::Random& random) override {
    if (soak::UsbFaults::Handles(kind)) {
      soak::Armed armed = bus_.Arm(kind, random);
      // The unit sends each pair's halves on two endpoints: a failed
      // transfer on one leaves its half of the pair waiting in the unit.
      armed.residue = !soak::LeavesTheBus(kind) && bus_.Endpoint() != sim::wz::kCommandEndpoint;
      return armed;
    }
    sim::wz::UnitFaults faults;
    faults.holdData = kind == FaultKind::kStopsSending;
    faults.framingErrors = kind == FaultKind::kBadHeader ? kBadFrameCounts : 0;
    unit_->SetFaults(faults);
    // Held data leave for the transfers waiting when the fault is cleared.
    return {kind, kind == FaultKind::kBadHeader ? "data pairs with a bad frame count" : "unit holds its data back",
            true, kind == FaultKind::kStopsSending};
  }
  bool Met(const soak::Armed& armed) override { return bus_.Met(armed); }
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

  static std::shared_ptr<sim::wz::UsbUnit> Plug() {
    sim::wz::UnitOptions options;
    options.signal = sim::wz::SignalSource({{kToneHz, kToneAmplitude}}, kNoiseRms);
    // A stream at a pace a host slowed by a sanitizer keeps up with.
    options.streamPairInterval = std::chrono::microseconds(500);
    return sim::wz::PlugCalibratedUnit(sim::wz::Model::kWZ50C2, kSerial, std::move(options));
  }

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

  void ConfigureSweep(soak::Calls& calls, soak::Random& random, int& status) {
    const soak::Span s = soak::SpanAround(kToneHz, 1e6, 200e6, random);
    const double rbw = std::max(random.LogUniform(s.span / 4000.0, s.span / 40.0), 1000.0);
    const auto shape = static_cast<std::uint32_t>(random.Int(0, 2));
    const auto rejection = static_cast<std::uint32_t>(random.Int(0, 1));
    const auto detector = static_cast<std::uint32_t>(random.Int(0, 1));
    const auto scale = static_cast<std::uint32_t>(random.Int(0, 3));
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
    if (status < 0) return;
    status = calls.Run("wzInitiate", Bound::kTransfer, [&] { return wzInitiate(device_, wzModeSweeping, 0); });
    if (status < 0) return;
    std::uint32_t points = 0;
    double bin = 0.0, start = 0.0;
    calls.Set(status, "wzQueryTraceInfo", [&] { return wzQueryTraceInfo(device_, &points, &bin, &start); });
    measurement_.trace.Prepare(static_cast<int>(points), start, bin);
    measurement_.rbw = rbw;
  }

  void ConfigureIQ(soak::Calls& calls, soak::Random& random, int& status) {
    const int decimation = random.PowerOfTwo(4, 10);
    rate_ = kNativeRate / decimation;
    offset_ = soak::ToneOffset(rate_, random);
    const bool sixteenBit = random.Chance(0.5);
    measurement_.settings += "I/Q decimation " + std::to_string(decimation) + (sixteenBit ? ", 16-bit" : ", float") +
        ", tone offset " + std::to_string(offset_);
    calls.Set(status, "wzConfigureIQCenter", [&] { return wzConfigureIQCenter(device_, kToneHz - offset_); });
    calls.Set(status, "wzConfigureIQ", [&] { return wzConfigureIQ(device_, decimation, 0.8 * rate_); });
    calls.Set(status, "wzConfigureIQDataType", [&] { return wzConfigureIQDataType(device_, sixteenBit ? 1 : 0); });
    if (status < 0) return;
    status = calls.Run("wzInitiate", Bound::kTransfer, [&] { return wzInitiate(device_, wzModeStreaming, 0); });
    if (status < 0) return;
    calls.Set(status, "wzQueryIQParameters", [&] { return wzQueryIQParameters(device_, &rate_, nullptr); });
    measurement_.iq.Prepare(std::clamp(static_cast<int>(rate_ / 20.0), 4096, 262144), sixteenBit);
  }

  int GetSweep() { return wzFetchTrace_32f(device_, 0, measurement_.trace.Min(), measurement_.trace.Max()); }
  int GetIQ(bool& loss) {
    wzIQPacket packet{};
    packet.iqData = measurement_.iq.Data();
    packet.iqCount = measurement_.iq.Samples();
    const int status = wzGetIQ(device_, &packet);
    loss = packet.sampleLoss != 0;
    return status;
  }
  double SweepToneHz() const { return kToneHz; }
  double IQTone() const { return offset_ / rate_; }

  std::shared_ptr<sim::wz::UsbUnit> unit_;
  soak::UsbFaults bus_;
  int32_t device_ = -1;
  double rate_ = 0.0;
  double offset_ = 0.0;  // of the tone from the I/Q centre, Hz
};

}  // namespace

int main(int argc, char** argv) {
  WzSoak driver;
  return soak::RunSoak(argc, argv, driver);
}
