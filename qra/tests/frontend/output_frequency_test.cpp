// Round trip of both models over a frequency grid: the words of a retune
// (control words and synthesizer frames) decode, independently of the
// library, to the requested frequency within 1 Hz.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <span>
#include <vector>

#include "qra/core/frontend/lmx2594.h"
#include "qra/core/transport/control_words.h"
#include "sim/qra/output_decoder.h"

namespace qra_test {
namespace {

// Plan boundaries of both models (MHz): paths, bands, output-divider steps
// and the QRA80 doubler, each with its neighbours just below and above.
std::vector<double> Grid(double lowest, double highest) {
  std::vector<double> mhz;
  for (double f = lowest; f <= highest; f += 7.654321) mhz.push_back(f);
  const double edges[] = {17.5,   20,   35,   46.875, 62.5, 93.75, 125,  187.5, 250,  375,  468.75,
                          700,    937.5, 940, 1400,   1875, 2200,  3400, 3750,  4380, 6000, 7500,
                          14000,  lowest, highest};
  for (const double e : edges) {
    for (const double d : {-1e-6, 0.0, 1e-6, 0.123456789}) {
      if (e + d >= lowest && e + d <= highest) mhz.push_back(e + d);
    }
  }
  return mhz;
}

template <typename Decode, typename Control>
void RoundTrip(double lowest, double highest, bool isQRA80, const qra::QraCBBData& table, Decode decode,
               Control control) {
  for (const double mhz : Grid(lowest, highest)) {
    qra::CommandWords words;
    control(words, mhz * 1e6);
    double programmed = mhz;
    qra::LMX2594::SetFrequency(words, programmed, true, isQRA80, table);
    const sim::qra::DecodedOutput out = decode(std::span<const uint32_t>(words.Data(), words.Size()));
    ASSERT_TRUE(out.ok) << mhz << " MHz: " << out.error;
    if (out.digital) {
      EXPECT_LE(mhz, 17.5);
      continue;
    }
    ASSERT_NEAR(out.outputHz, mhz * 1e6, 1.0) << std::setprecision(15) << mhz << " MHz";
    // What the library says it programmed is what the hardware makes.
    ASSERT_NEAR(programmed * 1e6, out.outputHz, 1e-3) << std::setprecision(15) << mhz << " MHz";
  }
}

TEST(OutputFrequencyTest, Qra50FramesDecodeToTheRequest) {
  for (const bool withTable : {false, true}) {
    qra::QraCBBData table;
    if (withTable) {
      for (int row = 0; row < qra::kVcoTableRows; ++row) {
        table.core[row] = static_cast<uint8_t>(1 + row % 7);
        table.capacitor[row] = static_cast<uint8_t>(row);
        table.dacCurrent[row] = 200;
      }
    }
    RoundTrip(30.0, 6000.0, false, table, sim::qra::DecodeQra50Output, [](qra::CommandWords& words, double hz) {
      words.Add(qra::BuildControlValue50(false, 3, false, hz, 2, false));
    });
  }
}

TEST(OutputFrequencyTest, Qra80FramesDecodeToTheRequest) {
  RoundTrip(0.1, 20000.0, true, qra::QraCBBData{}, sim::qra::DecodeQra80Output,
            [](qra::CommandWords& words, double hz) {
              qra::AddControlValues80(words, false, 3, false, hz, 2, false, false);
            });
}

}  // namespace
}  // namespace qra_test
