#pragma once

// TGInterface: the host side of the tracking-generator accessory, an FTDI
// serial device described "VantrelTG" that outputs a CW signal of a set
// frequency and level, steps its own sweep in time with the analyzer and
// levels its output with a programmable attenuator. Written once for the wz
// and kq libraries; a policy class supplies what differs between them:
//
//   struct Policy {
//     static constexpr int kNotConnected;            // status: no accessory connected
//     static constexpr int kNarrowReferenceRefused;  // SetRef mode other than 0/1, narrow model
//     static constexpr int kInvalidParameter;        // other bad mode, non-finite value
//     static constexpr int kClamped;                 // SetTgFreqAmpl clamped a value
//     static constexpr bool kUserAreaTimebase;       // the FTDI EEPROM user area may hold the timebase factor
//     static constexpr bool kReferenceInLocks;       // SetRef(2) counts as a shared reference
//     static constexpr bool kLockedSkipsCorrection;  // on a shared reference frequencies go uncorrected
//     static std::string CalibrationFolder();        // prefix of the cache file; empty: no cache
//   };
//
// Commands are SLIP frames (slip_frame.h) of an opcode and its payload,
// little-endian unless stated, each followed by a 6 ms pause; the accessory
// acknowledges nothing. The EEPROM read is the only exchange with a reply.
//
// Threading: no lock. One caller at a time (the exported calls, or the
// tracking-generator sweep while it runs).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/assert/always_assert.h"
#include "platform/ftd2xx/ftd2xx.h"
#include "instrument/files/cache_files.h"
#include "instrument/base/little_endian.h"
#include "instrument/text/slip_frame.h"
#include "instrument/base/system_time.h"
#include "instrument/tg/tg_alc_table.h"
#include "instrument/tg/tg_calibration.h"

namespace instrument {

namespace tg {

// The accessory's description as its FTDI bridge lists it (a prefix).
constexpr char kDescription[] = "VantrelTG";

template <class Policy>
class TGInterface {
 public:
  TGInterface() = default;
  ~TGInterface() { Disconnect(); }
  TGInterface(const TGInterface&) = delete;
  TGInterface& operator=(const TGInterface&) = delete;

  // Opens the first listed FTDI channel whose description begins with
  // "VantrelTG": 25000 baud, 1000 ms time-outs, 2 ms latency, then reads the
  // calibration. True when connected (also when it already was); false when
  // no accessory is listed or it cannot be opened.
  bool Connect() {
    if (IsConnected()) return true;
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK) return false;
    for (DWORD index = 0; index < count; ++index) {
      char serial[16] = {};
      char description[64] = {};
      if (FT_GetDeviceInfoDetail(index, nullptr, nullptr, nullptr, nullptr, serial, description,
                                 nullptr) != FT_OK ||
          std::strncmp(description, kDescription, sizeof kDescription - 1) != 0) {
        continue;
      }
      // Only the first accessory is ours; one that cannot be opened (held by
      // another program, just unplugged) leaves us not connected rather than
      // sending every later command to an invalid handle.
      FT_HANDLE opened = nullptr;
      if (FT_Open(static_cast<int>(index), &opened) != FT_OK) return false;
      handle_ = opened;
      FT_SetBaudRate(handle_, 25000);
      FT_SetTimeouts(handle_, 1000, 1000);
      FT_SetLatencyTimer(handle_, 2);
      std::memcpy(serialText_, serial, sizeof serialText_ - 1);
      serialText_[sizeof serialText_ - 1] = '\0';
      serialNumber_ = static_cast<int>(std::strtol(serialText_, nullptr, 10));
      serialNamesCache_ = IsEightDigits(serial);
      ReadCalData();
      return true;
    }
    return false;
  }

  // Parks the output at 0 Hz behind 30 dB and closes the channel. True.
  bool Disconnect() {
    if (IsConnected()) {
      SetTGFreq(0.0);
      SetTGAtten(30);
      FT_Close(handle_);
      handle_ = NotConnected();
    }
    return true;
  }

  bool IsConnected() const { return handle_ != NotConnected(); }

  // The calibration image from the cache file (when it holds exactly one
  // image) or from the accessory's EEPROM (then cached), then the model and
  // timebase factor from it. Returns whether an image was loaded.
  bool ReadCalData() {
    const std::string path = CacheFilePath();
    calibrationLoaded_ = !path.empty() && ReadFileExactly(path, image_.data(), image_.size());
    if (!calibrationLoaded_) {
      calibrationLoaded_ = ReadEepromImage();
      if (calibrationLoaded_ && !path.empty()) WriteFileReplacing(path, image_.data(), image_.size());
    }
    if (calibrationLoaded_) {
      wideModel_ = ImageIsWideModel(image_);
      frequencyCorrection_ = ImageTimebaseFactor(image_);
    }
    if constexpr (Policy::kUserAreaTimebase) ReadUserAreaTimebase();
    return calibrationLoaded_;
  }

  // 'F': the output frequency in 10 Hz units, corrected by the timebase
  // factor unless the accessory shares the analyzer's reference.
  void SetTGFreq(double hz) {
    const bool uncorrected = Policy::kLockedSkipsCorrection && referenceLocked_;
    const double factor = uncorrected ? 1.0 : frequencyCorrection_;
    command_[0] = 'F';
    StoreLE32(command_ + 1, TensOfHertz(std::floor(factor * hz * 0.1 + 0.5)));
    SendSLIP(5, kPauseMs);
  }

  // 'A': the attenuation in dB (sent in 0.5 dB units on the wide model).
  void SetTGAtten(std::uint8_t dB) {
    command_[0] = 'A';
    command_[1] = static_cast<std::uint8_t>(wideModel_ ? dB << 1 : dB);
    SendSLIP(2, kPauseMs);
  }

  void SetTK30RefOff() { SendReference(0); }
  void SetTK30RefIn() { SendReference(1); }
  void SetTK30RefOut() { SendReference(2); }

  // Reference mode: 0 own timebase, 1 the accessory outputs its reference
  // (the analyzer follows it), 2 the accessory takes the analyzer's
  // reference. The narrow model switches nothing and knows modes 0 and 1.
  int SetRef(int mode) {
    if (!IsConnected()) return Policy::kNotConnected;
    if (!wideModel_) {
      if (mode != 0 && mode != 1) return Policy::kNarrowReferenceRefused;
      referenceLocked_ = mode == 1;
      return 0;
    }
    switch (mode) {
      case 0: SetTK30RefOff(); referenceLocked_ = false; break;
      case 1: SetTK30RefOut(); referenceLocked_ = true; break;
      case 2: SetTK30RefIn(); referenceLocked_ = Policy::kReferenceInLocks; break;
      default: return Policy::kInvalidParameter;
    }
    return 0;
  }

  // Sets the output to hz and level (dBm), clamped to the model's range and
  // -30 .. -10 dBm. kClamped when either was clamped, else 0.
  int SetTgFreqAmpl(double hz, double level) {
    if (!IsConnected()) return Policy::kNotConnected;
    if (!std::isfinite(hz) || !std::isfinite(level)) return Policy::kInvalidParameter;
    const double lowest = wideModel_ ? 100e3 : 10.0;
    const double highest = wideModel_ ? 12.4e9 : 4.4e9;
    const double clampedHz = std::fmin(std::fmax(hz, lowest), highest);
    const double clampedLevel = std::fmin(std::fmax(level, -30.0), -10.0);
    SetTGFreq(clampedHz);
    // The chosen setting is the attenuator code as it stands: not doubled.
    command_[0] = 'A';
    command_[1] = static_cast<std::uint8_t>(GetBestAttenSetting(clampedHz, clampedLevel, -1));
    SendSLIP(2, kPauseMs);
    frequency_ = clampedHz;
    amplitude_ = clampedLevel;
    return clampedHz != hz || clampedLevel != level ? Policy::kClamped : 0;
  }

  int GetTgFreqAmpl(double* hz, double* level) const {
    if (!IsConnected()) return Policy::kNotConnected;
    if (hz != nullptr) *hz = frequency_;
    if (level != nullptr) *level = amplitude_;
    return 0;
  }

  // The attenuator setting for level at hz; `hint` is kept when nearly as
  // good (-1: none). level is finite.
  int GetBestAttenSetting(double hz, double level, int hint) const {
    if (!calibrationLoaded_) return UncalibratedAttenSetting(level);
    if (wideModel_) return GetBestTK30AttenSetting(hz, level, hint);
    return NarrowAttenSetting(image_, hz, level, hint);
  }

  int GetBestTK30AttenSetting(double hz, double level, int hint) const {
    return WideAttenSetting(image_, hz, level, hint);
  }

  // 'S', 'T', 'G': arms a stepped sweep of `points` points from startHz in
  // steps of stepHz (10 Hz units, truncated, no timebase correction).
  void TGSweep(double startHz, double stepHz, int points) {
    command_[0] = 'S';
    StoreLE32(command_ + 1, TensOfHertz(std::trunc(startHz * 0.1)));
    SendSLIP(5, kPauseMs);
    command_[0] = 'T';
    StoreLE32(command_ + 1, TensOfHertz(std::trunc(stepHz * 0.1)));
    SendSLIP(5, kPauseMs);
    command_[0] = 'G';
    StoreLE16(command_ + 1, static_cast<std::uint16_t>(points));
    SendSLIP(3, kPauseMs);
  }

  // Builds levelling table `table` (0: the -30 dBm table, 1: the -10 dBm
  // table) for the sweep's points. Returns 0.
  int LoadALC(int table, double level, double startHz, double stepHz, int count) {
    ALWAYS_ASSERT("tg_interface", table == 0 || table == 1);
    BuildAlcTable(alc_[table], startHz, stepHz, count,
                  [&](double hz, int previous) { return GetBestAttenSetting(hz, level, previous); });
    return 0;
  }

  // Sends each run of `table` as 'L' run, setting, length (high byte first).
  // Returns the FTDI status of the last write (FT_OK for an empty table).
  FT_STATUS WriteALC(int table) {
    ALWAYS_ASSERT("tg_interface", table == 0 || table == 1);
    FT_STATUS status = FT_OK;
    const AlcTable& runs = alc_[table];
    for (int run = 0; run < runs.runs; ++run) {
      command_[0] = 'L';
      command_[1] = static_cast<std::uint8_t>(run);
      command_[2] = static_cast<std::uint8_t>(runs.setting[run]);
      command_[3] = static_cast<std::uint8_t>(runs.length[run] >> 8);
      command_[4] = static_cast<std::uint8_t>(runs.length[run]);
      status = SendSLIP(5, kPauseMs);
    }
    return status;
  }

  // Frames command bytes 0 .. length-1, writes the frame and pauses. Nothing
  // is written (and no pause taken) while not connected.
  FT_STATUS SendSLIP(int length, int pauseMs) {
    if (!IsConnected()) return FT_INVALID_HANDLE;
    ALWAYS_ASSERT("tg_interface", length <= static_cast<int>(sizeof command_));
    std::uint8_t frame[SlipFrameCapacity(sizeof command_)];
    const std::size_t size =
        EncodeSlipFrame(command_, length > 0 ? static_cast<std::size_t>(length) : 0, frame);
    DWORD written = 0;
    const FT_STATUS status = FT_Write(handle_, frame, static_cast<DWORD>(size), &written);
    SystemSleep(pauseMs);
    return status;
  }

  // State, for the device and the sweep engine.
  bool IsWideModel() const { return wideModel_; }
  bool CalibrationLoaded() const { return calibrationLoaded_; }
  double FrequencyCorrection() const { return frequencyCorrection_; }
  bool ReferenceLocked() const { return referenceLocked_; }
  int SerialNumber() const { return serialNumber_; }
  const CalImage& Image() const { return image_; }
  const AlcTable& Alc(int table) const { return alc_[table]; }

 private:
  static constexpr int kPauseMs = 6;
  static constexpr int kEepromReadBytes = 4;

  static FT_HANDLE NotConnected() {
    return reinterpret_cast<FT_HANDLE>(static_cast<std::uintptr_t>(0xFFFFFFFFu));
  }

  // A frequency word: the value the callers computed, kept within 32 bits.
  static std::uint32_t TensOfHertz(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
  }

  void SendReference(std::uint8_t mode) {
    command_[0] = 'R';
    command_[1] = mode;
    SendSLIP(2, kPauseMs);
  }

  static bool IsEightDigits(const char* text) {
    for (int i = 0; i < 8; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return text[8] == '\0';
  }

  // Folder + eight-digit serial + ".tg"; empty when there is no folder or the
  // serial text is not exactly eight digits (a cache file must name one
  // accessory, and the serial number is all of its name).
  std::string CacheFilePath() const {
    if (!serialNamesCache_) return {};
    const std::string folder = Policy::CalibrationFolder();
    if (folder.empty()) return {};
    char name[16];
    std::snprintf(name, sizeof name, "%08d.tg", serialNumber_);
    return folder + name;
  }

  // 'E' 0xFF 0x01 lo hi per 4 bytes. An accessory that answers short or not
  // at all leaves the image unloaded: a partial image is never used or cached.
  bool ReadEepromImage() {
    image_.fill(kUnreadFill);
    for (int address = 0; address < static_cast<int>(kImageBytes); address += kEepromReadBytes) {
      command_[0] = 'E';
      command_[1] = 0xFF;
      command_[2] = 0x01;
      command_[3] = static_cast<std::uint8_t>(address & 0xFF);
      command_[4] = static_cast<std::uint8_t>(address >> 8);
      SendSLIP(5, 0);
      DWORD got = 0;
      if (FT_Read(handle_, image_.data() + address, kEepromReadBytes, &got) != FT_OK ||
          got != kEepromReadBytes) {
        return false;
      }
    }
    return ImageHasCalibration(image_);
  }

  // Some accessories keep a measured timebase factor, as a double, in their
  // FTDI EEPROM's user area. A blank area reads as NaN, a damaged one as
  // anything: only a factor near 1 (within 0.1 %) is taken.
  void ReadUserAreaTimebase() {
    std::uint8_t bytes[8];
    DWORD got = 0;
    if (FT_EE_UARead(handle_, bytes, sizeof bytes, &got) != FT_OK || got != sizeof bytes) return;
    double factor;
    std::memcpy(&factor, bytes, sizeof factor);
    if (std::isfinite(factor) && std::fabs(factor - 1.0) <= 1e-3) frequencyCorrection_ = factor;
  }

  FT_HANDLE handle_ = NotConnected();
  char serialText_[9] = {};
  int serialNumber_ = 0;
  bool serialNamesCache_ = false;
  std::uint8_t command_[16] = {};
  CalImage image_{};
  AlcTable alc_[2];
  bool wideModel_ = false;
  double frequencyCorrection_ = 1.0;
  bool calibrationLoaded_ = false;
  double frequency_ = 0.0;
  double amplitude_ = 0.0;
  bool referenceLocked_ = false;
};

}  // namespace tg

}  // namespace instrument
