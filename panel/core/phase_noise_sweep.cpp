#include "panel/core/phase_noise_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace panel {

namespace {

struct DecadePlan {
  int decimation;
  int fftSize;
  int videoAverages;  // 0: the settings' own
  int n;
};

// Decades 0..4, then the plan of every further decade: five sweeps of
// 200 kHz side by side.
constexpr DecadePlan kPlans[] = {{16, 524288, 1, 177}, {16, 65536, 1, 225}, {16, 8192, 2, 279},
                                 {4, 4096, 2, 349},    {1, 1024, 2, 219},   {1, 128, 4, 53}};
constexpr int kWideDecade = 5;
constexpr int kWideSweeps = 5;
constexpr double kWideSweepSpan = 200000.0;
constexpr int kWorkPoints = 1000;

// The bin nearest offset f (Hz) of bins w wide centred on bin h, held to
// lowest .. highest. Worked out in double: the offsets of far decades lie
// further out than an int counts, and past a double's range they are NaN.
int HeldBin(double f, double w, int h, int lowest, int highest) {
  const double bin = std::floor(f / w + 0.5) + h;
  return static_cast<int>(std::fmin(std::fmax(bin, lowest), highest));
}

}  // namespace

void CPhaseNoiseSweep::GetPhaseNoiseSweep(double* minOut, double* maxOut, int perDecade) {
  CSettings* const record = settings;
  CSettings copy = *record;
  settings = &copy;
  const double carrier = copy.centerFreq;
  copy.videoAverages = 1;
  std::vector<double> bufMin(kWorkPoints), bufMax(kWorkPoints);
  for (int d = startDecade; d < stopDecade; ++d) {
    const double D = std::pow(10.0, d + 1);
    const DecadePlan& plan = kPlans[std::clamp(d, 0, kWideDecade)];
    copy.startFreq = carrier;
    copy.stopFreq = carrier + D;
    copy.centerFreq = carrier + 0.5 * D;
    copy.span = D;
    copy.decimation = plan.decimation;
    copy.fftSize = plan.fftSize;
    copy.videoAverages = plan.videoAverages;
    int n = plan.n;
    if (d < kWideDecade) {
      GetSweep(bufMin.data(), bufMax.data(), n);
    } else {
      for (int j = 0; j < kWideSweeps; ++j) {
        copy.startFreq = carrier + j * kWideSweepSpan;
        copy.centerFreq = copy.startFreq + kWideSweepSpan / 2;
        copy.stopFreq = copy.startFreq + kWideSweepSpan;
        copy.span = kWideSweepSpan;
        GetSweep(bufMin.data() + j * n, bufMax.data() + j * n, n);
      }
      n *= kWideSweeps;
    }
    const double w = 486111.111 / copy.decimation / copy.fftSize;
    const double K = 1638400.0 / copy.decimation / copy.fftSize;
    const int h = n / 2;
    for (int p = 0; p < perDecade; ++p) {
      const double f1 = std::pow(10.0, d + static_cast<double>(p) / perDecade) - 0.5 * D;
      const double f2 = std::pow(10.0, d + static_cast<double>(p + 1) / perDecade) - 0.5 * D;
      // Decades beyond the plan's reach fall outside the swept bins: held to them.
      const int i1 = HeldBin(f1, w, h, 0, n);
      const int i2 = HeldBin(f2, w, h, i1, n);
      double sumMin = 0.0;
      double sumMax = 0.0;
      for (int i = i1; i <= i2; ++i) {
        sumMin += bufMin[i];
        sumMax += bufMax[i];
      }
      const double divisor = (i2 - i1 + 1) * K * referencePower;
      const int k = perDecade * (d - startDecade) + p;
      minOut[k] = sumMin / divisor;
      maxOut[k] = sumMax / divisor;
    }
  }
  settings = record;
}

}  // namespace panel
