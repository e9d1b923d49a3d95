#pragma once

// Simulated analyzers of any firmware family on the simulated FTDI bus, with
// calibration a test can predict, the fake clock, and the calibration caches
// in a scratch folder; a Device of the test's own, or the exports' device
// numbers. Every device is closed again after the test, before the bus goes.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq/core/calibration/cache_file_names.h"
#include "kq/core/calibration/cal_layout.h"
#include "kq/core/device/kq_device.h"
#include "kq/core/kq_api.h"
#include "kq/engines/engine_factory_test_hooks.h"
#include "kq/tests/calibration/cal_image_builder.h"
#include "kq/tests/transport/link_fixture.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace kq_test {

class UnitFixture : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    kqSetCalFilePath(folder_.Path().string().c_str());
  }
  void TearDown() override {
    device_.reset();
    for (int device = 0; device < 8; ++device) kqCloseDevice(device);
    kq::SetEngineMakerForTesting({});
    kqSetCalFilePath(nullptr);
    LinkFixture::TearDown();
  }

  // A unit of this firmware family and variant whose calibration the open
  // can load: from its flash when the variant keeps it there ('1'), else from
  // cache files written beforehand (a type 3 has no flash calibration).
  sim::kq::Unit& AttachUnit(char family, char variant, int serial, std::vector<sim::kq::Tone> tones = {}) {
    const bool kq30 = family == '3';
    sim::kq::KqSetup setup = kq30 ? sim::kq::KQ30Setup() : sim::kq::KQ10Setup();
    setup.family = family;
    setup.variant = variant;
    setup.serial = SerialText(serial);
    setup.tones = std::move(tones);
    std::vector<std::uint8_t> flash;
    if (kq30) {
      flash = kq_test::BuildKQ30Block();
    } else {
      setup.eeprom = kq_test::BuildKQ10Eeprom();
      flash = setup.eeprom;  // a KQ10 keeps the image, then the block
      const std::vector<std::uint8_t> block = kq_test::BuildKQ10Block();
      flash.insert(flash.end(), block.begin(), block.end());
    }
    flash.resize(setup.flash.size(), 0);
    setup.flash = std::move(flash);
    if (kq30 && variant == '0') WriteKQ30Cache(serial);
    return Attach(std::move(setup));
  }

  // A Device of the test's own, opened on the unit.
  kq::Device& OpenDevice(int serial) {
    device_ = std::make_unique<kq::Device>();
    EXPECT_EQ(device_->OpenDevice(serial), kqNoError);
    for (const sim::kq::Unit& unit : units_) unit.model->ClearFrames();
    return *device_;
  }

  // Opens the unit through the exports; the device number, or -1.
  int OpenSerial(int serial) {
    int device = -1;
    EXPECT_EQ(kqOpenDeviceBySerialNumber(&device, serial), kqNoError);
    return device;
  }

  static std::string SerialText(int serial) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08d", serial);
    return text;
  }

  instrument_test::ScopedDataFolder folder_;
  std::unique_ptr<kq::Device> device_;

 private:
  void WriteKQ30Cache(int serial) {
    const kq::CacheFileNames names = kq::MakeCacheFileNames(folder_.Path().string(), serial);
    const std::vector<std::uint8_t> block = kq_test::BuildKQ30Block();
    std::ofstream(names.block, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kq::kKQ30BlockFileBytes));
    const std::vector<char> qvx(kq::kQvxFileBytes, 0);
    std::ofstream(names.qvx, std::ios::binary).write(qvx.data(), static_cast<std::streamsize>(qvx.size()));
  }
};

}  // namespace kq_test
