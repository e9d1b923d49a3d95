// The open sequence: transport, calibration from flash or the cache file,
// clock chip and synthesizer, the worker threads, then the defaults.

#include <cstring>
#include <memory>
#include <type_traits>

#include "qra/core/calibration/cal_cache.h"
#include "qra/core/device/qra_device.h"
#include "qra/core/frontend/lmx2594.h"
#include "qra/core/model/flash_map.h"
#include "instrument/flash/flash_blank.h"
#include "instrument/base/system_time.h"
#include "instrument/base/thread_priority.h"

namespace qra {
namespace {

template <typename Image>
int LastCalPage() {
  return kCalFlashFirstPage + static_cast<int>(sizeof(Image) / kFlashPageBytes) - 1;
}

// The image's date word: word 0 of a QRA50 image, word 1 of a QRA80 image.
uint32_t DateWord(const uint8_t* page, bool qra80) {
  uint32_t word = 0;
  std::memcpy(&word, page + (qra80 ? 4 : 0), sizeof word);
  return word;
}

// Steps 4 to 8 of the open for one model's image. Returns the image buffer
// in whatever state the load left it (the QRA80 checksum is tested on it).
template <typename Image>
std::unique_ptr<Image> ReadImage(DeviceInterface& usb, Calibration& calibration, int serial) {
  auto image = std::make_unique<Image>();
  auto* bytes = reinterpret_cast<uint8_t*>(image.get());
  usb.ReadFlash(kCalFlashFirstPage, bytes);
  if (instrument::IsFlashBlank({bytes, kFlashPageBytes})) return image;  // never calibrated: the defaults stay

  constexpr bool kQra80 = std::is_same_v<Image, Qra80CalData>;
  const uint32_t flashDate = DateWord(bytes, kQra80);
  auto cached = std::make_unique<Image>();
  if (GetCorrectionsFromFile(serial, cached.get()) &&
      DateWord(reinterpret_cast<const uint8_t*>(cached.get()), kQra80) >= flashDate) {
    calibration.SetCalData(*cached);
    return cached;
  }
  if (flashDate == 0) {
    calibration.SetCalData(*image);
    return image;
  }
  for (int page = kCalFlashFirstPage; page <= LastCalPage<Image>(); ++page) {
    if (usb.ReadFlash(page, bytes + (page - kCalFlashFirstPage) * kFlashPageBytes) != qraNoError) {
      return image;  // a partial image is neither used nor cached
    }
  }
  SaveCorrectionFile(serial, image.get());
  calibration.SetCalData(*image);
  return image;
}

}  // namespace

int Device::Open(int serial) {
  if (IsOpen() || !usb_.Connect(serial)) return qraOpenErr;
  const bool qra80 = usb_.GetDeviceType() == QRA80;

  firmwareVersion_ = usb_.FirmwareVersion();
  usb_.SetSpiMode(true);
  calibration_.SetDeviceType(usb_.GetDeviceType());
  if (qra80) retuneTime_ = 0.00025;

  auto* vco = reinterpret_cast<uint8_t*>(&vcoTable_);
  const int vcoPage = FlashMapOf(qra80).vcoTablePage;
  int status = qraNoError;
  if (qra80) {
    usb_.ReadFlash(vcoPage, vco);
    usb_.ReadFlash(vcoPage + 1, vco + kFlashPageBytes);
    const auto image = ReadImage<Qra80CalData>(usb_, calibration_, serial);
    if (!image->ChecksumValid()) status = 3;
  } else {
    usb_.ReadFlash(vcoPage, vco);
    usb_.ReadFlash(vcoPage + 1, vco + kFlashPageBytes);
    ReadImage<Qra50CalData>(usb_, calibration_, serial);
  }

  usb_.SetSpiMode(false);
  usb_.InitializeCDCE6214();
  instrument::SystemSleep(50);

  CommandWords words;
  InitializePowerAndTimebase(words);
  LMX2594::AddInitialize(words);
  AddControlWords(words, frequency_, atten_, gain_, !rfOutputOn_.load(), plan_.dacX3,
                  lowFreqUpperBand_);
  SendNow(words);

  // A unit whose transport failed during the open is not usable.
  if (usb_.Failed()) {
    usb_.Disconnect();
    return qraOpenErr;
  }

  open_ = true;
  txThread_ = std::thread(&Device::TxThread, this);
  instrument::SetThreadPriorityTimeCritical(txThread_);
  filterThread_ = std::thread(&Device::FilterThread, this);

  float celsius = 0.0f;
  usb_.DirectReadTemp(celsius);
  calibration_.SetTemp(celsius);

  FlushAndWait();
  SendTimebaseDac(calibration_.GetDACSetting());

  SetSampleRate(sampleRate_, true);
  SetFrequency(frequency_);
  SetLevel(level_);
  FlushAndWait();
  return status;
}

}  // namespace qra
