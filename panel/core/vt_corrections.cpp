/*
 * Turns a unit's calibration image into the input level that corresponds to full scale at the IF
 * digitizer. ReadCalData fills the image from the files and then decodes the flatness tables and
 * the timebase, which go stale if the image changes without another DecodeCalImage. CalcIFClip
 * works on the raw image bytes at each call, interpolating between table entries with Locate and
 * adding the temperature model's term when that is enabled. GetDecimatorFlatness needs none of
 * this state.
 */
#include "panel/core/vt_corrections.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "instrument/calibration/kq_decimator_droop.h"

namespace panel {

namespace {

// The preset ends where the preamplifier tables begin. Those count 0.1 dB from zero, so their
// neutral byte is 0; 0x80 would mean 12.8 dB.
constexpr int kPresetBytes = 2552;
constexpr double kHighBandStart = 150e6;

// Offsets into the calibration image.
constexpr int kPreampShapeLow = 112;  // 300 kHz .. 1 MHz, 1/32 dB
constexpr int kIFOffsetLow = 129;
constexpr int kIFOffsetHigh = 130;
constexpr int kAttenLow = 132;
constexpr int kAttenHigh = 732;
constexpr int kFlatness10_7 = 2436;
constexpr int kFlatness2_9 = 2488;
constexpr int kGainStep0 = 2540;
constexpr int kGainStep2 = 2542;
constexpr int kReferenceHigh = 2544;
constexpr int kReferenceLow = 2546;
constexpr int kTimebase = 2548;
constexpr int kPreampLow = 2552;
constexpr int kPreampHigh = 2702;

// Interpolation position in a table of last + 1 entries: both indices held
// inside it.
struct Position {
  int i;
  int j;
  double fr;
};

// For last = 149, x = 74.3 gives entries 74 and 75 with fr 0.3. Outside the table both indices
// name the same end entry, and since the weights 1 - fr and fr add up to 1, the result is that
// entry whatever fr is.
Position Locate(double x, int last) {
  Position p{static_cast<int>(std::floor(x)), 0, 0.0};
  p.fr = x - p.i;
  p.j = p.i + 1;
  if (p.j > last) p.i = p.j = last;
  if (p.i < 0) p.i = p.j = 0;
  return p;
}

}  // namespace

CVTCorrections::CVTCorrections() { SetDefaults(); }

void CVTCorrections::SetDefaults() {
  for (int i = 0; i < kPresetBytes; ++i) eepromImage[static_cast<std::size_t>(i)] = 0x80;
}

int CVTCorrections::LoadCalFile() {
  char name[32];
  std::snprintf(name, sizeof name, "%.8d.qvx", serialNumber);
  std::ifstream file(name, std::ios::binary);
  return ReadCalFile(file);
}

int CVTCorrections::ReadCalFile(std::istream& file) {
  std::array<uint8_t, kQvxFileBytes> bytes;
  file.read(reinterpret_cast<char*>(bytes.data()), kQvxFileBytes);
  // A short file would leave the image half old: it counts as missing.
  if (file.gcount() != kQvxFileBytes) return 0;
  // Replaces the first 3128 of the image's 4096 bytes; the rest keep their values.
  std::copy(bytes.begin(), bytes.end(), eepromImage.begin());
  return 1;
}

int CVTCorrections::LoadTemperatureFile() {
  char name[32];
  std::snprintf(name, sizeof name, "D%.8d.bin", serialNumber);
  return Load(name);
}

int CVTCorrections::ReadCalData(void* /*usb*/) {
  int result = 0;
  if (useTemperatureCal && LoadTemperatureFile() == 0) result = kTemperatureFileMissing;
  if (LoadCalFile() == 0) result = kCalFileMissing;
  // Decoded even after a failed load, so the derived values match whatever the image then holds.
  DecodeCalImage();
  return result;
}

void CVTCorrections::DecodeCalImage() {
  for (int i = 0; i < kFlatnessPoints; ++i) {
    flatness10_7[static_cast<std::size_t>(i)] = Byte(kFlatness10_7 + i) * 0.01;
    flatness2_9[static_cast<std::size_t>(i)] = Byte(kFlatness2_9 + i) * 0.01;
  }
  // One count is 1e-9 around the centre 32768: a word of 33768 gives 1.000001.
  timebaseRatio = 1.0 + (U16(kTimebase) - 32768) * 1e-9;
}

double CVTCorrections::GetNATSPAN(int clock) const {
  if (clock == 0) return timebaseRatio * 486111.111111;
  if (clock == 1) return timebaseRatio * 468750.0;
  return timebaseRatio * 486607.1428571429;
}

double CVTCorrections::CalcIFClip(double freq, int gain, int atten, bool preamp, bool if2_9) const {
  const bool U = useTemperatureCal;
  const bool high = freq >= kHighBandStart;
  // The attenuation tables have four rows, so an index outside 0..3 would read another table's
  // bytes.
  const int k = atten < 0 ? 0 : (atten > 3 ? 3 : atten);
  const double slope = U ? 4e-9 : 2.5e-9;
  const double G0 = U ? U16(kGainStep0) * 0.02 + 16.0 - 2.56 : 15.83;
  const double G2 = U ? U16(kGainStep2) * 0.02 + 12.0 - 2.56 : 12.0;
  const int offsetByte = Byte(high ? kIFOffsetHigh : kIFOffsetLow);
  double base = (U16(high ? kReferenceHigh : kReferenceLow) - 32768) * 0.001 - 10.5;
  // This offset is taken back through C for the 10.7 path, so only if2_9 results carry it: a byte
  // of 20 adds 2.0 dB there and nothing otherwise.
  if (U) base += offsetByte * 0.1;
  if (gain == 0) base += G0;
  if (gain == 2) base -= G2;

  double A = 0.0;
  double P = 0.0;
  if (high) {
    const Position p = Locate((freq - kHighBandStart) / 1e7, kHighBandSteps - 1);
    const int row = kAttenHigh + kHighBandSteps * k;
    const double v = Byte(row + p.i) * (1.0 - p.fr) + Byte(row + p.j) * p.fr;
    // High-band bytes count 1/16 dB from 128, low-band bytes 1/32 dB: 144 means 1 dB here and 0.5
    // dB below 150 MHz.
    A = freq * slope + (v - 128.0) / 16.0;
    if (preamp) P = (Byte(kPreampHigh + p.i) * (1.0 - p.fr) + Byte(kPreampHigh + p.j) * p.fr) * 0.1;
  } else {
    const Position p = Locate((freq - 1e6) / 1e6, kLowBandSteps - 1);
    const int row = kAttenLow + kLowBandSteps * k;
    const double v = Byte(row + p.i) * (1.0 - p.fr) + Byte(row + p.j) * p.fr;
    A = (v - 128.0) / 32.0;
    if (preamp) {
      P = (Byte(kPreampLow + p.i) * (1.0 - p.fr) + Byte(kPreampLow + p.j) * p.fr) * 0.1;
      if (freq <= 300000.0) {
        // Falls off as 1/freq below 300 kHz. At 300 kHz the two 0.8 terms cancel, which leaves the
        // first shape entry, so the curve joins the next branch without a step.
        P = Byte(kPreampLow) * 0.1 - (Byte(kPreampShapeLow) / 32.0 + 0.8) * 300000.0 / freq + 0.8;
      } else if (freq < 1e6) {
        // Shape entries lie 50 kHz apart: 725 kHz gives y = 8.5, the mean of entries 8 and 9.
        // Below 1 MHz m is at most 13, so entry 14 is the last one read.
        const double y = (freq - 300000.0) / 50000.0;
        const int m = static_cast<int>(std::floor(y));
        const double g = y - m;
        P = Byte(kPreampLow) * 0.1 -
            (Byte(kPreampShapeLow + m) * (1.0 - g) + Byte(kPreampShapeLow + 1 + m) * g) / 32.0;
      }
    }
  }
  double C = 0.0;
  if (U) {
    C = GetTempCorr(temperature, freq, gain, k, preamp, if2_9);
    if (!if2_9) C += offsetByte * 0.1;
  }
  // Attenuation raises the level needed for full scale, 5 dB per index, and preamplifier gain
  // lowers it.
  return base - C + A + 5.0 * k - P;
}

double CVTCorrections::GetDecimatorFlatness(int decimation, double offset) {
  const double x = std::fabs(decimation * offset * 0.001);
  // Past the table the last segment extends. The segment is chosen in the
  // double: a far (or NaN) offset converted to int first has no defined
  // value, and indexed the table anywhere.
  const int i = x < 124.0 ? static_cast<int>(x) : 124;
  // At x = 40.25 entries 40 and 41 weigh 0.75 and 0.25. At x = 126 the weights of entries 124 and
  // 125 are -1 and 2, which continues the last segment's slope.
  const double v = (i + 1 - x) * instrument::kDecimatorDroopDb[i] + (x - i) * instrument::kDecimatorDroopDb[i + 1];
  return std::pow(10.0, (0.6 - v) / 10.0);
}

}  // namespace panel
