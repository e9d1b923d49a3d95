/*
 * Opens, closes and powers the WZ50C and WZ50D, and writes new calibration entries to their flash.
 * Opening wakes a WZ50D, runs a throwaway sweep and only then loads the calibration image, from
 * which the oscillator ratio is taken. powerState_ follows the power commands and decides whether
 * SetPowerState has anything to send. The two flash writers update the corrections in memory
 * first, then write the matching 256-byte pages.
 */
#include "wz/core/device/wz_device_50c.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "wz/core/calibration/cal_image.h"
#include "wz/core/transport/usb_discovery.h"
#include "instrument/base/little_endian.h"
#include "instrument/base/system_time.h"

namespace wz {
namespace {

// The unit's supplies settle this long after it powers on.
constexpr int kPowerOnSettleMs = 16;

constexpr size_t kWritePageBytes50C = 256;
// 256-byte flash page 2048 holds image byte 0; the WZ50D's tuning words
// occupy pages 2049 and 2050.
constexpr uint32_t kImageFirstWritePage = 2048;
constexpr uint32_t kTuningWordPage = 2049;

std::unique_ptr<Corrections50C> MakeCorrections(const DeviceInterface& transport) {
  return std::make_unique<Corrections50C>(transport.GetDeviceType(), transport.WZ50CRev());
}

}  // namespace

Device50C::Device50C(std::unique_ptr<DeviceInterface> transport)
    : Device(std::move(transport), std::make_unique<Settings50C>(), MakeCorrections(*transport)),
      loTable_(LoTable50CD(GetDeviceType(), GetRev())) {}

Device50C::~Device50C() {
  // Closing comes first because a WZ50D's standby command goes through AddCommand, which has to
  // happen before the interface thread ends.
  CloseDevice();
  EndInterfaceThread();
}

wzStatus Device50C::OpenDevice() {
  InitDevice();
  if (IsWZ50D()) SendPowerCommand(kPowerOn);
  const wzStatus swept = InitializationSweep();
  if (swept < wzNoError) return swept;
  // The status is held back to the end, so a unit that merely reports missing or damaged
  // calibration still gets its oscillator ratio and port set-up.
  const wzStatus corrections = InitCorrections();
  oscRatio_ = corrections_->GetOscRatio();
  ConfigurePortIO(0, 0, true);
  return corrections;
}

wzStatus Device50C::CloseDevice() {
  Abort();
  if (IsWZ50D()) {
    // Sent without looking at powerState_, so closing a unit already in standby sends the command
    // again.
    DeviceCommand standby;
    standby.SetOpcode(kOpPowerState);
    standby.SetU8(kPowerStateOffset, 1);
    AddCommand(standby);
    powerState_ = kPowerStandby;
  }
  return wzNoError;
}

wzStatus Device50C::InitCorrections() {
  std::vector<uint8_t> image(kPages50CD * kFlashPageBytes, 0);
  const wzStatus read = ReadCalibrationImage(image);
  if (read != wzNoError) return read;
  const bool calibrated = Corrections().Initialize(image.data(), image.size());
  bool intact = true;
  if (IsWZ50D()) {
    // The checksum is tested only when calibration data exists; a blank image keeps intact true
    // and can be reported as uncalibrated instead of damaged.
    if (CalDataExists50D(image.data())) intact = ChecksumMatches50D(image.data());
    // The core band bias comes from the image when it holds one and is generated otherwise. A
    // failure of either ends the method before the calibration verdicts below.
    if (CoreBandBiasExists50D(image.data())) {
      std::array<uint16_t, kCoreBandBiasWords> bias{};
      CoreBandBias50D(image.data(), bias.data());
      const int written = transport_->WriteCoreBandBias(bias.data());
      if (written != 0) return static_cast<wzStatus>(written);
    } else {
      const int generated = transport_->GenerateCoreBandBias();
      if (generated != 0) return static_cast<wzStatus>(generated);
    }
  }
  // Damage outranks a missing calibration: an image that is both gives wzInvalidCalData.
  if (!intact || Corrections().DiscardedDamage()) return wzInvalidCalData;
  if (!calibrated) return wzUncalibratedDevice;
  return wzNoError;
}

wzStatus Device50C::SendPowerCommand(int32_t state) {
  DeviceCommand power;
  power.SetOpcode(kOpPowerState);
  // The byte is 0 for on and 1 for every other state.
  power.SetU8(kPowerStateOffset, state != kPowerOn ? 1 : 0);
  const wzStatus queued = AddCommand(power);
  if (state == kPowerOn) instrument::SystemSleep(kPowerOnSettleMs);
  powerState_ = state;
  return queued;
}

wzStatus Device50C::SetPowerState(int32_t state) {
  if (!IsWZ50D()) return wzNotSupportedErr;
  if (IsStreaming()) return wzDeviceNotIdleErr;
  // Asking for the current state sends nothing and so also skips the settling wait of a power-on.
  if (state != powerState_) return SendPowerCommand(state);
  return wzNoError;
}

wzStatus Device50C::GetPowerState(int32_t& state) const {
  state = powerState_;
  return wzNoError;
}

wzStatus Device50C::InitializationSweep() {
  Settings50C settings;
  // Has to precede the buffers, which are sized from the sweepLength in sweepInfo_. That length is
  // held at 0 or above because a negative one would turn into a huge size_t.
  const wzStatus initiated = Initiate(settings, kModeSweepAcq, 0);
  if (initiated < wzNoError) return initiated;
  // The traces are not wanted: the sweep warms the unit up.
  std::vector<double> min(static_cast<size_t>(std::max(sweepInfo_.sweepLength, 0)));
  std::vector<double> max(min.size());
  const wzStatus swept = GetSweep(min.data(), max.data());
  // Runs whether or not the sweep succeeded; the sweep's status is returned afterwards.
  Abort();
  return swept;
}

bool Device50C::AddTimebaseCorrection50C(double ppm) {
  if (!AcceptsTimebaseCorrection50C(ppm)) return false;
  // A positive ppm lowers the ratio: 2 ppm takes 1.0 to 0.999998.
  const double ratio = Corrections().GetOscRatio() - ppm * 1e-6;
  // Gives the image byte offset of the new entry, or a negative value when none could be added, in
  // which case flash is not touched.
  const int32_t offset = Corrections().AddTimebaseCorrection(ratio);
  if (offset < 0) return false;
  std::array<uint8_t, kWritePageBytes50C> page;
  page.fill(0xFF);
  uint64_t bits = 0;
  std::memcpy(&bits, &ratio, sizeof bits);
  instrument::StoreLE64(page.data() + offset % kWritePageBytes50C, bits);
  // The offset splits into page and position: 520 lands on page 2050 at byte 8. All other bytes of
  // the page are sent as 0xFF.
  return WriteFlashPage(kImageFirstWritePage + static_cast<uint32_t>(offset) / kWritePageBytes50C, page.data());
}

int32_t Device50C::GetAvailableTuningWordSlots50D() const { return Corrections().GetTuningWordSlotsAvailable50D(); }

bool Device50C::AddTuningWordToFlash50D(uint16_t word) {
  if (!Corrections().AddTuningWord50D(word)) return false;
  std::array<uint16_t, Corrections50C::kTuningWordSlots> words{};
  Corrections().GetTuningWordArray50D(words.data());
  std::array<uint8_t, 2 * kWritePageBytes50C> bytes{};
  // Words are stored low byte first, word i at byte 2i, so word 127 ends the first page and a word
  // 128 would start the second.
  for (size_t i = 0; i < words.size(); ++i) instrument::StoreLE16(bytes.data() + 2 * i, words[i]);
  const bool first = WriteFlashPage(kTuningWordPage, bytes.data());
  // Written even if the first page failed; the result is true only when both succeed.
  const bool second = WriteFlashPage(kTuningWordPage + 1, bytes.data() + kWritePageBytes50C);
  return first && second;
}


}  // namespace wz
