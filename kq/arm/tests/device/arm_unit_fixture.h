#pragma once

// Simulated analyzers in the ARM build's dialect whose flash holds the
// calibration images of the kq correction tests, with any firmware family,
// variant and revision; a Device of the test's own, or the exports' device
// numbers; engines of the test's own making (fake_engine.h) until a test
// asks for the library's. Every device is closed again after the test,
// before the bus goes.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq/arm/core/device/kq_device.h"
#include "kq/arm/core/kq_api_arm.h"
#include "kq/arm/engines/engine_factory_test_hooks.h"
#include "kq/arm/tests/support/arm_link_fixture.h"
#include "kq/tests/calibration/cal_image_builder.h"

namespace kqarm_test {

struct Firmware {
  char family;    // '1', '2' KQ10; '3' KQ30
  char variant;   // '1': calibration in flash
  char revision;  // the ARM build refuses old revisions on types 2 and 4
};

inline constexpr Firmware kKQ10{'2', '1', '1'};
inline constexpr Firmware kKQ30{'3', '1', '2'};

class ArmUnitFixture : public ArmLinkFixture {
 protected:
  void TearDown() override {
    device_.reset();
    for (int device = 0; device < 8; ++device) kqCloseDevice(device);
    kqarm::SetEngineMakerForTesting({});
    ArmLinkFixture::TearDown();
  }

  // A unit of this firmware whose flash holds the test calibration (a KQ10:
  // its EEPROM image, then its block; a KQ30: its block).
  // `adjust` may change the rest of the setup.
  sim::kq::Unit& AttachUnit(Firmware firmware, int serial = 12345678,
                            const std::function<void(sim::kq::KqSetup&)>& adjust = {}) {
    const bool kq30 = firmware.family == '3';
    sim::kq::KqSetup setup = kq30 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    setup.family = firmware.family;
    setup.variant = firmware.variant;
    setup.revision = firmware.revision;
    setup.serial = SerialText(serial);
    std::vector<std::uint8_t> flash;
    if (kq30) {
      flash = kq_test::BuildKQ30Block();
    } else {
      setup.eeprom = kq_test::BuildKQ10Eeprom();
      flash = setup.eeprom;
      const std::vector<std::uint8_t> block = kq_test::BuildKQ10Block();
      flash.insert(flash.end(), block.begin(), block.end());
    }
    flash.resize(setup.flash.size(), 0);
    setup.flash = std::move(flash);
    if (adjust) adjust(setup);
    return Attach(std::move(setup));
  }

  // A Device of the test's own, opened with the status expected.
  kqarm::Device& OpenDevice(kqStatus expected = kqNoError) {
    device_ = std::make_unique<kqarm::Device>();
    EXPECT_EQ(device_->OpenDevice(0), expected);
    for (const sim::kq::Unit& unit : units_) unit.model->ClearFrames();
    return *device_;
  }

  static std::string SerialText(int serial) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08d", serial);
    return text;
  }

  std::unique_ptr<kqarm::Device> device_;
};

}  // namespace kqarm_test
