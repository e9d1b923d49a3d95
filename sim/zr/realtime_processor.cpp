/*
 * Works out a real-time frame directly from the register file and the scene's tones; no samples
 * are made and no FFT is run. ComputeFrame builds one level per bin and derives both outputs from
 * it, the traces and the hit counts, each kept as a byte buffer. The two segment writers copy
 * 8192-byte pieces out of these buffers, which hold zeros until a frame has been computed. The
 * selected frame segment is kept from one frame to the next.
 */
#include "sim/zr/realtime_processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sim/common/command_words.h"
#include "sim/zr/iq_stream_synth.h"

namespace sim::zr {
namespace {

constexpr int kColumns = 768;
constexpr int kRows = 256;
constexpr double kSampleRate = 250e6;
constexpr int kRealtimeMinFFT = 512;
constexpr int kRealtimeMaxFFT = 16384;
// The USB units' spectrum runs this many bins behind their bin count.
constexpr int kPipelineBins = 2;
constexpr double kRealtimeWindowScale = 131072.0;  // 2^17

constexpr std::uint16_t kFFTSizeRegister = 0x030;
constexpr std::uint16_t kPixelOffsetRegister = 0x031;
constexpr std::uint16_t kPixelGainRegister = 0x032;
constexpr std::uint16_t kColumnsRegister = 0x033;
constexpr std::uint16_t kModeRegister = 0x034;
constexpr std::uint16_t kWindowRegister = 0x2000;
constexpr std::uint32_t kAverageMode = 3;

struct WindowSums {
  double sum = 0.0;
  double sumOfSquares = 0.0;
};

// The symmetric window from its first half.
WindowSums SumWindow(std::span<const std::uint32_t> registers, int n) {
  WindowSums s;
  for (int i = 0; i < n / 2; ++i) {
    // The registers hold signed values, so windows with negative side parts work.
    const double w = static_cast<std::int32_t>(registers[kWindowRegister + i]) / kRealtimeWindowScale;
    // Each register stands for two equal window values. A flat window of ones at n = 512 gives 512
    // for both sums.
    s.sum += 2 * w;
    s.sumOfSquares += 2 * w * w;
  }
  return s;
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

RealTimeProcessor::RealTimeProcessor()
    : frame_(kFrameSegments * kSegmentBytes), traces_(kTraceSegments * kSegmentBytes) {}

// The register file must reach 0x2000 + N/2 words, 16384 for the largest FFT.
std::uint64_t RealTimeProcessor::ComputeFrame(std::span<const std::uint32_t> registers,
                                              const SignalScene& scene, double loHz) {
  // Cleared before the checks, so a rejected configuration sends zeros rather than the last frame.
  // It still counts as a frame but takes no clock ticks.
  std::fill(frame_.begin(), frame_.end(), 0);
  std::fill(traces_.begin(), traces_.end(), 0);
  ++frames_;
  const int n = static_cast<int>(registers[kFFTSizeRegister]);
  if (n < kRealtimeMinFFT || n > kRealtimeMaxFFT || !std::has_single_bit(static_cast<unsigned>(n))) return 0;

  const WindowSums window = SumWindow(registers, n);
  // An unwritten window sums to zero and would be divided by below.
  if (window.sum <= 0.0) return 0;
  const double binHz = kSampleRate / n;
  // Equivalent noise bandwidth: 1 bin for a flat window, 1.5 for a Hann window.
  const double noiseBandwidthBins = n * window.sumOfSquares / (window.sum * window.sum);
  const double fftGainDb = 20.0 * std::log10(n / 2048.0);
  const double windowLossDb = 20.0 * std::log10(n / window.sum);

  // Power per bin (mW), centred order.
  const double lowEdge = loHz - kSampleRate;
  std::vector<double> power(
      static_cast<std::size_t>(n),
      std::pow(10.0, scene.noiseFloorDbmPerHz / 10.0) * binHz * noiseBandwidthBins);
  for (const Tone& tone : scene.tones) {
    // With N = 1024 a bin is 244140.625 Hz wide, so a tone 125 MHz below the LO lies 512 bins up
    // and lands in bin 510. Tones outside the band are dropped, not folded back.
    const long k = std::lround((tone.frequencyHz - lowEdge) / binHz) - kPipelineBins;
    if (k >= 0 && k < n) power[static_cast<std::size_t>(k)] += std::pow(10.0, tone.levelDbm / 10.0);
  }
  std::vector<double> levelDb(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    levelDb[k] =
        10.0 * std::log10(power[k]) - IQStreamSynth::kFullScaleDbm + fftGainDb - windowLossDb;
  }

  const std::uint32_t mode = registers[kModeRegister];
  const int halfFFTs = static_cast<int>(mode >> 16);
  const bool average = (mode & 0xFFFF) == kAverageMode;
  for (int j = 0; j < n; ++j) {
    const double x = levelDb[(j + n / 2) % n];  // natural order: the band's centre first
    std::uint32_t word;
    if (average) {
      word = std::bit_cast<std::uint32_t>(static_cast<float>(halfFFTs * std::pow(10.0, x / 10.0)));
    } else {
      // A level of -87.654 dB becomes -8765.
      const auto hundredths =
          static_cast<std::int16_t>(std::clamp(std::lround(x * 100.0), -32768L, 32767L));
      // Taken as unsigned first, since a negative value would otherwise spread its sign over the
      // upper half.
      const auto half = static_cast<std::uint16_t>(hundredths);
      word = half | static_cast<std::uint32_t>(half) << 16;
    }
    StoreWord(&traces_[4 * static_cast<std::size_t>(j)], word);
  }

  const float offset = std::bit_cast<float>(registers[kPixelOffsetRegister]);
  const float gain = std::bit_cast<float>(registers[kPixelGainRegister]);
  const int first = static_cast<int>(registers[kColumnsRegister] & 0xFFFF);
  // The limit of 15 keeps the shift defined; 32768 bins already exceed the largest FFT.
  const int binsPerColumn = 1 << std::min<std::uint32_t>(registers[kColumnsRegister] >> 16, 15);
  const int hitsPerBin = 2 * halfFFTs;
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(kColumns) * kRows);
  for (int c = 0; c < kColumns; ++c) {
    for (int d = 0; d < binsPerColumn; ++d) {
      const int k = first + c * binsPerColumn + d;
      // Columns beyond the spectrum stay empty.
      if (k >= n) break;
      // Written so that a NaN row (garbage in the registers) lands on row 0.
      const float rowValue = (static_cast<float>(levelDb[k]) / 10.0f + offset) * gain;
      // Limited before the conversion, because a float too large for int has no defined result.
      // Level -40 dB with offset 10 and gain 25.6 gives 153.6, row 153.
      const int row = rowValue > 0.0f ? static_cast<int>(std::min(rowValue, kRows - 1.0f)) : 0;
      std::uint16_t& cell = counts[static_cast<std::size_t>(c) * kRows + row];
      // Bins sharing a column and row add up, and the count stops at 65535 instead of wrapping.
      cell = static_cast<std::uint16_t>(std::min(cell + hitsPerBin, 0xFFFF));
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) PutU16(&frame_[2 * i], counts[i]);
  // There are 2 x halfFFTs transforms, each advancing N/2 samples: 8 and N = 1024 give 8192 ticks.
  return static_cast<std::uint64_t>(halfFFTs) * static_cast<std::uint64_t>(n);
}

void RealTimeProcessor::WriteFrameSegment(std::span<std::uint8_t, kSegmentBytes> block) const {
  std::memcpy(block.data(), &frame_[static_cast<std::size_t>(segment_) * kSegmentBytes],
              kSegmentBytes);
}

void RealTimeProcessor::WriteTraceSegment(int segment,
                                          std::span<std::uint8_t, kSegmentBytes> block) const {
  // Numbers past the last segment wrap round; a negative one is not allowed.
  const auto s = static_cast<std::size_t>(segment % kTraceSegments);
  std::memcpy(block.data(), &traces_[s * kSegmentBytes], kSegmentBytes);
}

}  // namespace sim::zr
