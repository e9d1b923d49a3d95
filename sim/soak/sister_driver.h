#pragma once

// The soak driver's calls that the zr and yq libraries make alike: their
// exports that open, start a mode, tell its geometry and fetch its data carry
// the same names but for the prefix and take the same arguments, so the two
// drivers pass them here as template arguments, and keep for themselves only
// the settings in which the libraries differ (sweep_stream_driver.h).

#include <array>
#include <string>

#include "sim/soak/sweep_stream_driver.h"

namespace soak {

// The libraries' OpenDeviceBySerial, CloseDevice, Abort, Configure,
// GetSweepParameters, GetSweep, GetIQParameters and GetIQ exports, and the
// modes Configure starts.
template <auto kOpen, auto kClose, auto kAbort, auto kConfigure, auto kSweeping, auto kStreaming,
          auto kSweepParameters, auto kGetSweep, auto kIQParameters, auto kGetIQ>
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
};

template <typename Unit, typename Exports>
class SisterDriver : public SweepStreamDriver<Unit> {
 public:
  // `family` is also the prefix of the exports' names, as the report shows
  // them.
  SisterDriver(const char* family, std::span<const FaultSwitch> faults, int serial)
      : SweepStreamDriver<Unit>(family, faults, {}), serial_(serial) {
    const std::string prefix = family;
    for (size_t i = 0; i < kNames.size(); ++i) names_[i] = prefix + kNames[i];
    this->exports_ = {names_[0].c_str(), names_[1].c_str(), names_[2].c_str(),
                      names_[3].c_str(), names_[4].c_str(), names_[5].c_str(),
                      names_[3].c_str(), names_[6].c_str(), names_[7].c_str()};
  }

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

 protected:
  int handle_ = -1;

 private:
  // In the order of UnitExports, Configure serving both modes.
  static constexpr std::array<const char*, 8> kNames = {"OpenDeviceBySerial", "CloseDevice",  "Abort",
                                                        "Configure",          "GetSweepParameters", "GetSweep",
                                                        "GetIQParameters",    "GetIQ"};

  int serial_;
  std::array<std::string, kNames.size()> names_;
};

}  // namespace soak
