// The panel's command link under any reply stream, and the serial text that
// identifies its analyzer. An input is:
//   byte 0: n, the length of the serial text (modulo 16);
//   the next n bytes: that text (it ends early at a NUL or with the input);
//   the rest: everything the unit sends on its command channel during one
//     session (scripted_ftdi.h): the replies of two temperature reads, the
//     external-reference query and the calibration EEPROM read.
// The session opens the link as the panel does at start-up and makes each
// exchange that reads a reply; the temperature read goes into the level
// model of intact calibration files, as the panel's display does. Nothing
// may crash or overrun, the serial number names the panel's calibration
// files within their eight digits, the temperature stays inside what its
// 13 bits can say, and the level model gives numbers at it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "panel/core/usb_interface.h"
#include "panel/core/vt_corrections.h"
#include "panel/fuzz/scripted_ftdi.h"
#include "panel/tests/calibration_files.h"
#include "platform/assert/always_assert.h"
#include "instrument/tests/support/scripted_fuzz_input.h"

namespace {

constexpr const char* kSource = "panel_command_link";
constexpr std::size_t kSerialTextLengths = 16;
constexpr int kEepromBytes = 4096;

std::istringstream Opened(const std::vector<std::uint8_t>& bytes) {
  return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

// The level model of the intact calibration files, read once.
panel::CVTCorrections& Corrections() {
  static const std::unique_ptr<panel::CVTCorrections> corrections = [] {
    auto loaded = std::make_unique<panel::CVTCorrections>();
    loaded->useTemperatureCal = true;
    std::istringstream block = Opened(panel_test::ZeroTemperatureFile());
    std::istringstream qvx = Opened(panel_test::FlatQvxImage());
    ALWAYS_ASSERT(kSource, loaded->Read(block) == 1 && loaded->ReadCalFile(qvx) == 1);
    loaded->DecodeCalImage();
    return loaded;
  }();
  return *corrections;
}

void CheckLevelModelAt(float celsius) {
  panel::CVTCorrections& corrections = Corrections();
  corrections.temperature = celsius;
  for (const double freq : {300e3, 75.3e6, 150e6, 4.405e9}) {
    for (const bool preamp : {false, true}) {
      ALWAYS_ASSERT(kSource, std::isfinite(corrections.CalcIFClip(freq, 1, 2, preamp, false)));
    }
    static_cast<void>(corrections.GetBestAttenSetting(freq, -10.0, 7));
  }
}

// A fresh link for each input, made in place in one buffer: its 525 kB
// sample buffer would otherwise be mapped anew for every input.
class FreshLink {
 public:
  FreshLink() : link_(new (storage_) panel::CUSBInterface) {}
  ~FreshLink() { link_->~CUSBInterface(); }
  FreshLink(const FreshLink&) = delete;
  FreshLink& operator=(const FreshLink&) = delete;
  panel::CUSBInterface* operator->() const { return link_; }

 private:
  alignas(panel::CUSBInterface) static inline unsigned char storage_[sizeof(panel::CUSBInterface)];
  panel::CUSBInterface* link_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!instrument_test::AttachScriptedInput(data, size, kSerialTextLengths, panel_fuzz::AttachScriptedAnalyzer)) {
    return 0;
  }

  const FreshLink link;
  ALWAYS_ASSERT(kSource, link->InitUSB() == 1);
  ALWAYS_ASSERT(kSource, std::abs(link->serialNumber) <= 99999999);

  for (int read = 0; read < 2; ++read) {
    const float celsius = link->ReadTemp();
    ALWAYS_ASSERT(kSource, celsius >= -256.0f && celsius < 256.0f);
    CheckLevelModelAt(celsius);
  }
  const int reference = link->GetExtRef(0);
  ALWAYS_ASSERT(kSource, reference == 0 || reference == 1);
  std::vector<unsigned char> eeprom(kEepromBytes);
  link->ReadCalTable(eeprom.data());
  return 0;
}
