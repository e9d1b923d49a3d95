#pragma once

// Simulated WZ50s whose input holds tones, opened as device 0 with a
// calibration that gives back what the unit's front end takes, and the sweep
// settings the sweep tests share.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "sim/wz/cal_image_builder.h"
#include "sim/wz/signal_source.h"
#include "sim/wz/usb_unit.h"
#include "wz/core/wz_api.h"
#include "wz/tests/api/unit_fixture.h"

namespace wz_test {
using namespace wz;

class ToneSweepTest : public UnitTest {
 protected:
  static constexpr double kToneAmplitude = 0.3;
  static constexpr double kNoiseRms = 0.0;  // the 14-bit samples bring their own

  // Plugs a unit whose input holds one tone, and opens it as device 0. The
  // calibration's RF tables give back the attenuation the unit applies and
  // take off 10 dB a gain step where the unit applies it, flat across
  // frequency.
  static std::shared_ptr<sim::wz::UsbUnit> OpenWithTone(sim::wz::Model model, double frequency) {
    return OpenWithTones(model, {frequency});
  }

  // OpenWithTone with several tones, for cases that share one open unit
  // (opening costs more than a sweep, the WZ50A's IF self-calibration above
  // all). The tones lie tens of MHz and more apart, so that a sweep around
  // one of them passes none of the others to the ADC and shows what a unit
  // of that tone alone would. `image` sets the rest of the calibration.
  static std::shared_ptr<sim::wz::UsbUnit> OpenWithTones(sim::wz::Model model, const std::vector<double>& frequencies,
                                                        sim::wz::CalImageOptions image = {}) {
    // The WZ50C/50D carry their gain in the rough-gain bytes, which the
    // simulated unit does not model.
    const bool gainInEntries = model == sim::wz::Model::kWZ50A;
    image.rfValue = [gainInEntries](const sim::wz::RfCell& c) {
      return 10.0f * static_cast<float>(c.attenuation - (gainInEntries ? c.gain : 0));
    };
    sim::wz::UnitOptions options;
    std::vector<sim::wz::Tone> tones;
    for (double frequency : frequencies) tones.push_back({frequency, kToneAmplitude});
    options.signal = sim::wz::SignalSource(std::move(tones), kNoiseRms);
    return OpenUnit(model, std::move(options), std::move(image));
  }

  // Flat-top sweep (300 kHz RBW unless named), averaged power in dBm, gain
  // step 1, 10 dB.
  static void Configure(double center, double span, bool rejection = false, double rbw = 300e3) {
    ASSERT_EQ(wzConfigureCenterSpan(0, center, span), wzNoError);
    ASSERT_EQ(wzConfigureSweepCoupling(0, rbw, rbw, 0.001, 1, rejection ? 1 : 0), wzNoError);
    ASSERT_EQ(wzConfigureAcquisition(0, 1, 0), wzNoError);
    ASSERT_EQ(wzConfigureProcUnits(0, 2), wzNoError);
    ASSERT_EQ(wzConfigureGainAtten(0, 1, 1), wzNoError);
  }

  // The tone's level: its power in a bin (half the amplitude, squared) after
  // the unit's gain and attenuation, which the corrections undo, in dBm of
  // the fixture's full scale.
  static double ExpectedLevel() { return 20 * std::log10(kToneAmplitude / 2); }
};

}  // namespace wz_test
