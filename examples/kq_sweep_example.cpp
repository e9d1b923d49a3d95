// A kq analyzer client: list the attached analyzers, open the first, sweep
// 100 MHz +- 50 kHz at 1 kHz RBW with the input attenuator and gain fixed,
// report the strongest signal, close. The same program is built against the
// kq library and against its ARM build (example_kq_arm_sweep, which its build
// compiles with KQ_ARM_BUILD): the ARM build opens the first free
// analyzer whatever serial number it is given, and reads the calibration
// from the unit at every open, so there is no cache folder to set.
//
// main() first sets up a bench without hardware: a simulated KQ10 on the
// simulated FTDI bus (speaking the ARM build's firmware for that build) with
// a tone at 100.01 MHz, 20 dB below the converter's full scale, at its
// input, a temporary folder for the library's calibration cache, and pauses
// that take no real time. RunClient() is the program as a user writes it.
//
// What to check: the peak lies within a point (237 Hz) of 100.0105 MHz (the
// calibration's timebase runs 5 ppm fast, and the library reports
// frequencies on it, while the simulated unit's clock is exact) and reads
// within half a dB below -30.0 dBm, the level the unit's calibration gives
// that tone at attenuation 1 and gain 1 (less where the tone falls between
// two points).

#if defined(KQ_ARM_BUILD)
#include "kq/arm/core/kq_api_arm.h"
#else
#include "kq/core/kq_api.h"
#endif

#include "examples/support/example_support.h"
#include "examples/support/simulated_kq10.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

#if defined(KQ_ARM_BUILD)
constexpr bool kArmBuild = true;
#else
constexpr bool kArmBuild = false;
#endif

bool Succeeded(kqStatus status, const char* what) { return example::Succeeded(status, what, kqGetErrorString); }

int RunClient() {
  std::printf("kq library %s%s\n", kqGetAPIVersion(), kArmBuild ? " (ARM build)" : "");
  int serials[8] = {};
  int count = 0;
  if (!Succeeded(kqGetSerialNumberList(serials, &count), "listing the analyzers")) return 1;
  std::printf("%d analyzer(s) attached\n", count);
  if (count == 0) return 1;

  int device = -1;
  if (!Succeeded(kqOpenDeviceBySerialNumber(&device, serials[0]), "opening the analyzer")) return 1;
  kqDeviceType type = 0;
  kqGetDeviceType(device, &type);
  std::printf("serial number %08d opened as device %d (type %d)\n", serials[0], device, type);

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
  example::SimulatedBench bench(kArmBuild ? "kq_arm_sweep_example" : "kq_sweep_example");
  if (!bench.Ready()) return 1;
#if !defined(KQ_ARM_BUILD)
  // The library caches each unit's calibration in this folder (by default
  // the working folder).
  kqSetCalFilePath(bench.Folder().c_str());
#endif
  example::SimulatedKQ10 analyzer(10001234, {{100.01e6, 0.1}}, kArmBuild);
  // --------------------------------------------------------

  return RunClient();
}
