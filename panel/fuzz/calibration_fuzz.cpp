// The calibration files the panel reads from its working directory under any
// damage: the unit's qvx file, its calibration block file and the tracking
// generator's qvx file. An input is:
//   byte 0: bit 0 the temperature model (the block file is read); bits 1, 2
//     and 3: the qvx, block and tracking-generator file end one byte short;
//   then patches applied to the three intact files, concatenated in that
//     order: offset (u32, little-endian; taken modulo their total size),
//     length (u8), then that many bytes (fewer when the input ends).
// Each file goes through the panel's own reading code as an opened file's
// contents: a short file must be refused whole, and the level model, the
// timebase and the tracking generator's attenuator choice, at any
// temperature, frequency and front-end setting, must not read outside the
// images or turn a value the files made meaningless into an undefined
// integer; a sweep is then planned on the level model with the settings in
// the input's last kPlanSettingsBytes bytes (plan_checks.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

#include "panel/core/vt_corrections.h"
#include "panel/fuzz/plan_checks.h"
#include "panel/tests/calibration_files.h"
#include "platform/assert/always_assert.h"
#include "platform/fuzz/byte_patches.h"
#include "platform/fuzz/settings_tail.h"

namespace {

constexpr const char* kSource = "panel_calibration";

constexpr int kTemperatureModelBit = 0x01;
constexpr int kShortQvxBit = 0x02;
constexpr int kShortBlockBit = 0x04;
constexpr int kShortTgBit = 0x08;

struct Files {
  std::vector<std::uint8_t> qvx = panel_test::FlatQvxImage();
  std::vector<std::uint8_t> block = panel_test::ZeroTemperatureFile();
  std::vector<std::uint8_t> tg = panel_test::SteppedTgFile();
};

const Files& IntactFiles() {
  static const Files files;
  return files;
}

// An opened file holding `bytes`, one byte short when `cut`; read in place.
class OpenedFile : private std::streambuf, public std::istream {
 public:
  OpenedFile(std::vector<std::uint8_t>& bytes, bool cut) : std::istream(this) {
    char* begin = reinterpret_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size() - (cut ? 1 : 0));
  }
};

void CheckLookups(const panel::CVTCorrections& corrections) {
  for (const int clock : {0, 1, 2}) static_cast<void>(corrections.GetNATSPAN(clock));
  for (const double freq : {100e3, 300e3, 725e3, 1e6, 75.3e6, 149.999e6, 150e6, 915e6, 4.405e9, 6.2e9}) {
    for (int gain = 0; gain <= 2; ++gain) {
      for (int atten = 0; atten <= 3; ++atten) {
        for (const bool preamp : {false, true}) {
          static_cast<void>(corrections.CalcIFClip(freq, gain, atten, preamp, false));
          static_cast<void>(corrections.CalcIFClip(freq, gain, atten, preamp, true));
        }
      }
    }
  }
  for (const double freq : {100e3, 27.9e6, 100e6, 200e6, 400e6, 800e6, 1.5e9, 4.4e9}) {
    for (const double level : {-31.0, -10.0, 0.0}) static_cast<void>(corrections.GetBestAttenSetting(freq, level, 7));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform_fuzz::SettingsTail settings(data, size, panel_fuzz::kPlanSettingsBytes);
  if (size == 0) return 0;
  const int flags = data[0];
  static Files files;
  files = IntactFiles();
  platform_fuzz::ApplyPatches({files.qvx, files.block, files.tg}, data + 1, size - 1);

  // Some 460 kB of tables: made once, and fresh for each input by copying.
  static const auto fresh = std::make_unique<const panel::CVTCorrections>();
  static const auto corrections = std::make_unique<panel::CVTCorrections>();
  *corrections = *fresh;
  corrections->useTemperatureCal = (flags & kTemperatureModelBit) != 0;
  if (corrections->useTemperatureCal) {
    OpenedFile block(files.block, (flags & kShortBlockBit) != 0);
    ALWAYS_ASSERT(kSource, corrections->Read(block) == ((flags & kShortBlockBit) != 0 ? 0 : 1));
    ALWAYS_ASSERT(kSource, corrections->loaded == ((flags & kShortBlockBit) == 0));
  }
  OpenedFile qvx(files.qvx, (flags & kShortQvxBit) != 0);
  ALWAYS_ASSERT(kSource, corrections->ReadCalFile(qvx) == ((flags & kShortQvxBit) != 0 ? 0 : 1));
  corrections->DecodeCalImage();
  OpenedFile tg(files.tg, (flags & kShortTgBit) != 0);
  ALWAYS_ASSERT(kSource, corrections->ReadTGCalFile(tg) == ((flags & kShortTgBit) != 0 ? 0 : 1));

  for (const double temperature : {-40.0, -20.0, 0.0, 25.0, 31.5, 60.0, 95.0}) {
    corrections->temperature = temperature;
    CheckLookups(*corrections);
  }
  panel_fuzz::CheckPlans(*corrections, settings);
  return 0;
}
