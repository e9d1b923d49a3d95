// A client of the kq library's ARM build: open the first free analyzer,
// sweep 100 MHz +- 50 kHz at 1 kHz RBW with the input attenuator and gain
// fixed, report the strongest signal, close. The same program as the kq
// sweep example but for what the ARM build does its own way: kqOpenDevice
// takes the first free analyzer, and the calibration is read from the unit
// at every open, so there is no cache folder to set.
//
// main() first sets up a bench without hardware: a simulated KQ10 speaking
// the ARM build's firmware on the simulated FTDI bus with a tone at
// 100.01 MHz, 20 dB below the converter's full scale, at its input, and
// pauses that take no real time. RunClient() is the program as a user
// writes it.
//
// What to check, as in the kq sweep example: the peak lies within a point
// of 100.0105 MHz (the calibration's timebase runs 5 ppm fast) and reads
// within half a dB below -30.0 dBm.

#include "kq/arm/core/kq_api_arm.h"

#include "examples/support/example_support.h"
#include "examples/support/simulated_kq10.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool Succeeded(kqStatus status, const char* what) { return example::Succeeded(status, what, kqGetErrorString); }

int RunClient() {
  std::printf("kq library %s (ARM build)\n", kqGetAPIVersion());
  int device = -1;
  if (!Succeeded(kqOpenDevice(&device), "opening the analyzer")) return 1;
  int serial = 0;
  kqGetSerialNumber(device, &serial);
  std::printf("serial number %08d opened as device %d\n", serial, device);

  bool ok = Succeeded(kqConfigCenterSpan(device, 100e6, 100e3), "setting centre and span") &&
            Succeeded(kqConfigSweepCoupling(device, 1e3, 1e3, false), "setting RBW and VBW") &&
            Succeeded(kqConfigAcquisition(device, kqDetectorMinMax, kqScaleLog), "setting detector and scale") &&
            Succeeded(kqConfigGainAtten(device, 1, 1, false), "setting attenuation and gain") &&
            Succeeded(kqInitiate(device, kqModeSweeping, 0), "starting the sweep");

  int points = 0;
  double start = 0.0, binSize = 0.0;
  ok = ok && Succeeded(kqQuerySweepInfo(device, &points, &start, &binSize), "reading the sweep");
  if (ok) {
    std::vector<float> min(static_cast<size_t>(points)), max(static_cast<size_t>(points));
    ok = Succeeded(kqGetSweep_32f(device, min.data(), max.data()), "sweeping");
    if (ok) {
      const auto peak = std::max_element(max.begin(), max.end());
      const double frequency = start + binSize * static_cast<double>(peak - max.begin());
      std::printf("%d points %.1f Hz apart: peak %.1f dBm at %.4f MHz\n", points, binSize, *peak, frequency / 1e6);
    }
  }

  Succeeded(kqCloseDevice(device), "closing the analyzer");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // ---- Simulated bench (not part of a client program) ----
  example::SimulatedBench bench("kq_arm_sweep_example");
  if (!bench.Ready()) return 1;
  example::SimulatedKQ10 analyzer(10001234, {{100.01e6, 0.1}}, true);
  // --------------------------------------------------------

  return RunClient();
}
