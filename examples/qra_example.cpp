// A qra generator client: open the first generator, put out a continuous
// wave at 2.4 GHz and -10 dBm, then play a short waveform (a tone 100 kHz
// above the carrier, 10 ms at 1 MS/s) once, and close.
//
// main() first sets up a bench without hardware: a simulated, calibrated
// QRA50 on the simulated USB bus, a temporary data folder for its
// calibration cache, and pauses that take no real time. RunClient() is the
// program as a user writes it; the bench's report prints what the simulated
// unit makes of the words it received, which is what a user checks at the
// generator's output with an analyzer: the carrier at 2.4 GHz and -10 dBm,
// then the waveform's tone 100 kHz above it, 6 dB lower (its samples are at
// half of full scale).

#include "qra/core/qra_api.h"

#include "examples/support/example_support.h"
#include "sim/qra/cal_image_builder.h"
#include "sim/qra/output_decoder.h"
#include "sim/qra/simulated_generator.h"
#include "sim/usb/bus.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

bool Succeeded(QraStatus status, const char* what) { return example::Succeeded(status, what, qraGetErrorString); }

// n samples of a tone `offsetHz` above the carrier at `rate`, amplitude 0.5.
std::vector<float> Tone(int n, double offsetHz, double rate) {
  std::vector<float> iq(2 * static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double phase = 2.0 * std::numbers::pi * offsetHz / rate * k;
    iq[2 * k] = static_cast<float>(0.5 * std::cos(phase));
    iq[2 * k + 1] = static_cast<float>(0.5 * std::sin(phase));
  }
  return iq;
}

int RunClient(const std::function<void(const char*, int, int)>& report) {
  int handle = -1;
  if (!Succeeded(qraOpenDevice(&handle), "opening the generator")) return 1;
  int serial = 0;
  qraGetSerialNumber(handle, &serial);
  std::printf("generator %d opened as handle %d\n", serial, handle);

  bool ok = Succeeded(qraSetFrequency(handle, 2.4e9), "setting the frequency") &&
            Succeeded(qraSetLevel(handle, -10.0), "setting the level") &&
            Succeeded(qraOutputCW(handle), "starting the continuous wave");
  if (ok) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the wave plays on its own
    ok = Succeeded(qraAbort(handle), "stopping the continuous wave");
    report("continuous wave", handle, 0);
  }

  const double rate = 1e6;
  std::vector<float> tone = Tone(10000, 100e3, rate);
  ok = ok && Succeeded(qraSetSampleRate(handle, rate), "setting the sample rate") &&
       Succeeded(qraOutputWaveform(handle, tone.data(), 10000), "playing the waveform");
  if (ok) report("waveform", handle, 10000);

  Succeeded(qraCloseDevice(handle), "closing the generator");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  // ---- Simulated bench (not part of a client program) ----
  example::SimulatedBench bench("qra_example");
  if (!bench.Ready()) return 1;
  auto generator = std::make_shared<sim::qra::SimulatedGenerator>(sim::qra::Model::QRA50, "10000050");
  // A calibration in which every level configuration c reaches 10 - c dBm
  // at half scale.
  sim::qra::CalImageBuilder image(sim::qra::Model::QRA50);
  image.Defaults().Date(20260101);
  for (int c = 0; c < 40; ++c) image.AmplitudeEverywhere(c, 10.0f - static_cast<float>(c));
  generator->ProgramFlash(512, image.Bytes());
  generator->SetCaptureLimit(20000);
  sim::usb::Bus::Plug(generator, generator->Description());

  // What the unit plays: the RF frequency from its synthesizer and front-end
  // words; the level in dBm from the sample words by the library's level
  // mapping (a client sample of magnitude 1 leaves as a word of magnitude
  // IQ scale x 32768 and comes out at the level set); and, for a waveform of
  // `clientSamples` at the client's rate, the offset at which its words turn.
  // The kept words' second half is measured, clear of the interpolation
  // filter's start.
  auto report = [&](const char* what, int handle, int clientSamples) {
    const auto decoded = sim::qra::DecodeQra50Output(generator->Commands());
    const auto words = generator->Samples();
    double power = 0.0;
    std::complex<double> turn = 0.0;
    const size_t first = words.size() / 2;
    for (size_t k = first; k < words.size(); ++k) {
      const std::complex<double> w(words[k].i, words[k].q);
      power += std::norm(w);
      if (k > first) turn += w * std::conj(std::complex<double>(words[k - 1].i, words[k - 1].q));
    }
    const double rms = std::sqrt(power / static_cast<double>(std::max<size_t>(words.size() - first, 1)));
    double levelSet = 0.0, scale = 0.0, clientRate = 0.0;
    qraGetLevel(handle, &levelSet);
    qraGetIQScale(handle, &scale);
    qraGetSampleRate(handle, &clientRate);
    const double dBm = levelSet + 20.0 * std::log10(rms / (scale * 32768.0));
    if (clientSamples > 0) {
      const double wordRate = clientRate * static_cast<double>(generator->SampleCount()) / clientSamples;
      const double offsetHz = std::arg(turn) / (2.0 * std::numbers::pi) * wordRate;
      std::printf("%s: the unit plays a tone at %.3f MHz (%+.1f kHz from its carrier at %.3f MHz) at %.1f dBm\n",
                  what, (decoded.outputHz + offsetHz) / 1e6, offsetHz / 1e3, decoded.outputHz / 1e6, dBm);
    } else {
      std::printf("%s: the unit plays %.3f MHz at %.1f dBm\n", what, decoded.outputHz / 1e6, dBm);
    }
    generator->ClearCaptured();
  };
  // --------------------------------------------------------

  return RunClient(report);
}
