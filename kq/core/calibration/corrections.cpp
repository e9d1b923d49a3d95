#include "kq/core/calibration/corrections.h"

#include <cstring>

#include "kq/core/calibration/cache_file_names.h"
#include "kq/core/calibration/cal_layout.h"
#include "kq/core/calibration/calibration_link.h"
#include "kq/core/calibration/corrections10.h"
#include "kq/core/calibration/corrections30.h"
#include "kq/core/support/cal_folder.h"
#include "platform/assert/always_assert.h"
#include "instrument/files/cache_files.h"

namespace kq {

Corrections::Corrections()
    : block_(new uint8_t[kBlockBufferBytes]()), eeprom_(new uint8_t[kEepromImageBytes]) {}

Corrections::~Corrections() = default;

bool Corrections::BuildModel(kqDeviceType type) {
  deviceType_ = type;
  deviceCorr_.reset();
  const bool kq10 = type == 1 || type == 2;
  const bool kq30 = type == 3 || type == 4;
  if (!kq10 && !kq30) return false;
  if (kq10) {
    deviceCorr_ = std::make_unique<Corrections10>(block_.get(), eeprom_.get(), type);
  } else {
    deviceCorr_ = std::make_unique<Corrections30>(block_.get(), eeprom_.get(), type);
  }
  // The buffers may still hold the images of the unit this slot opened before,
  // and some units supply only one image (type 1 no block, KQ30 models no
  // EEPROM image): what is cached or parsed for them must be zeros, not the
  // other unit's.
  std::memset(block_.get(), 0, kBlockBufferBytes);
  std::memset(eeprom_.get(), 0, kEepromImageBytes);
  return true;
}

kqStatus Corrections::InitializeFromFlash(const UnitIdentity& unit, CalibrationLink& link) {
  if (!BuildModel(unit.deviceType)) return kqInvalidDeviceErr;
  if (!unit.calInFlash) return kqInvalidDeviceErr;
  const bool kq30 = unit.deviceType == 3 || unit.deviceType == 4;
  if (!link.ReadFlashDump(eeprom_.get(), block_.get(), kq30)) return kqUSBCommErr;
  if (!deviceCorr_->BlockPlausible()) return kqInvalidDeviceErr;  // damaged: as if absent
  return deviceCorr_->Initialize(link);
}

kqStatus Corrections::Initialize(const UnitIdentity& unit, CalibrationLink& link) {
  if (!BuildModel(unit.deviceType)) return kqInvalidDeviceErr;
  const bool kq30 = unit.deviceType == 3 || unit.deviceType == 4;
  const size_t blockBytes = kq30 ? kKQ30BlockFileBytes : kKQ10BlockFileBytes;
  const CacheFileNames files = MakeCacheFileNames(getCorrectionFilePath(), unit.serialNumber);
  const bool qvxLoaded = instrument::ReadFileExactly(files.qvx, eeprom_.get(), kQvxFileBytes);
  bool blockLoaded = instrument::ReadFileExactly(files.block, block_.get(), blockBytes);
  // A damaged cache is no cache: the unit is asked again.
  if (blockLoaded && !deviceCorr_->BlockPlausible()) blockLoaded = false;
  if (!blockLoaded) std::memset(block_.get(), 0, kBlockBufferBytes);  // a read that broke off

  if (!(qvxLoaded && blockLoaded)) {
    if (unit.calInFlash) {
      if (!link.ReadFlashDump(eeprom_.get(), block_.get(), kq30)) return kqUSBCommErr;
      // A damaged block in the unit counts as none, and is not cached.
      if (!deviceCorr_->BlockPlausible()) return kqInvalidDeviceErr;
    } else if (blockLoaded) {
      if (!link.ReadEepromImage(eeprom_.get())) return kqUSBCommErr;
    } else {
      const bool eepromRead = qvxLoaded || link.ReadEepromImage(eeprom_.get());
      // Only type 1 works without a block: it uses the EEPROM image alone.
      if (unit.deviceType != 1) return kqInvalidDeviceErr;
      if (!eepromRead) return kqUSBCommErr;
    }
    // Best effort: a folder that cannot be written costs the next open a
    // read from the unit, not this one its calibration.
    if (!files.qvx.empty()) {
      instrument::WriteFileReplacing(files.qvx, eeprom_.get(), kQvxFileBytes);
      instrument::WriteFileReplacing(files.block, block_.get(), blockBytes);
    }
  }
  return deviceCorr_->Initialize(link);
}

DeviceCorr& Corrections::CheckedModel() const {
  // The engines only run on a unit whose open loaded its calibration.
  ALWAYS_ASSERT("kq_corrections", deviceCorr_ != nullptr);
  return *deviceCorr_;
}

void Corrections::Config(double temperature, bool preamp) {
  if (!deviceCorr_) return;
  deviceCorr_->temperature = temperature;
  deviceCorr_->preamp = preamp;
}

int Corrections::GetBand(double freq) { return CheckedModel().GetBand(freq); }

double Corrections::GetCorrectionAt(double freq, int atten, int gain, IFFreqType ifType,
                                    double ifOffset, int band) {
  return CheckedModel().GetCorrectionAt(freq, atten, gain, ifType, ifOffset, band);
}

void Corrections::GetBestGainAtten(double correction, double refLevel, int* atten, int* gain) {
  CheckedModel().GetBestGainAtten(correction, refLevel, atten, gain);
}

double Corrections::ActualToNativeFreq(double f) const { return f / CheckedModel().timebaseRatio; }

double Corrections::NativeToActualFreq(double f) const { return f * CheckedModel().timebaseRatio; }

}  // namespace kq
