// Calibration images whose corrections no unit can have, from a unit's flash
// or from the calibration cache file, through the exports against simulated
// USB units: the unit opens as one without calibration (neutral corrections)
// with warning 9, nothing damaged is cached, a damaged cache file is read
// again from the unit, and every swept level is a number.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "zr/core/calibration/cal_data_cache.h"
#include "zr/tests/device/usb_device_fixture.h"

namespace zr_test {

using namespace zr;

namespace {

using sim::zr::Model;
using sim::zr::Program;

// Far above any level the simulated unit's noise and tones reach after
// correction; a damaged correction gives +3e38 dBm or NaN.
constexpr float kLevelCeilingDbm = 60.0f;

struct Damage {
  const char* what;
  Model model;
  std::function<void(sim::zr::CalImageBuilder&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedCalibrationTest : public UsbDeviceTest, public ::testing::WithParamInterface<Damage> {
 protected:
  static constexpr int kSerial = 20240301;

  bool IsZR90() const { return sim::zr::IsZR90(GetParam().model); }

  std::vector<uint8_t> DamagedImage() const {
    sim::zr::CalImageBuilder image = CalibrationBuilder(IsZR90(), kSerial);
    GetParam().apply(image);
    if (IsZR90()) image.Sign();  // a damage the checksum cannot see
    return image.Bytes();
  }

  // Sweeps 20 MHz at 1 GHz; every level must be a number below the ceiling.
  static void ExpectSaneSweep(int handle) {
    ASSERT_EQ(zrSetSweepCenterSpan(handle, 1e9, 20e6), zrNoError);
    ASSERT_EQ(zrConfigure(handle, zrModeSweeping), zrNoError);
    int size = 0;
    ASSERT_EQ(zrGetSweepParameters(handle, nullptr, nullptr, nullptr, nullptr, &size), zrNoError);
    std::vector<float> min(static_cast<size_t>(size)), max(static_cast<size_t>(size));
    ASSERT_GE(zrGetSweep(handle, min.data(), max.data(), nullptr), zrNoError);
    for (const float level : max) {
      ASSERT_TRUE(std::isfinite(level) && level < kLevelCeilingDbm) << level;
    }
  }
};

TEST_P(DamagedCalibrationTest, FlashCorrectionsAreDiscardedWithWarning9AndNotCached) {
  sim::zr::UnitOptions options = Options(GetParam().model, kSerial, Program::kRun);
  options.calibrationImage = DamagedImage();
  auto unit = sim::zr::UsbUnit::Plug(options);

  int handle = -1;
  ASSERT_EQ(zrOpenDeviceBySerial(&handle, kSerial), zrInvalidCalData);
  bool hasPretest = false;
  bool hasCorrections = true;
  ASSERT_EQ(zrAdminDeviceHasCorrections(handle, &hasPretest, &hasCorrections), zrNoError);
  EXPECT_FALSE(hasCorrections) << "the unit counts as one without calibration";
  EXPECT_FALSE(CorrectionFileExists(kSerial));
  ExpectSaneSweep(handle);
  EXPECT_EQ(zrCloseDevice(handle), zrNoError);
}

TEST_P(DamagedCalibrationTest, ACacheFileThatFailsTheCheckIsReadAgainFromTheUnit) {
  const std::vector<uint8_t> good = CalibrationImage(IsZR90(), kSerial);
  ASSERT_TRUE(SaveCorrectionFile(kSerial, DamagedImage().data(), IsZR90()));
  auto unit = Plug(GetParam().model, kSerial, Program::kRun);

  const int handle = Open(kSerial);
  ASSERT_GE(handle, 0);
  std::vector<uint8_t> cached(good.size());
  ASSERT_TRUE(GetCorrectionsFromFile(kSerial, cached.data(), IsZR90()));
  EXPECT_TRUE(cached == good) << "the unit's own image replaces the damaged file";
  ExpectSaneSweep(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCalibrationTest,
    ::testing::Values(
        Damage{"ZR80 RF correction of 3e38 dB", Model::kZR80A,
               [](sim::zr::CalImageBuilder& image) { image.RFCorrection(3, 4, 25, 3e38f); }},
        Damage{"ZR80 tables of random bytes", Model::kZR80A, ScrambleCorrections},
        Damage{"ZR90 IF magnitude of 0", Model::kZR90B,
               [](sim::zr::CalImageBuilder& image) { image.IFPoint(0, 25, 3, 0.0f, 0.0f, 1.0f); }},
        Damage{"ZR90 temperature table of infinities", Model::kZR90B,
               [](sim::zr::CalImageBuilder& image) {
                 for (int t = 0; t < 11; ++t) image.Temperature(t, INFINITY);
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::to_string(info.index); });

}  // namespace

}  // namespace zr_test
