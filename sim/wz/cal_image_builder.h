#pragma once

// Calibration images of the simulated WZ50s, built as the factory writes them
// into flash from byte 0x80000: a 256-byte header (int32 serial number at 0,
// u16 firmware version at 10) and the model's correction tables, all
// little-endian, floats and doubles in IEEE-754. Unprogrammed bytes read 0xFF.
//
// WZ50A (398384 bytes): RF tables 0..5 of 41, 20, 197, 116, 166 and 160
// points from byte 256, each as 4 attenuation steps x 4 gains x 8
// temperatures of point-count floats; 4 IF tables of 8 x 301 floats at
// 358656; 8 temperatures at 397184; trigger delays, 8 temperatures x 4
// hardware bands, at 397216; the reference-oscillator ratio (double) at 397344.
//
// WZ50C (603472 bytes): rough-gain tables A and B (310 bytes) at 256 and
// 566; RF bands 0..9 (425 points, split by board revision) from 876, each as
// 4 x 4 x 12 temperatures of point-count floats; 10 IF tables of 12 x 384
// floats at 327276; slopes, 12 x 310 x 6 floats, at 511596; 12 temperatures
// at 600876; trigger delays, 12 x 10, at 600924; the oscillator ratio at
// 601408; 256 timebase corrections (doubles, used slots first) at 601424.
//
// WZ50D (676268 bytes): 256 tuning words (u16, used slots first) at 256; 201
// core-band-bias words at 768; rough-gain tables at 1170 and 1480; 12
// temperature tuning offsets (int16) at 1790; RF bands 0..13 from 1816; 14 IF
// tables at 328216; slopes at 586264; 12 temperatures at 675544; trigger
// delays, 12 x 14, at 675592; at 676264 the wrapping 32-bit sum of the words
// from byte 768 up to it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/wz/usb_identity.h"

namespace sim::wz {

// One value of an RF correction table.
struct RfCell {
  int table = 0;        // RF table (WZ50A) or band (WZ50C, WZ50D)
  int attenuation = 0;  // attenuation step 0..3
  int gain = 0;         // 0..3
  int temperature = 0;  // calibration temperature index
  int point = 0;        // frequency point within the table
};

struct CalImageOptions {
  Model model = Model::kWZ50C2;
  std::int32_t serial = 10000001;
  std::uint16_t firmware = 12;
  // The header left erased: the unit looks unprogrammed.
  bool blankHeader = false;
  // False: only the header (and on a WZ50D the tuning words and core band
  // bias) was written, the correction tables are erased.
  bool calibrated = true;
  // RF correction in dB; default: 10 dB a gain step, -10 dB an attenuation step.
  std::function<float(const RfCell&)> rfValue;
  float ifValue = 0.0f;       // dB, every IF table point
  float triggerDelay = 86.5f;  // samples, every temperature and band
  double oscillatorRatio = 1.0;
  std::uint8_t roughGainA = 2;
  std::uint8_t roughGainB = 8;
  // WZ50C: the used timebase-correction slots.
  std::vector<double> timebaseCorrections;
  // WZ50D: the used tuning-word slots, the temperature tuning offsets, the
  // core band bias (erased when absent), and a checksum that does not match.
  std::vector<std::uint16_t> tuningWords = {40000};
  std::array<std::int16_t, 12> temperatureTuningOffsets{};
  bool withCoreBandBias = true;
  bool corruptChecksum = false;
};

// The image size the maintenance exports move for the model.
std::size_t CalibrationImageSize(Model model);

std::vector<std::uint8_t> BuildCalibrationImage(const CalImageOptions& options);

// The core-band-bias word i of the fixture images.
std::uint16_t FixtureCoreBandBias(int i);

// A stand-in for the FX3 boot image at the start of the flash.
std::vector<std::uint8_t> FixtureBootImage();

}  // namespace sim::wz
