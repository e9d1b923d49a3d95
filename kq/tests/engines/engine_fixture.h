#pragma once

// An engine's surroundings as the device builds them, against a simulated
// unit: the link opened to a KQ10 (type 2) or KQ30 (type 4) whose flash holds
// the calibration images of the correction tests, the calibration loaded
// from it into `corrections_` (cache files in a scratch folder), and the
// device's settings copy at its defaults for that type. A test sets
// `settings_`, builds the FFT and video processor the device would, and
// constructs the engine on the pointers below.
//
// Over the link policy of link_fixture.h, so that the ARM build's engine
// tests (kq/arm/tests/support/arm_engine_fixture.h) load the calibration the
// same way through their link.

#include <cstdlib>
#include <functional>
#include <vector>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/settings/sweep_info.h"
#include "kq/core/support/cal_folder.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/transport/link_fixture.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace kq_test {

template <class Policy>
class BasicEngineFixture : public BasicLinkFixture<Policy> {
  using Base = BasicLinkFixture<Policy>;

 public:
  using Link = typename Base::Link;

 protected:
  void SetUp() override {
    Base::SetUp();
    kq::setCalFilePath(folder_.Path().string());
  }
  void TearDown() override {
    Base::TearDown();
    kq::setCalFilePath("");
  }

  // The unit with these tones at its input, opened, calibrated and with the
  // settings at their defaults; the unit's record of commands starts empty.
  Link& OpenKQ10(std::vector<sim::kq::Tone> tones) {
    sim::kq::KqSetup setup = sim::kq::KQ10Setup();
    setup.eeprom = kq_test::BuildKQ10Eeprom();
    const std::vector<std::uint8_t> block = kq_test::BuildKQ10Block();
    std::vector<std::uint8_t> flash = setup.eeprom;  // a KQ10 keeps the image, then the block
    flash.insert(flash.end(), block.begin(), block.end());
    return OpenWith(std::move(setup), std::move(flash), std::move(tones), 2);
  }
  Link& OpenKQ30(std::vector<sim::kq::Tone> tones) {
    sim::kq::KqSetup setup = sim::kq::KQ30Setup();
    return OpenWith(std::move(setup), kq_test::BuildKQ30Block(), std::move(tones), 4);
  }

  kq::Settings settings_;
  kq::SweepInfo info_;
  // What a tracking generator's path adds to the next opened unit's input.
  std::function<std::vector<sim::kq::Tone>(std::uint64_t point)> trackingInput_;
  kq::Corrections corrections_;
  // Units opened after this is set answer broadband segments with detector
  // readings of their tones.
  bool detectorReadings_ = false;

 private:
  Link& OpenWith(sim::kq::KqSetup setup, std::vector<std::uint8_t> flash,
                 std::vector<sim::kq::Tone> tones, int type) {
    flash.resize(setup.flash.size(), 0);
    setup.flash = std::move(flash);
    setup.tones = std::move(tones);
    setup.detectorReadings = detectorReadings_;
    setup.trackingInput = trackingInput_;
    const int serial = std::atoi(setup.serial.c_str());
    this->Attach(std::move(setup));
    Link& link = this->Open(serial, type);
    // Through the kq link's interface, as the device hands it to the store:
    // each link reads its unit's flash in its own dialect.
    EXPECT_EQ(corrections_.Initialize({serial, true, type}, &link), kqNoError);
    settings_.LoadDefaults();
    settings_.SetDeviceType(type);
    this->Unit().ClearFrames();
    return link;
  }

  instrument_test::ScopedDataFolder folder_;
};

using EngineFixture = BasicEngineFixture<KqLinkPolicy>;

}  // namespace kq_test
