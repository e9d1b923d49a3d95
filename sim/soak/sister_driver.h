#pragma once

// The soak driver's calls that the zr and yq libraries make alike: their
// exports that open, start a mode, tell its geometry and fetch its data carry
// the same names but for the prefix and take the same arguments, so the two
// drivers pass them here as template arguments. Their simulated units are
// alike too: one unit on the simulated USB bus around one tone, under the
// bus's faults and the unit's own (its data stopping, aux blocks behind a bad
// magic word). A driver keeps for itself only how its unit is plugged and the
// sweep and I/Q settings in which the libraries differ (sweep_stream_driver.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/soak/sweep_stream_driver.h"
#include "sim/soak/usb_faults.h"
#include "sim/soak/usb_soak_host.h"

namespace soak {

// The libraries' OpenDeviceBySerial, CloseDevice, Abort, Configure,
// GetSweepParameters, GetSweep, GetIQParameters and GetIQ exports, and the
// modes Configure starts; SetAttenuator and SetRefLevel.
template <auto kOpen, auto kClose, auto kAbort, auto kConfigure, auto kSweeping, auto kStreaming,
          auto kSweepParameters, auto kGetSweep, auto kIQParameters, auto kGetIQ, auto kSetAttenuator,
          auto kSetRefLevel>
struct SisterExports {
  static int Open(int* handle, int serial) { return kOpen(handle, serial); }
  static int Close(int handle) { return kClose(handle); }
  static int Abort(int handle) { return kAbort(handle); }
  static int Configure(int handle, bool streaming) { return kConfigure(handle, streaming ? kStreaming : kSweeping); }
  static int SweepParameters(int handle, double* rbw, int& points, double& start, double& bin) {
    return kSweepParameters(handle, rbw, nullptr, &start, &bin, &points);
  }
  static int IQRate(int handle, double* rate) { return kIQParameters(handle, rate, nullptr); }
  static int GetSweep(int handle, float* min, float* max) { return kGetSweep(handle, min, max, nullptr); }
  // No purge ({} is the libraries' false), no trigger buffer.
  static int GetIQ(int handle, void* data, int samples, int* lost) {
    return kGetIQ(handle, data, samples, nullptr, 0, nullptr, {}, lost, nullptr);
  }
  static int SetAttenuator(int handle, int atten) { return kSetAttenuator(handle, atten); }
  static int SetRefLevel(int handle, double reference) { return kSetRefLevel(handle, reference); }
};

// `Unit` gives `static std::shared_ptr<SimUnit> Plug()`: its simulated unit,
// plugged once the host is set up, sending a tone of kToneDbm; `SimFaults` is
// the record of the unit's own faults its analyzer takes.
template <typename Unit, typename Exports, typename SimUnit, typename SimFaults>
class SisterDriver : public SweepStreamDriver<Unit> {
 public:
  static constexpr double kToneDbm = -30.0;

  // `family` is also the prefix of the exports' names, as the report shows
  // them; `endpoints` are the unit's command and data endpoints.
  SisterDriver(const char* family, int serial, std::vector<std::uint8_t> endpoints)
      : SweepStreamDriver<Unit>(family, kBulkUnitFaults, {}),
        unit_(Unit::Plug()),
        bus_(unit_, [unit = unit_] { return unit->Description(); }, std::move(endpoints),
             [unit = unit_] { unit->PowerCycle(); }),
        serial_(serial) {
    const std::string prefix = family;
    for (size_t i = 0; i < kNames.size(); ++i) names_[i] = prefix + kNames[i];
    this->exports_ = {names_[0].c_str(), names_[1].c_str(), names_[2].c_str(),
                      names_[3].c_str(), names_[4].c_str(), names_[5].c_str(),
                      names_[3].c_str(), names_[6].c_str(), names_[7].c_str()};
  }

  Armed Arm(FaultKind kind, Random& random) override {
    if (UsbFaults::Handles(kind)) return bus_.Arm(kind, random);
    SimFaults faults;
    faults.stopsAnswering = kind == FaultKind::kStopsSending;
    faults.badAuxMagic = kind == FaultKind::kBadHeader;
    unit_->Analyzer().SetFaults(faults);
    return {kind, kind == FaultKind::kBadHeader ? "aux blocks with a bad magic word" : Name(kind), true};
  }
  bool Met(const Armed& armed) override { return bus_.Met(armed); }
  void Clear(const Armed& armed) override {
    if (UsbFaults::Handles(armed.kind)) {
      bus_.Clear(armed);
    } else {
      unit_->Analyzer().SetFaults({});
    }
  }
  // A failed transfer leaves the library's status at its connection error
  // until the next open (the streaming engine's and the sweeps' transfers
  // alike).
  bool FailureNeedsReopen() const override { return true; }

  int OpenUnit() { return Exports::Open(&handle_, serial_); }
  int CloseUnit() { return Exports::Close(handle_); }
  int AbortUnit() { return Exports::Abort(handle_); }
  int StartSweep() { return Exports::Configure(handle_, false); }
  int StartIQ() { return Exports::Configure(handle_, true); }
  int GetSweepInfo(int& points, double& start, double& bin) {
    return Exports::SweepParameters(handle_, &this->measurement_.rbw, points, start, bin);
  }
  int GetIQInfo(int& samples) {
    const int status = Exports::IQRate(handle_, &this->measurement_.iqRate);
    samples = this->TwentiethOfASecond(this->measurement_.iqRate);
    return status;
  }
  int GetSweep() { return Exports::GetSweep(handle_, this->measurement_.trace.Min(), this->measurement_.trace.Max()); }
  int GetIQ(bool& loss) {
    int lost = 0;
    const int status = Exports::GetIQ(handle_, this->measurement_.iq.Data(), this->measurement_.iq.Samples(), &lost);
    loss = lost != 0;
    return status;
  }

  // Attenuation and a reference level above the tone, so that the converter
  // never clips it; they hold in both modes.
  void ConfigureLevels(Calls& calls, Random& random, int& status) {
    const int atten = random.Int(-1, 2);
    const double reference = random.Uniform(-20.0, 0.0);
    calls.Set(status, names_[8].c_str(), [&] { return Exports::SetAttenuator(handle_, atten); });
    calls.Set(status, names_[9].c_str(), [&] { return Exports::SetRefLevel(handle_, reference); });
    this->measurement_.settings =
        "atten " + std::to_string(atten) + ", reference " + std::to_string(reference) + " dBm, ";
  }

 protected:
  // In this order: the host is set up before the unit is plugged, and
  // restored once every unit has left the bus.
  UsbSoakHost host_;
  std::shared_ptr<SimUnit> unit_;
  UsbFaults bus_;
  int handle_ = -1;

 private:
  // In the order of UnitExports, Configure serving both modes, then the
  // level settings.
  static constexpr std::array<const char*, 10> kNames = {
      "OpenDeviceBySerial", "CloseDevice",     "Abort", "Configure",     "GetSweepParameters",
      "GetSweep",           "GetIQParameters", "GetIQ", "SetAttenuator", "SetRefLevel"};

  int serial_;
  std::array<std::string, kNames.size()> names_;
};

}  // namespace soak
