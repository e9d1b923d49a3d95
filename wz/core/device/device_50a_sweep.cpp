// The WZ50A's sweep plan: FFT size, LO stepping over its five bands, the
// residual look-aside steps, the sweep command and the sweep engine.

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "wz/core/data/data_block.h"
#include "wz/core/device/device_50a.h"
#include "wz/engines/sweep/sweep_plan.h"
#include "wz/engines/sweep/sweep_plan_50a.h"
#include "wz/core/settings/lo_tables.h"
#include "wz/engines/sweep/sweep_engine_models.h"
#include "wz/engines/sweep/narrow_sweep_engine.h"
#include "wz/engines/sweep/fft_size.h"

namespace wz {
namespace {

constexpr double kMHz = 1e6;

constexpr double kSweepIFHalfSpan50A = 10 * kMHz;
constexpr double kSweepIFSpan50A = 20 * kMHz;
// Narrow RBWs on narrow spans decimate on the host, by 256 or 16, around
// one LO position on a 400 kHz grid.
constexpr double kNarrowBinSize256 = 25.0;
constexpr double kNarrowSpan256 = 25.1e3;
constexpr double kNarrowBinSize16 = 400.0;
constexpr double kNarrowSpan16 = 499e3;
constexpr double kNarrowStep = 400e3;
constexpr double kKHz = 1e3;
constexpr int kNarrowOriginKHz = 20000;      // the IF centre
constexpr int kNarrowSecondOriginKHz = 19600;  // the second look, one step up

// Band bytes of hardware bands 0..3; above them 9.
constexpr std::array<uint8_t, 4> kBandBytes = {0x89, 0x48, 0x9A, 0x5A};

// A band past the end of the table takes the last entry, as the band loop in SetupCommand does.
int32_t HardwareBandOf(int32_t band) {
  const auto table = LoTable50A();
  return table[static_cast<size_t>(std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1))].hardwareBand;
}

}  // namespace

// Packs one front-end setting into four bytes: mode and port bits, the block exponent in the high
// nibble, the band byte changed by the gain, then flags with the attenuation.
void Device50A::PackSettings(const S3Ctrl* s, unsigned char* bytes) const {
  const uint8_t modeBits = s->flagA != 0 ? 0 : (s->flagB != 0 ? 3 : 1);
  bytes[0] = static_cast<uint8_t>(modeBits | (PortWord() & 0xFF));
  bytes[1] = static_cast<uint8_t>(s->blocksExponent << 4);
  uint8_t band = s->band >= 0 && s->band < 4 ? kBandBytes[static_cast<size_t>(s->band)] : 9;
  if (s->gain == 0) band |= 0x20;
  // The flipped bit depends on the band: band 0 with gain 2 turns 0x89 into 0x81, band 2 turns
  // 0x9A into 0x9E.
  if (s->gain == 2 || s->gain == 3) band ^= s->band > 0 ? 4 : 8;
  bytes[2] = band;
  // The doubled attenuation shares the byte with two flags, so it must stay below 32 to keep out
  // of bit 6. Gain 3, band 0 and attenuation 10 give 0xC0 + 20 = 0xD4.
  bytes[3] = static_cast<uint8_t>((s->gain == 3 ? 0x80 : 0) | (s->band >= 0 ? 0x40 : 0)) + 2 * s->attenuation;
}

// Plans the sweep in sweepInfo_, then builds the command, the corrections and the engine from it.
// The mode is set last, so no error return here changes it.
wzStatus Device50A::ConfigureSweepMode(uint32_t) {
  const Settings& s = *settings_;
  if (s.span < s.rbw) return wzInvalidBandwidthErr;
  int fft = 0;
  int zeroFill = 0;
  GetFFTSizeInfo(&s, fft, zeroFill);
  const double osc = oscRatio_;
  const double d = kSampleRate / fft;
  SweepInfo& info = sweepInfo_;
  info.fftSize = fft;
  info.zeroFillCount = zeroFill;
  info.narrowFactor = 1;
  // Both the bin size and the span must be small enough. An FFT of 262144 has 305 Hz bins at 80
  // MS/s, so a 400 kHz span decimates by 16.
  if (d < kNarrowBinSize256 && s.span < kNarrowSpan256) {
    info.narrowFactor = 256;
  } else if (d < kNarrowBinSize16 && s.span < kNarrowSpan16) {
    info.narrowFactor = 16;
  }
  const bool narrow = info.narrowFactor > 1;
  info.binSize = d * osc;
  info.sweepLength = RoundToInt(s.span / info.binSize);
  info.binOffset = narrow ? 0 : RoundToInt(info.ifCenterFraction * fft / 4);
  // Taken back from the rounded bin offset, so that the shift of start and stop below matches the
  // whole bins that are skipped. A quarter of the FFT is 20 MHz.
  info.ifFraction = static_cast<double>(info.binOffset) / (fft / 4);

  const double step = narrow ? kNarrowStep : (s.rejection ? kSweepIFSpan50A / 2 : kSweepIFSpan50A);
  info.loStep = RoundToInt(step / kLoUnit);
  // Dividing by the reference ratio gives nominal frequencies, the scale on which LO positions are
  // chosen. The output bins use info.binSize, which includes the ratio.
  const double start = (s.start - info.ifFraction * kSweepIFSpan50A) / osc;
  const double stop = (s.stop - info.ifFraction * kSweepIFSpan50A) / osc;

  residuals_ = ResidualInfo{};
  double base = 0.0;
  double narrowCentre = 0.0;
  int grid = 0;
  if (narrow) {
    narrowCentre = std::trunc(((start + stop) / 2) / kKHz) * kKHz;
    grid = RoundToInt(narrowCentre / kNarrowStep);
    info.firstCenter = grid * kNarrowStep;
    // Decimation shrinks the half span with it: by 16, the output starts 625 kHz below the narrow
    // centre.
    base = -kSweepIFHalfSpan50A / info.narrowFactor + RoundToInt(narrowCentre / kKHz) * kKHz;
  } else if (s.rejection) {
    // Neighbouring steps overlap by half here. For a start of 2405 MHz the first centre is 2400
    // MHz, and the output begins there, where the upper half of step 0 meets the lower half of
    // step 1.
    info.firstCenter = std::trunc(start / (kSweepIFSpan50A / 2)) * (kSweepIFSpan50A / 2);
    base = info.firstCenter + info.binOffset * d;
  } else {
    const double grid = s.uncorrected ? kSweepIFSpan50A / 2 : kSweepIFSpan50A;
    // Picks the grid centre whose 20 MHz holds the start: 2405 MHz gives 2400 on the 20 MHz grid,
    // covering 2390 to 2410, and 2410 on the 10 MHz grid, covering 2400 to 2420.
    info.firstCenter = std::floor((start + step / 2) / grid) * grid;
    base = info.firstCenter - kSweepIFHalfSpan50A + info.binOffset * d;
    for (size_t r = 0; r < kResiduals50A.size(); ++r) {
      const double spur = kResiduals50A[r].spur;
      if (s.start < spur && spur <= s.stop) {
        residuals_.residualIndices[residuals_.count++] = static_cast<int32_t>(r);
      } else if (s.start < spur) {
        // The first spur above the stop ends the search, which needs kResiduals50A sorted by
        // rising spur.
        break;
      }
    }
  }
  // Where the unit's first step begins, as its reference tunes it.
  const double scaledBase = base * osc;
  // The start is moved to the nearest bin, and startFrequency reports that bin rather than the
  // frequency asked for.
  info.startBin = static_cast<int>((s.start - scaledBase) / info.binSize + 0.5);
  info.startFrequency = scaledBase + info.startBin * info.binSize;
  const int binsPerStep = fft / (4 * info.narrowFactor);
  // The band steps reach the stop however far the reference moves the
  // bins; the one LO position of a narrow sweep is chosen below.
  int steps = narrow ? static_cast<int>((stop - (info.firstCenter + step / 2)) / step) + 1
                     : StepsToCover(scaledBase, s.stop, info.binSize, binsPerStep, s.rejection) +
                           residuals_.count;
  const int averaging = static_cast<int>(4 * kSampleRate / (fft * s.vbw));
  // BlocksPerStep gets the step count by address and can change it, so stepCount is stored only
  // after this call.
  const int blocks = BlocksPerStep(s, fft, averaging, narrow, &steps);
  info.stepCount = steps;
  info.blocksPerStep = blocks;
  info.samplesPerStep = blocks * kSamplesPerBlock;
  // The traces hold the band steps' quarter spectra after the look-aside
  // rows: the output never reaches beyond them.
  if (narrow) {
    // One LO position, and a second one step up for noise reject; the host
    // down-converts each at the IF of the narrow centre.
    info.stepCount = s.rejection ? 2 : 1;
    // A narrow centre of 1000.123 MHz has grid 2500, an LO centre of 1000 MHz and an offset of 123
    // kHz. The origins 20123 and 19723 then meet the same frequency from both LO positions, 400
    // kHz apart.
    const int offsetKHz = RoundToInt(narrowCentre / kKHz) - 400 * grid;
    info.narrowBinOrigins[0] = offsetKHz + kNarrowOriginKHz;
    info.narrowBinOrigins[1] = offsetKHz + kNarrowSecondOriginKHz;
  }
  // The joined noise-reject output holds half a step's bins per step but
  // the last.
  const int available = narrow          ? binsPerStep - info.startBin
                        : s.rejection ? (info.stepCount - 1) * (binsPerStep / 2) - info.startBin
                                      : (info.stepCount - residuals_.count) * binsPerStep - info.startBin;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  info.sweepLength = std::clamp(info.sweepLength, 0, std::max(available, 0));
  if (!SweepFits(info)) return wzAllocationLimitErr;

  // Configure comes first because SetupCommand asks the corrections for each band's gain and
  // attenuation. BuildCorrectionArray comes after it, when info holds the patches of this sweep.
  corrections_->Configure(decoder_.GetDiagnostics().temperature, s, info);
  SetupCommand();
  corrections_->BuildCorrectionArray(&s, &info, false);
  try {
    if (narrow) {
      SetSweepEngine(std::make_shared<EngineSweepNarrow>(&info, &s));
    } else {
      SetSweepEngine(std::make_shared<EngineSweep50A>(&info, &s, &residuals_));
    }
  } catch (const std::bad_alloc&) {
    return wzAllocationLimitErr;
  }
  SetMode(kModeSweepAcq);
  return wzNoError;
}

// Writes the look-aside entries first, then one entry per band, and appends one patch for each
// step in the same order.
void Device50A::SetupCommand() {
  SweepInfo& info = sweepInfo_;
  command_.Clear();
  command_.SetOpcode(kOpConfigure);
  command_.SetU16(kModeOffset, kModeSweep);
  info.bandEntryCount = 0;
  info.patches.Clear();
  S3Ctrl control;
  FillBlockFields(info.blocksPerStep, control);
  const uint32_t binsPerPatch = static_cast<uint32_t>(info.fftSize / (4 * info.narrowFactor));
  const double loStepHz = info.loStep * kLoUnit;
  info.sweepBand = GetSoftwareBand50A(info.firstCenter);
  const auto table = LoTable50A();

  // Only band, gain and attenuation change from entry to entry; the block fields filled above stay
  // in control. Byte 0 lands in the low bits of the word.
  const auto frontEnd = [&](int32_t band) {
    control.band = static_cast<int8_t>(HardwareBandOf(band));
    control.gain = static_cast<uint8_t>(corrections_->GetGain(band));
    control.attenuation = static_cast<uint8_t>(corrections_->GetAtten(band));
    std::array<unsigned char, 4> bytes{};
    PackSettings(&control, bytes.data());
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  };

  int entry = 0;
  for (int i = 0; i < residuals_.count; ++i) {
    const ResidualStep& r = kResiduals50A[static_cast<size_t>(residuals_.residualIndices[i])];
    const int32_t band = GetSoftwareBand50A(r.stepCentre);
    const double lo = r.lo / kLoUnit;
    SweepEntry e;
    e.frontEnd = frontEnd(band);
    e.ifWord = static_cast<uint16_t>(r.secondLO / kLoUnit);
    e.loWord = static_cast<uint16_t>(r.hardwareBand > 1 ? lo / 2 : lo);
    e.stepWord = 1;
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = 1;
    command_.SetEntry(entry++, e);
    info.patches.Append({binsPerPatch, band, info.binOffset, r.stepCentre, kSweepIFHalfSpan50A, 0});
    // The index of the patch whose band step covers the spur, counted after the look-aside
    // patches. With a first centre of 2400 MHz, 20 MHz steps, two residuals and a spur at 2447
    // MHz, it is 2 + 2 = 4.
    residuals_.patchPositions[i] =
        RoundToInt((r.spur - info.firstCenter) / loStepHz) + residuals_.count;
  }

  int remaining = info.stepCount - residuals_.count;
  double c = info.firstCenter;
  for (int32_t band = info.sweepBand; remaining > 0 && entry < DeviceCommand::kMaxEntries; ++band) {
    const LoBand& lut = table[static_cast<size_t>(std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1))];
    // Steps beyond the last band's stop all go into the last entry.
    const bool last = band + 1 >= static_cast<int32_t>(table.size());
    // Counts the centres up to the band's stop, both ends included: from 2400 to 2500 MHz in 20
    // MHz steps there are 6.
    int n = last ? remaining : static_cast<int>((lut.stop - c) / loStepHz + 1);
    // At least one step is taken even when c is already past the band's stop, and the loop
    // condition keeps remaining at 1 or more, so the bounds stay in order.
    n = std::clamp(n, 1, remaining);
    const bool halves = HalvesWords50A(lut.hardwareBand);
    const double lo = (c + lut.firstIF + info.loOffset) / kLoUnit;
    SweepEntry e;
    e.frontEnd = frontEnd(band);
    e.ifWord = static_cast<uint16_t>(lut.secondLO / kLoUnit);
    e.loWord = static_cast<uint16_t>(halves ? lo / 2 : lo);
    // Halved by the same test as the LO word, so that both keep one scale.
    e.stepWord = static_cast<uint16_t>(halves ? info.loStep / 2 : info.loStep);
    e.blocksPerStep = static_cast<uint16_t>(info.blocksPerStep);
    e.stepCount = static_cast<uint16_t>(n);
    command_.SetEntry(entry++, e);
    // c runs on into the next band, so its entry starts one step after this one's last. It moves
    // by the step rounded to whole LO units, the one the command carries.
    for (int k = 0; k < n; ++k, c += loStepHz) {
      info.patches.Append({binsPerPatch, std::min<int32_t>(band, static_cast<int32_t>(table.size()) - 1),
                           info.binOffset, c, 0.0, 0});
    }
    remaining -= n;
    ++info.bandEntryCount;
  }
  command_.SetEntryCount(static_cast<uint16_t>(entry));
}

}  // namespace wz
