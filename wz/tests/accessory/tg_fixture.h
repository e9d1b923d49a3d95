#pragma once

// A wz tracking-generator link against one simulated accessory: a clean
// simulated FTDI bus, fake clocks (the 6 ms command pauses and the read
// time-outs cost no real time) and a temporary data folder for the
// calibration cache.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "sim/ftdi/bus.h"
#include "sim/tg/simulated_tg.h"
#include "wz/core/transport/tracking_generator.h"
#include "instrument/base/clock_test_hooks.h"
#include "platform/data_folder/data_folder_test_hooks.h"
#include "instrument/base/little_endian.h"

namespace wz_test {

// A calibrated narrow-model image: byte 4 set, every table 0.
inline sim::tg::CalImage NarrowImage() {
  sim::tg::CalImage image{};
  image[4] = 0x01;
  instrument::StoreLE16(image.data() + 2, 32768);
  return image;
}

inline sim::tg::CalImage WideImage() {
  sim::tg::CalImage image = NarrowImage();
  instrument::StoreLE16(image.data(), 2);
  return image;
}

inline sim::tg::CalImage BlankImage() {
  sim::tg::CalImage image;
  image.fill(0x80);
  return image;
}

// Where an accessory lives in a test: a clean simulated FTDI bus, the FTDI
// layer's read time-outs on the fake clock and a temporary data folder for
// the calibration cache; all undone when it ends. The library's own clock is
// the test's to fake.
class AccessoryBench {
 public:
  AccessoryBench() {
    sim::ftdi::ResetBus();
    UseFakeFtd2xxClockForTesting(true);
    char pattern[] = "/tmp/wz_tg_XXXXXX";
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no temporary data folder";
    folder_ = pattern;
    OverrideProgramDataPathForTesting(folder_ + "/");
  }
  ~AccessoryBench() {
    sim::ftdi::ResetBus();
    OverrideProgramDataPathForTesting("");
    UseFakeFtd2xxClockForTesting(false);
    std::filesystem::remove_all(folder_);
  }
  AccessoryBench(const AccessoryBench&) = delete;
  AccessoryBench& operator=(const AccessoryBench&) = delete;

  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

class TgLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instrument::UseFakeClockForTesting(0, 1000);
    bench_.emplace();
    folder_ = bench_->Folder();
  }

  void TearDown() override {
    link_.reset();
    bench_.reset();
    instrument::UseRealClockForTesting();
  }

  sim::tg::Accessory Attach(const sim::tg::CalImage& image) {
    sim::tg::AccessorySetup setup;
    setup.calibration = image;
    return Attach(setup);
  }

  sim::tg::Accessory Attach(const sim::tg::AccessorySetup& setup) {
    accessory_ = sim::tg::AttachAccessory(setup);
    return accessory_;
  }

  // A new link, connected.
  wz::TGInterface& Connect() {
    link_ = std::make_unique<wz::TGInterface>();
    EXPECT_TRUE(link_->Connect());
    return *link_;
  }

  // Drops the link, the accessory and its cache file, for a test that
  // attaches another with the same serial.
  void ForgetAccessory() {
    link_.reset();
    sim::ftdi::ResetBus();
    std::filesystem::remove_all(folder_ + "/cal_files");
  }

  std::string CacheFile() const { return folder_ + "/cal_files/12345678.tg"; }

  // Frames the accessory decoded since the last call, EEPROM reads left out.
  std::vector<std::vector<std::uint8_t>> TakeFrames() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const sim::tg::Frame& frame : accessory_.model->Frames()) {
      EXPECT_FALSE(frame.badEscape);
      frames.push_back(frame.bytes);
    }
    accessory_.model->ClearFrames();
    return frames;
  }

  std::optional<AccessoryBench> bench_;
  std::string folder_;
  sim::tg::Accessory accessory_;
  std::unique_ptr<wz::TGInterface> link_;
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace wz_test
