// A wz analyzer client: open the first analyzer, sweep 994-1006 MHz at
// 300 kHz RBW and report the strongest signal, then stream I/Q around
// 1000.5 MHz and report each block's time stamp, loss flag and the tone in
// it, and close.
//
// main() first sets up a bench without hardware: a simulated WZ50C on the
// simulated USB bus with a -12.0 dBm tone at 1003.13 MHz and a -16.5 dBm
// one at 1000.55 MHz at its input, and pauses that take no real time.
// RunClient() is the program as a user writes it.

#include "wz/core/wz_api.h"

#include "examples/support/example_support.h"
#include "sim/wz/cal_image_builder.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/usb_unit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

bool Succeeded(wzStatus status, const char* what) { return example::Succeeded(status, what, wzGetErrorString); }

bool Sweep(int32_t device) {
  if (!Succeeded(wzConfigureCenterSpan(device, 1000e6, 12e6), "setting centre and span") ||
      !Succeeded(wzConfigureSweepCoupling(device, 300e3, 300e3, 0.001, 1, 0), "setting RBW and VBW") ||
      !Succeeded(wzInitiate(device, wzModeSweeping, 0), "starting the sweep")) {
    return false;
  }
  uint32_t length = 0;
  double binSize = 0.0, start = 0.0;
  if (!Succeeded(wzQueryTraceInfo(device, &length, &binSize, &start), "reading the sweep")) return false;
  std::vector<double> min(length), max(length);
  if (!Succeeded(wzFetchTrace(device, length, min.data(), max.data()), "sweeping")) return false;
  const auto peak = std::max_element(max.begin(), max.end());
  std::printf("sweep: %u points, peak %.2f dBm at %.4f MHz\n", length, *peak,
              (start + binSize * static_cast<double>(peak - max.begin())) / 1e6);
  return true;
}

bool StreamIQ(int32_t device) {
  const double centre = 1000.5e6;
  if (!Succeeded(wzConfigureIQCenter(device, centre), "setting the I/Q centre") ||
      !Succeeded(wzConfigureIQ(device, 64, 500e3), "setting decimation and bandwidth") ||
      !Succeeded(wzInitiate(device, wzModeStreaming, 0), "starting the stream")) {
    return false;
  }
  double rate = 0.0;
  if (!Succeeded(wzQueryIQParameters(device, &rate, nullptr), "reading the sample rate")) return false;
  std::printf("I/Q: %.0f samples/s around %.4f MHz\n", rate, centre / 1e6);

  std::vector<std::complex<float>> iq(16384);
  for (int block = 0; block < 4; ++block) {
    wzIQPacket packet{};
    packet.iqData = iq.data();
    packet.iqCount = static_cast<int32_t>(iq.size());
    if (!Succeeded(wzGetIQ(device, &packet), "reading I/Q")) return false;
    // The tone's frequency from the mean phase step, its level from the
    // mean power.
    std::complex<double> step = 0.0;
    double power = 0.0;
    for (size_t k = 1; k < iq.size(); ++k) {
      step += std::complex<double>(iq[k]) * std::conj(std::complex<double>(iq[k - 1]));
      power += std::norm(iq[k]);
    }
    const double offset = std::arg(step) / (2.0 * std::numbers::pi) * rate;
    std::printf("  block %d at %d.%09d s, %s: tone at %+.1f kHz, %.2f dBm\n", block, packet.sec, packet.nano,
                packet.sampleLoss ? "samples lost before it" : "no loss", offset / 1e3,
                10.0 * std::log10(power / static_cast<double>(iq.size() - 1)));
  }
  return Succeeded(wzAbort(device), "stopping the stream");
}

int RunClient() {
  int32_t device = -1;
  if (!Succeeded(wzOpenDevice(&device), "opening the analyzer")) return 1;
  int32_t serial = 0;
  wzGetSerialNumber(device, &serial);
  std::printf("analyzer %d opened as device %d\n", serial, device);
  const bool ok = Sweep(device) && StreamIQ(device);
  Succeeded(wzCloseDevice(device), "closing the analyzer");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // ---- Simulated bench (not part of a client program) ----
  example::SimulatedBench bench("wz_example");
  if (!bench.Ready()) return 1;
  constexpr int32_t kSerial = 10000001;
  sim::wz::CalImageOptions image;
  image.model = sim::wz::Model::kWZ50C2;
  image.serial = kSerial;
  // The unit's calibration gives back the attenuation it applies.
  image.rfValue = [](const sim::wz::RfCell& c) { return 10.0f * static_cast<float>(c.attenuation); };
  sim::wz::UnitOptions unit;
  unit.model = image.model;
  unit.serial = sim::wz::SerialText(kSerial);
  unit.calibrationImage = sim::wz::BuildCalibrationImage(image);
  unit.signal = sim::wz::SignalSource({{1003.13e6, 0.5}, {1000.55e6, 0.3}}, 0.0);
  auto analyzer = sim::wz::UsbUnit::Plug(std::move(unit));
  // --------------------------------------------------------

  return RunClient();
}
