#pragma once

// A simulated YQ70 on the simulated bus, a data folder of its own and the fake
// clock, for the tests of the yq transport. Calibration images come from the
// simulated unit's builder, which writes every field at its byte offset
// independently of the library.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/bus.h"
#include "sim/yq/cal_image_builder.h"
#include "sim/yq/usb_unit.h"
#include "instrument/tests/support/scoped_data_folder.h"
#include "instrument/tests/support/scoped_fake_clock.h"

namespace yq_test {

using Image = std::vector<uint8_t>;

inline constexpr int kSerial = 27182818;
// 2024-01-01 00:00:00 UTC.
inline constexpr uint64_t kCalDate = 1704067200;

// A signed flat calibration dated `date`; `mark` lands in a correction byte,
// so that images of equal dates can be told apart.
inline Image SignedImage(uint64_t date = kCalDate, uint8_t mark = 0) {
  sim::yq::CalImageBuilder builder;
  builder.Flat().Date(date).Byte(0x100000, mark).Sign();
  return builder.Bytes();
}

class UnitTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::usb::Bus::UnplugAll(); }

  static std::shared_ptr<sim::yq::UsbUnit> Plug(sim::yq::Program program, Image flash = SignedImage(),
                                                int serial = kSerial) {
    sim::yq::UnitOptions options;
    options.serial = serial;
    options.program = program;
    options.calibrationImage = std::move(flash);
    return sim::yq::UsbUnit::Plug(std::move(options));
  }

  std::filesystem::path CachePath(int serial = kSerial) const {
    char name[32];
    std::snprintf(name, sizeof name, "yq%08d.bin", serial);
    return dataFolder_.Path() / name;
  }
  Image ReadCache(int serial = kSerial) const {
    std::ifstream in(CachePath(serial), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteCache(const Image& bytes, int serial = kSerial) const {
    std::ofstream out(CachePath(serial), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool CacheExists(int serial = kSerial) const { return std::filesystem::exists(CachePath(serial)); }
  // Files in the data folder (a cache written in place would leave a
  // temporary one behind when it failed).
  std::size_t FilesInDataFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dataFolder_.Path()),
                                                  std::filesystem::directory_iterator()));
  }

  const instrument_test::ScopedFakeClock clock_;
  const instrument_test::ScopedDataFolder dataFolder_;
};

}  // namespace yq_test
