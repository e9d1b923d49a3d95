// A yq analyzer client: open the first analyzer, sweep 1200-1250 MHz at
// 30 kHz RBW and report the strongest signal, then stream I/Q around
// 1234 MHz and report each block's time stamp, loss flag and the tone in it,
// and close.
//
// main() first sets up a bench without hardware: a simulated YQ70 on the
// simulated USB bus with a -20 dBm tone at 1234.5 MHz at its input, a
// temporary data folder for its calibration cache, and pauses that take no
// real time. RunClient() is the program as a user writes it.

#include "yq/core/yq_api.h"

#include "examples/support/example_support.h"
#include "sim/yq/cal_image_builder.h"
#include "sim/yq/signal_source.h"
#include "sim/yq/usb_unit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

bool Succeeded(YqStatus status, const char* what) { return example::Succeeded(status, what, yqGetErrorString); }

bool Sweep(int handle) {
  if (!Succeeded(yqSetSweepStartStop(handle, 1200e6, 1250e6), "setting start and stop") ||
      !Succeeded(yqSetSweepCoupling(handle, 30e3, 30e3, 0.001), "setting RBW and VBW") ||
      !Succeeded(yqConfigure(handle, yqModeSweeping), "configuring the sweep")) {
    return false;
  }
  double start = 0.0, binSize = 0.0;
  int points = 0;
  if (!Succeeded(yqGetSweepParameters(handle, nullptr, nullptr, &start, &binSize, &points), "reading the sweep")) {
    return false;
  }
  std::vector<float> min(static_cast<size_t>(points)), max(static_cast<size_t>(points));
  if (!Succeeded(yqGetSweep(handle, min.data(), max.data(), nullptr), "sweeping")) return false;
  const auto peak = std::max_element(max.begin(), max.end());
  std::printf("sweep: %d points, peak %.2f dBm at %.4f MHz\n", points, *peak,
              (start + binSize * static_cast<double>(peak - max.begin())) / 1e6);
  return true;
}

bool StreamIQ(int handle) {
  const double centre = 1234e6;
  if (!Succeeded(yqSetIQCenterFreq(handle, centre), "setting the I/Q centre") ||
      !Succeeded(yqSetIQSampleRate(handle, 8), "setting the decimation") ||
      !Succeeded(yqSetIQDataType(handle, yqDataType32fc), "setting the sample type") ||
      !Succeeded(yqConfigure(handle, yqModeIQStreaming), "starting the stream")) {
    return false;
  }
  double rate = 0.0;
  if (!Succeeded(yqGetIQParameters(handle, &rate, nullptr), "reading the sample rate")) return false;
  std::printf("I/Q: %.0f samples/s around %.4f MHz\n", rate, centre / 1e6);

  std::vector<std::complex<float>> iq(16384);
  for (int block = 0; block < 4; ++block) {
    int64_t time = 0;
    int loss = 0;
    if (!Succeeded(yqGetIQ(handle, iq.data(), static_cast<int>(iq.size()), nullptr, 0, &time,
                           block == 0 ? yqTrue : yqFalse, &loss, nullptr),
                   "reading I/Q")) {
      return false;
    }
    // The tone's frequency from the mean phase step, its level from the
    // mean power (the samples are calibrated: full scale is 0 dBm).
    std::complex<double> step = 0.0;
    double power = 0.0;
    for (size_t k = 1; k < iq.size(); ++k) {
      step += std::complex<double>(iq[k]) * std::conj(std::complex<double>(iq[k - 1]));
      power += std::norm(iq[k]);
    }
    std::printf("  block %d at %lld.%09lld s, %s: tone at %+.1f kHz, %.2f dBm\n", block,
                static_cast<long long>(time / 1000000000), static_cast<long long>(time % 1000000000),
                loss ? "samples lost before it" : "no loss",
                std::arg(step) / (2.0 * std::numbers::pi) * rate / 1e3,
                10.0 * std::log10(power / static_cast<double>(iq.size() - 1)));
  }
  return Succeeded(yqAbort(handle), "stopping the stream");
}

int RunClient() {
  int handle = -1;
  if (!Succeeded(yqOpenDevice(&handle), "opening the analyzer")) return 1;
  int serial = 0;
  yqGetSerialNumber(handle, &serial);
  std::printf("analyzer %d opened as device %d\n", serial, handle);
  const bool ok = Sweep(handle) && StreamIQ(handle);
  Succeeded(yqCloseDevice(handle), "closing the analyzer");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // ---- Simulated bench (not part of a client program) ----
  example::SimulatedBench bench("yq_example");
  if (!bench.Ready()) return 1;
  sim::yq::CalImageBuilder image;  // flat: a tone of P dBm reads P dBm
  image.Flat().Date(1704067200).Sign();
  sim::yq::UnitOptions options;
  options.serial = 27182818;
  options.program = sim::yq::Program::kRun;
  options.calibrationImage = image.Bytes();
  auto analyzer = sim::yq::UsbUnit::Plug(std::move(options));
  // The unit streams at a quarter of its rate, so that the host keeps up on
  // a busy machine.
  analyzer->SetPaced(true, 4);
  auto input = std::make_shared<sim::yq::SignalSource>();
  input->SetTones({{1234.5e6, -20.0}});
  input->SetNoise(-90.0);
  analyzer->Analyzer().SetSampleSource(input);
  // --------------------------------------------------------

  return RunClient();
}
