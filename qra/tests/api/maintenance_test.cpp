// The maintenance exports against the simulated generators' flash: the
// areas (firmware, calibration image, VCO table), single pages and sectors,
// the timebase DAC log, fixed gain and attenuation, and what a running
// repeated output refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "qra/core/calibration/cal_images.h"
#include "qra/core/frontend/vco_table.h"
#include "qra/tests/api/generator_fixture.h"

namespace qra_test {
namespace {

using MaintenanceTest = GeneratorTest;

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Looks at the simulated flash itself, not through the exports, so it works while a handle is open
// or closed and cannot be misled by a read call. Erased flash is 0xFF, so a single programmed byte
// makes the page not blank.
bool PageBlank(const SimulatedGenerator& unit, int page) {
  const std::vector<uint8_t> bytes = unit.FlashPage(page);
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// Where a model's areas end. Both images start at page 512, so only the last page differs, and the
// VCO table begins on the page right after it.
struct ModelAreas {
  Model model;
  int serial;
  int lastCalPage;
  int vcoPage;
};
// With 256 pages to a sector, 2048 is the start of sector 8 and 5632 the start of sector 22, so
// erasing the table's sector never takes calibration pages with it.
constexpr ModelAreas kModels[] = {{Model::QRA50, kSerial50, 2047, 2048},
                                  {Model::QRA80, kSerial80, 5631, 5632}};

// The areas are cleared one after another, and each clear is checked against data still standing
// in a neighbouring area: the calibration clear against firmware and VCO sector, the VCO clear
// against the rewritten image. Changing the order would leave these checks nothing to find.
TEST_F(MaintenanceTest, AreasAreClearedTestedReadAndWrittenWithinTheirPages) {
  for (const ModelAreas& m : kModels) {
    SCOPED_TRACE(m.serial);
    auto unit = Plug(m.model, m.serial);
    unit->ProgramFlash(256, Filled(1024, 0x5A));          // firmware, second sector
    // The table takes two pages of 1024 bytes, so this page is in its sector but outside the
    // table: qraMemHasCBB must still answer false, and only an erase of the whole sector removes
    // the filling.
    unit->ProgramFlash(m.vcoPage + 2, Filled(1024, 0x11));  // the VCO table's sector
    const int h = Open(m.serial);
    const std::vector<uint8_t> image = PlantedImage(m.model, 20260101).Bytes();

    bool has = false;
    EXPECT_EQ(qraMemHasAdjustments(h, has), qraNoError);
    EXPECT_TRUE(has);
    // The buffer is handed over as the model's calibration struct, so the planted image must be as
    // long as that struct.
    std::vector<uint8_t> read(image.size());
    if (m.model == Model::QRA50) {
      EXPECT_EQ(qraMemReadAdjustments(h, *reinterpret_cast<Qra50CalData*>(read.data())), qraNoError);
    } else {
      EXPECT_EQ(qraMemReadAdjustments(h, *reinterpret_cast<Qra80CalData*>(read.data())), qraNoError);
    }
    EXPECT_TRUE(read == image);

    EXPECT_EQ(qraMemClearAdjustments(h), qraNoError);
    EXPECT_TRUE(PageBlank(*unit, 512) && PageBlank(*unit, m.lastCalPage));
    EXPECT_FALSE(PageBlank(*unit, 256) || PageBlank(*unit, m.vcoPage + 2)) << "only the image's sectors";
    EXPECT_EQ(qraMemHasAdjustments(h, has), qraNoError);
    EXPECT_FALSE(has);
    if (m.model == Model::QRA50) {
      EXPECT_EQ(qraMemWriteAdjustments(h, *reinterpret_cast<const Qra50CalData*>(image.data())), qraNoError);
    } else {
      EXPECT_EQ(qraMemWriteAdjustments(h, *reinterpret_cast<const Qra80CalData*>(image.data())), qraNoError);
    }
    // Comparing the last 1024 bytes with the last page shows that the write ran to the end of the
    // area and that the image ends exactly there.
    EXPECT_EQ(unit->FlashPage(m.lastCalPage), std::vector<uint8_t>(image.end() - 1024, image.end()));

    EXPECT_EQ(qraMemHasCBB(h, has), qraNoError);
    EXPECT_FALSE(has);
    auto table = std::make_unique<QraCBBData>();
    // Four bytes precede the core array, so this value is found at byte 4 of the table's first
    // page below.
    table->core[0] = 3;
    EXPECT_EQ(qraMemWriteCBB(h, *table), qraNoError);
    EXPECT_EQ(unit->FlashPage(m.vcoPage)[4], 3);
    EXPECT_EQ(qraMemHasCBB(h, has), qraNoError);
    EXPECT_TRUE(has);
    EXPECT_EQ(qraMemClearCBB(h), qraNoError);
    EXPECT_TRUE(PageBlank(*unit, m.vcoPage) && PageBlank(*unit, m.vcoPage + 2)) << "the whole sector";
    // Page 512 holds data again only because the image was written back above; without that this
    // check would fail.
    EXPECT_FALSE(PageBlank(*unit, 512));

    EXPECT_EQ(qraMemHasFX3(h, has), qraNoError);
    EXPECT_TRUE(has) << "page 256 counts";
    EXPECT_EQ(qraMemClearFX3(h), qraNoError);
    EXPECT_EQ(qraMemHasFX3(h, has), qraNoError);
    EXPECT_FALSE(has);

    EXPECT_FALSE(unit->SpiMode()) << "every area call leaves SPI mode";
    EXPECT_EQ(qraCloseDevice(h), qraNoError);
  }
}

// Page 1800 is 7 * 256 + 8, the ninth page of sector 7, whose first page is 1792. The unit is
// plugged without an image, so these zeros are the only data put in the area, and the test for
// adjustments passes over them.
TEST_F(MaintenanceTest, OnlyTheFirstPageOfEachCalibrationSectorIsTested) {
  auto unit = Plug(Model::QRA50, kSerial50, false);
  unit->ProgramFlash(1800, Filled(1024, 0));
  const int h = Open(kSerial50);
  // Starts true so that a call that leaves the result unwritten fails the check.
  bool has = true;
  EXPECT_EQ(qraMemHasAdjustments(h, has), qraNoError);
  EXPECT_FALSE(has);
}

TEST_F(MaintenanceTest, PagesAndSectorsOutsideTheFlashNumberingAreRefused) {
  auto unit = Plug(Model::QRA50, kSerial50);
  // Page 0 is made non-blank so that an erase of sector 0 would show. Both 256 and 512 have a low
  // byte of 0, which is how they could reach it.
  unit->ProgramFlash(0, Filled(1024, 0x00));
  const int h = Open(kSerial50);
  // A sector number wrapped into the request's byte would erase sector 0.
  for (int sector : {-1, 256, 512}) EXPECT_EQ(qraMemClearFlashPage(h, sector), qraInvalidParameterErr) << sector;
  EXPECT_FALSE(PageBlank(*unit, 0)) << "the firmware survives";
  uint8_t page[1024] = {};
  // 65536 is the first number that does not fit 16 bits; its low 16 bits are 0, the firmware's
  // first page.
  for (int p : {-1, 65536}) {
    EXPECT_EQ(qraMemReadFlashPage(h, p, page), qraInvalidParameterErr) << p;
    EXPECT_EQ(qraMemWriteFlashPage(h, p, page), qraInvalidParameterErr) << p;
  }
  // The page number is valid here, so only the pointer can be the reason for the refusal.
  EXPECT_EQ(qraMemReadFlashPage(h, 0, nullptr), qraNullPtrErr);
  EXPECT_EQ(qraMemWriteFlashPage(h, 0, nullptr), qraNullPtrErr);

  // Sector 2: pages 512 to 767, the start of the calibration image.
  EXPECT_EQ(qraMemClearFlashPage(h, 2), qraNoError);
  // Sector 2 ends at page 2 * 256 + 255 = 767. Page 768 belongs to sector 3 and still holds the
  // image, which the read below needs.
  EXPECT_TRUE(PageBlank(*unit, 512) && PageBlank(*unit, 767));
  EXPECT_FALSE(PageBlank(*unit, 768));
  EXPECT_EQ(qraMemReadFlashPage(h, 768, page), qraNoError);
  EXPECT_EQ(std::vector<uint8_t>(page, page + 1024), unit->FlashPage(768));
  EXPECT_EQ(qraGetUSBStatus(h), qraNoError);

  // An image of the other model would be written over this one's VCO table.
  auto other = std::make_unique<Qra80CalData>();
  // A QRA80 image runs from page 512 to 5631, while a QRA50's ends at 2047, so page 2048 is the
  // first that an accepted write would spoil.
  EXPECT_EQ(qraMemWriteAdjustments(h, *other), qraInvalidParameterErr);
  EXPECT_TRUE(PageBlank(*unit, 2048));
}

TEST_F(MaintenanceTest, FirmwareImagesAreNotLoadedAndSpiModeIsLeftOff) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  EXPECT_EQ(qraMemWriteFX3(h, "fx3.img", 1000), qraFileIOErr);
  EXPECT_FALSE(unit->SpiMode());
  EXPECT_EQ(qraMemWriteFX3(h, nullptr, 1000), qraNullPtrErr);
  EXPECT_EQ(qraMemWriteFX3(h + 1, nullptr, 1000), qraInvalidDeviceErr) << "the handle is checked first";
  // The call itself succeeds and reports the outcome through the flag, which therefore starts
  // true.
  bool ok = true;
  EXPECT_EQ(qraBootStrapDevice("boot.img", ok), qraNoError);
  EXPECT_FALSE(ok);
  EXPECT_EQ(qraMemSetSpiMode(h, true), qraNoError);
  EXPECT_TRUE(unit->SpiMode());
  EXPECT_EQ(qraMemSetSpiMode(h, false), qraNoError);
  EXPECT_TRUE(qraDeviceIsPresent()) << "an open unit counts";
  // The handle is still open at this point, yet the answer turns false: it follows the bus, not
  // the open handles.
  sim::usb::Bus::UnplugAll();
  EXPECT_FALSE(qraDeviceIsPresent());
}

// The log entry the planted image holds (one, at index 0) and the next.
TEST_F(MaintenanceTest, NewDacEntriesGoToTheLogPagesOnlyAndAreUsedAtOnce) {
  for (const ModelAreas& m : kModels) {
    SCOPED_TRACE(m.serial);
    auto unit = Plug(m.model, m.serial);
    const int h = Open(m.serial);
    const std::string cache = std::to_string(m.serial) + (m.model == Model::QRA80 ? ".qra80_adjust" : ".qra50a_adjust");
    // The cache has to exist before the write, or its absence afterwards would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(folder_ / cache));
    std::vector<std::vector<uint8_t>> before;
    // The snapshot is taken after the open and before the write, so a difference found later comes
    // from the write. 5888 pages are 23 sectors, up to the end of the QRA80's VCO table sector
    // (5632 + 256).
    for (int page = 0; page < 5888; ++page) before.push_back(unit->FlashPage(page));

    int available = 0;
    EXPECT_EQ(qraGetAvailableDACWrites(h, available), qraNoError);
    // The log has room for 512 two-byte entries, 1024 bytes in all; the planted image uses one,
    // and the write below takes the next.
    EXPECT_EQ(available, 511);
    ASSERT_EQ(qraWriteNewDACToFlash(h, 0x1234), qraNoError);
    EXPECT_EQ(qraGetAvailableDACWrites(h, available), qraNoError);
    EXPECT_EQ(available, 510);
    EXPECT_FALSE(std::filesystem::exists(folder_ / cache)) << "the next open reads flash";

    // Entry 1: QRA50 bytes 2 and 3 of page 2047; QRA80 bytes 0 and 1 of page
    // 5631 (its log starts in the last two bytes of page 5630).
    const int page = m.model == Model::QRA50 ? 2047 : 5631;
    const int at = m.model == Model::QRA50 ? 2 : 0;
    for (int p = 0; p < 5888; ++p) {
      std::vector<uint8_t> expected = before[static_cast<size_t>(p)];
      if (p == page) {
        // The entry is stored low byte first: 0x1234 becomes 0x34, then 0x12.
        expected[static_cast<size_t>(at)] = 0x34;
        expected[static_cast<size_t>(at) + 1] = 0x12;
      }
      // Asserted, so that a stray write stops at the first wrong page instead of printing
      // thousands of them.
      ASSERT_EQ(unit->FlashPage(p), expected) << "page " << p;
    }
    EXPECT_EQ(qraCloseDevice(h), qraNoError);
    sim::usb::Bus::UnplugAll();
  }
}

// The log is filled through qraSetCalData rather than by 511 single writes; the count of free
// entries then follows that data.
TEST_F(MaintenanceTest, AFullDacLogIsRefusedWithoutTouchingFlash) {
  for (const ModelAreas& m : kModels) {
    SCOPED_TRACE(m.serial);
    auto unit = Plug(m.model, m.serial);
    const int h = Open(m.serial);
    if (m.model == Model::QRA50) {
      auto image = std::make_unique<Qra50CalData>();
      ASSERT_EQ(qraGetCalData(h, *image), qraNoError);
      std::fill(std::begin(image->dacTable), std::end(image->dacTable), 40000);
      ASSERT_EQ(qraSetCalData(h, *image), qraNoError);
    } else {
      auto image = std::make_unique<Qra80CalData>();
      ASSERT_EQ(qraGetCalData(h, *image), qraNoError);
      std::fill(std::begin(image->dacTable), std::end(image->dacTable), 40000);
      ASSERT_EQ(qraSetCalData(h, *image), qraNoError);
    }
    // Read after the data is set, so the comparison below covers the refused write alone.
    const std::vector<uint8_t> logPage = unit->FlashPage(m.lastCalPage);
    int available = -1;
    EXPECT_EQ(qraGetAvailableDACWrites(h, available), qraNoError);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(qraWriteNewDACToFlash(h, 0x1234), qraInvalidOperationErr);
    EXPECT_EQ(unit->FlashPage(m.lastCalPage), logPage);
    EXPECT_EQ(qraCloseDevice(h), qraNoError);
    sim::usb::Bus::UnplugAll();
  }
}

TEST_F(MaintenanceTest, GainAndAttenuatorIndexAreCheckedAgainstTheModel) {
  Plug(Model::QRA50, kSerial50);
  Plug(Model::QRA80, kSerial80);
  const int h50 = Open(kSerial50);
  const int h80 = Open(kSerial80);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int handle, gain, atten;
    double scale;
    QraStatus expected;
  };
  // Each refused row has one bad value among good ones, so the refusal can only come from that
  // value. Gain 3 is refused on the QRA50 and accepted on the QRA80; attenuator indexes run from 0
  // to 15 on the QRA50.
  const Case cases[] = {{h50, 2, 15, 0.5, qraNoError},
                        {h50, 3, 0, 0.5, qraInvalidParameterErr},
                        {h80, 3, 0, 0.5, qraNoError},
                        {h80, 4, 0, 0.5, qraInvalidParameterErr},
                        {h50, -1, 0, 0.5, qraInvalidParameterErr},
                        {h50, 0, 16, 0.5, qraInvalidParameterErr},
                        {h50, 0, -1, 0.5, qraInvalidParameterErr},
                        {h50, 0, 0, nan, qraInvalidParameterErr},
                        {h50, 0, 0, INFINITY, qraInvalidParameterErr}};
  for (const Case& c : cases) {
    EXPECT_EQ(qraCalSetGainAttenScale(c.handle, c.gain, c.atten, c.scale), c.expected)
        << c.handle << " " << c.gain << " " << c.atten << " " << c.scale;
  }
  EXPECT_EQ(qraCalSetGainAtten(h50, 1, 4), qraNoError);
  double scale = 0;
  EXPECT_EQ(qraGetIQScale(h50, &scale), qraNoError);
  EXPECT_EQ(scale, 0.5);
}

TEST_F(MaintenanceTest, ARunningContinuousWaveRefusesDacGainAndFlashCallsAndKeepsRunning) {
  auto unit = Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  // Set before the wave starts, so that reading 41000 later shows the refused 42000 was not taken
  // over.
  ASSERT_EQ(qraCalSetDAC(h, 41000), qraNoError);
  uint16_t code = 0;
  EXPECT_EQ(qraCalGetDAC(h, &code), qraNoError);
  EXPECT_EQ(code, 41000);
  EXPECT_EQ(qraCalGetDAC(h, nullptr), qraNullPtrErr);

  unit->SetCaptureSamples(false);  // the wave streams as fast as the host sends
  ASSERT_EQ(qraOutputCW(h), qraNoError);
  uint8_t page[1024];
  bool has = false;
  EXPECT_EQ(qraCalSetDAC(h, 42000), qraWaveformActiveErr);
  EXPECT_EQ(qraCalSetGainAtten(h, 1, 1), qraWaveformActiveErr);
  EXPECT_EQ(qraMemReadFlashPage(h, 0, page), qraWaveformActiveErr);
  EXPECT_EQ(qraMemHasAdjustments(h, has), qraWaveformActiveErr);
  EXPECT_EQ(qraWriteNewDACToFlash(h, 42000), qraWaveformActiveErr);
  EXPECT_EQ(qraMemSetSpiMode(h, true), qraWaveformActiveErr);
  // The refusal must come before the mode is switched, not after.
  EXPECT_FALSE(unit->SpiMode());
  QraBool active = qraFalse;
  EXPECT_EQ(qraIsWaveformActive(h, &active), qraNoError);
  EXPECT_EQ(active, qraTrue);
  // Reading the code is allowed while the wave runs; only changing it is refused.
  EXPECT_EQ(qraCalGetDAC(h, &code), qraNoError);
  EXPECT_EQ(code, 41000);
  EXPECT_EQ(qraAbort(h), qraNoError);
}

TEST_F(MaintenanceTest, AdjustModeFixesATemperatureSlotWithinTheSix) {
  Plug(Model::QRA50, kSerial50);
  const int h = Open(kSerial50);
  // Slots are 0 to 5. A slot outside them, such as 9 or -1, is adjusted and reported as such, not
  // refused as an error.
  EXPECT_EQ(qraSetAdjustMode(h, true, 3), qraNoError);
  EXPECT_EQ(qraSetAdjustMode(h, true, 9), qraSettingAdjusted);
  EXPECT_EQ(qraSetAdjustMode(h, true, -1), qraSettingAdjusted);
  EXPECT_EQ(qraSetAdjustMode(h, false, 0), qraNoError);
  // Handles run from 0 to 7, so 8 is the first number past them.
  EXPECT_EQ(qraSetAdjustMode(8, false, 0), qraInvalidDeviceErr);
}

}  // namespace
}  // namespace qra_test
