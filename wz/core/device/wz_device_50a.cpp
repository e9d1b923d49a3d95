/*
 * Brings a WZ50A up, measures its IF response and shuts it down. Opening runs the IF
 * self-calibration, loads the calibration image into the corrections, measures again and then
 * takes the oscillator ratio from the corrections. A successful self-calibration sweeps the two IF
 * halves in turn, evaluates them together and hands the resulting constants to the corrections.
 * The steps share settings_, sweepInfo_, command_ and residuals_, so a self-calibration overwrites
 * the set-up of whatever mode came before it.
 */
#include "wz/core/device/wz_device_50a.h"

#include "wz/core/calibration/cal_image.h"
#include "wz/core/data/data_block.h"
#include "wz/engines/sweep/sweep_engine_models.h"

namespace wz {
namespace {

// The self-calibration entry: the port bits with the calibration source
// on, band 0 at 30 dB, the IF at 2300 MHz and the LO at 2440 MHz (100 kHz
// units), one block per step.
constexpr uint8_t kSelfCalSourceBit = 0x01;
constexpr uint8_t kSelfCalBand = 0x89;
constexpr uint8_t kSelfCalAttenuation = 0x7C;
constexpr uint16_t kSelfCalIFWord = 23000;
constexpr uint16_t kSelfCalLOWord = 24400;
constexpr int32_t kHalfBinOffset = 512;

constexpr double kSelfCalRbw = 50e3;
constexpr int32_t kFlatTopShape50A = 1;
constexpr int32_t kLogPowerUnits = 2;
constexpr int32_t kAverageDetector = 1;

bool IsTransferFailure(wzStatus status) {
  return status == wzDeviceConnectionErr || status == wzUSBTimeoutErr || status == wzLibusbInitErr;
}

}  // namespace

Device50A::Device50A(std::unique_ptr<DeviceInterface> transport)
    : Device(std::move(transport), std::make_unique<Settings50A>(), std::make_unique<Corrections50A>()) {}

Device50A::~Device50A() {
  // Both calls belong in the destructor body: it runs before residuals_ and the base's members are
  // destroyed, so the interface thread ends while they still exist.
  Device::Abort();
  EndInterfaceThread();
}

wzStatus Device50A::OpenDevice() {
  InitDevice();
  if (const wzStatus measured = SelfCalIF(); measured < wzNoError) return measured;
  const wzStatus image = InitCorrections();
  if (image < wzNoError) return image;
  if (const wzStatus measured = SelfCalIF(); measured < wzNoError) return measured;
  ConfigurePortIO(0, 0, true);
  oscRatio_ = corrections_->GetOscRatio();
  // A damaged image opens as an uncalibrated one does, with the warning.
  return corrections_->DiscardedDamage() ? wzInvalidCalData : wzNoError;
}

wzStatus Device50A::CloseDevice() {
  Abort();
  return wzNoError;
}

wzStatus Device50A::InitCorrections() {
  std::vector<uint8_t> image(kPages50A * kFlashPageBytes);
  const wzStatus read = ReadCalibrationImage(image);
  if (read != wzNoError) return read;
  Corrections().Initialize(image.data(), image.size());
  return wzNoError;
}

wzStatus Device50A::SelfCalIF() {
  // Cleared before anything can fail, so that an early return below leaves flat constants and not
  // those of an earlier measurement.
  Corrections().ClearSelfCalConstants();
  Abort();
  static_cast<Settings50A&>(*settings_).PrepSelfCal();
  ResetSweepInfo();
  std::array<double, IFSelfCalResult::kPoints> levels{};
  for (int half = 0; half < 2; ++half) {
    const wzStatus started = ConfigureIFSelfCal(half);
    // Half 0 fills levels 0 to 287 and half 1 levels 288 to 575. A failed start skips the read,
    // and its own status is judged below.
    const wzStatus measured = started < wzNoError ? started : ReadCalSweep(levels.data() + half * kSelfCalSteps);
    if (measured < wzNoError) {
      Abort();
      // A unit whose transfers fail cannot be used; without a measurement
      // for any other reason the IF stays uncorrected (flat constants).
      return IsTransferFailure(measured) ? measured : wzNoError;
    }
  }
  const IFSelfCalResult result = EvaluateIFSelfCal(levels);
  Corrections().SetSelfCalConstants(result.constants.data());
  sweepInfo_.ifCenterFraction = result.centerFraction;
  Abort();
  return wzNoError;
}

wzStatus Device50A::ConfigureIFSelfCal(int half) {
  Abort();
  command_.Clear();
  command_.SetOpcode(kOpSelfCalSweep);
  command_.SetU16(kModeOffset, static_cast<uint16_t>(half));
  command_.SetEntryCount(1);
  // Byte 0 holds the port bits with the source on, byte 1 stays zero, byte 2 is the band and byte
  // 3 the attenuation; port bits of 0 give 0x7C890001.
  const uint32_t frontEnd = static_cast<uint32_t>((PortWord() & 0xFF) | kSelfCalSourceBit) |
                            static_cast<uint32_t>(kSelfCalBand) << 16 |
                            static_cast<uint32_t>(kSelfCalAttenuation) << 24;
  command_.SetEntry(0, {frontEnd, kSelfCalLOWord, kSelfCalIFWord, 0, 1, kSelfCalSteps});

  SetMode(kModeSweepAcq);
  sweepInfo_.samplesPerStep = kSamplesPerBlock;
  sweepInfo_.blocksPerStep = 1;
  sweepInfo_.stepCount = kSelfCalSteps;
  sweepInfo_.binOffset = half == 1 ? kHalfBinOffset : -kHalfBinOffset;
  for (int i = 0; i < kSelfCalSteps; ++i) sweepInfo_.patches.Append({0, 0, sweepInfo_.binOffset, 0.0, 0.0, 0});

  settings_->rbw = kSelfCalRbw;
  settings_->vbw = kSelfCalRbw;
  settings_->logScale = true;
  settings_->videoUnits = kLogPowerUnits;
  settings_->detector = kAverageDetector;
  settings_->rbwShape = kFlatTopShape50A;
  residuals_ = ResidualInfo{};
  const wzStatus built = InstallSweepEngine(SweepEngineKind::k50A, residuals_);
  if (built != wzNoError) return built;
  // The command goes out last, when the engine, mode and sweep information for its 288 steps are
  // already in place.
  SetInitiated(true);
  return AddCommand();
}

wzStatus Device50A::ReadCalSweep(double* levels) {
  // The shared pointer keeps the engine alive for the whole read. With no engine, or one of
  // another kind, the cast gives null; SelfCalIF does not count that status as a transfer failure
  // and carries on with flat constants.
  const std::shared_ptr<SweepEngineInterface> engine = CurrentSweepEngine();
  auto* calibration = dynamic_cast<SweepEngine50A*>(engine.get());
  if (calibration == nullptr) return wzDeviceNotConfiguredErr;
  // A sweep whose transfers failed measured nothing.
  return FinishSweep(*calibration, [&] { return calibration->GetCalSweep(levels); });
}

}  // namespace wz
