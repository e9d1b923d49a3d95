// A zr sweep client: list the attached analyzers, open the first, sweep
// 2.3 .. 2.5 GHz at 100 kHz RBW, report the strongest signal, close.
//
// main() first sets up a bench without hardware: a simulated ZR80A on the
// simulated USB bus with a 2.412 GHz tone at -25 dBm at its input, a
// temporary data folder for its calibration cache, and pauses that take no
// real time. RunClient() is the program as a user writes it.

#include "zr/core/zr_api.h"

#include "examples/support/example_support.h"
#include "sim/zr/usb_unit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool Succeeded(ZrStatus status, const char* what) { return example::Succeeded(status, what, zrGetErrorString); }

int RunClient() {
  int serials[16] = {};
  int count = 0;
  if (!Succeeded(zrGetDeviceList(serials, &count), "listing the analyzers")) return 1;
  std::printf("%d analyzer(s) attached\n", count);
  if (count == 0) return 1;

  int device = -1;
  if (!Succeeded(zrOpenDeviceBySerial(&device, serials[0]), "opening the analyzer")) return 1;
  std::printf("serial number %08d opened as device %d\n", serials[0], device);

  bool ok = Succeeded(zrSetSweepCenterSpan(device, 2.4e9, 200e6), "setting centre and span") &&
            Succeeded(zrSetSweepCoupling(device, 100e3, 100e3, 0.001), "setting RBW and VBW") &&
            Succeeded(zrConfigure(device, zrModeSweeping), "configuring the sweep");

  double rbw = 0.0, vbw = 0.0, start = 0.0, binSize = 0.0;
  int points = 0;
  ok = ok && Succeeded(zrGetSweepParameters(device, &rbw, &vbw, &start, &binSize, &points), "reading the sweep");
  if (ok) {
    std::vector<float> min(static_cast<size_t>(points)), max(static_cast<size_t>(points));
    ok = Succeeded(zrGetSweep(device, min.data(), max.data(), nullptr), "sweeping");
    if (ok) {
      const auto peak = std::max_element(max.begin(), max.end());
      const double frequency = start + binSize * static_cast<double>(peak - max.begin());
      std::printf("%d points, RBW %.1f Hz: peak %.2f dBm at %.6f MHz\n", points, rbw, *peak, frequency / 1e6);
    }
  }

  Succeeded(zrCloseDevice(device), "closing the analyzer");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // ---- Simulated bench (not part of a client program) ----
  example::SimulatedBench bench("zr_sweep_example");
  if (!bench.Ready()) return 1;
  sim::zr::UnitOptions unit;
  unit.serial = 10001234;
  unit.program = sim::zr::Program::kRun;
  auto analyzer = sim::zr::UsbUnit::Plug(unit);
  sim::zr::SignalScene scene;
  scene.tones = {{2.412e9, -25.0}};
  analyzer->Analyzer().SetScene(scene);
  // --------------------------------------------------------

  return RunClient();
}
