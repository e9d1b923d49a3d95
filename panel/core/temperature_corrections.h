#pragma once

// The temperature tables of the unit's calibration block file and the level
// correction they give for the unit's temperature against the reference
// block (block 6).

#include <array>
#include <istream>
#include <string>

namespace panel {

constexpr int kTemperatureBlocks = 16;
constexpr int kLowBandSteps = 150;   // 1 MHz steps below 150 MHz
constexpr int kHighBandSteps = 426;  // 10 MHz steps from 150 MHz
constexpr int kAttenSteps = 4;
// Doubles per block of the file: 104 leading, the level, preamplifier and IF
// offset tables, 6 scalars and 15 trailing.
constexpr int kBlockDoubles = 104 + (kLowBandSteps + kHighBandSteps) * (kAttenSteps + 2) + 6 + 15;
constexpr std::size_t kTemperatureFileBytes = sizeof(double) * kBlockDoubles * kTemperatureBlocks;

class CTemperatureCorrections {
 public:
  // Reads the 16 blocks of the file. 1 when they were all there; 0 when the
  // file did not open or is too short, and nothing changes then. Entries
  // that were never programmed (not a finite number) take the reference
  // block's value, or 0 dB where that is missing too, so that they bring no
  // temperature change.
  int Load(const char* fileName);
  // Load() on the contents of an opened file (a stream that failed to open
  // reads as an empty file).
  int Read(std::istream& file);

  // dB to take off the full-scale level at this temperature (degrees C),
  // frequency (Hz), attenuation index (0..3), preamplifier and IF path; 0.0
  // until a file was loaded. gain is not used.
  double GetTemperatureCorrection(double temperature, double freq, int gain, int atten, bool preamp,
                                  bool if2_9) const;

  bool loaded = false;

  template <int Steps>
  using Table = std::array<std::array<double, Steps>, kTemperatureBlocks>;
  template <int Steps>
  using AttenTable = std::array<std::array<std::array<double, kAttenSteps>, Steps>, kTemperatureBlocks>;

  AttenTable<kLowBandSteps> levelLow{};
  AttenTable<kHighBandSteps> levelHigh{};
  Table<kLowBandSteps> preampLow{};
  Table<kHighBandSteps> preampHigh{};
  Table<kLowBandSteps> ifOffsetLow{};
  Table<kHighBandSteps> ifOffsetHigh{};
  Table<6> blockScalars{};
  Table<104> leadingPairs{};
  Table<15> trailing{};

 private:
  void FillErasedEntries();
};

}  // namespace panel
