#pragma once

// AuxGPSReader turns the GPS receiver's NMEA text and the PPS counts that a
// unit passes up in its aux blocks into GPS validity and position, and into
// the absolute time (ns since 1970) of every aux block and of the I/Q samples
// it closes, which the engines stamp on sweeps, frames and I/Q packets.
//
// Two time bases:
// - locked, while GPS data are valid: the second that the last valid RMC
//   sentence names, at the clock count of the PPS edge that followed it,
//   advanced by the unit's 4 ns counters. When the unit's timebase is
//   disciplined to GPS and its firmware can do so, the PPS count is smoothed
//   (PpsSmoother) to keep the receiver's jitter out of the times.
// - host-anchored, otherwise: the host clock at the first block, advanced by
//   the unit's counters; the host clock only tells how many whole counter
//   periods (2^32 ticks, 17.2 s) passed between two blocks.
// GPS data become valid with an RMC sentence of status "A" and stay valid
// until an RMC sentence of another status, or until no valid one has arrived
// for 5 s.
//
// Threading: Update runs on whichever thread handles an aux block (an
// engine's data thread, or the caller's thread for idle queries); every other
// member runs on the caller's or an engine's thread. All state is guarded by
// one mutex, held for the whole of each call, so a caller never sees the
// times of one block with the validity of another.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "zr/core/aux/aux_data.h"
#include "zr/core/settings/device_records.h"
#include "zr/core/aux/pps_smoother.h"
#include "zr/core/zr_api.h"

namespace zr {

class AuxGPSReader {
 public:
  // Without a valid RMC sentence for this long, GPS data are no longer valid.
  static constexpr uint64_t kRmcTimeoutMs = 5000;

  AuxGPSReader() = default;
  AuxGPSReader(const AuxGPSReader&) = delete;
  AuxGPSReader& operator=(const AuxGPSReader&) = delete;

  // Takes one aux block; a block without the aux magic changes nothing.
  // iqBlock: the block closes I/Q data, so the host-anchored I/Q time may
  // advance with its sample counter. Reads the clocks of system_time.h.
  void Update(const AuxData& block, bool iqBlock);

  bool IsGPSDataValid() const;
  // Valid, and the last block said the unit's timebase is disciplined to GPS.
  bool IsGPSDataValidAndDisciplined() const;

  // The latest fix and NMEA text, for zrGetGPSInfo. Every pointer is
  // optional. updated: whether NMEA text arrived since the previous Query.
  // info: position and time of the last fix (zeros without one). nmea with
  // *nmeaLen >= 1: as much of the last complete NMEA text as fits in
  // *nmeaLen - 1 characters, terminated; *nmeaLen becomes the bytes written,
  // terminator included. Returns zrNoError with a valid fix, else
  // zrGPSNotLockedErr (the outputs are written either way).
  ZrStatus Query(ZrBool* updated, GpsInfo* info, char* nmea, int* nmeaLen);

  // Nanoseconds per I/Q sample (20 at 50 MS/s): the locked I/Q time adds the
  // duration of 1024 samples to the time of the sample counter. Set by the
  // I/Q streaming and sweep-list engines.
  void SetSampleTime(double nanosPerSample);
  // The unit's firmware can discipline its timebase: smooth the PPS count
  // while it does.
  void SetHasPLLForDiscipline();

  // Time of the last block's aux counter (ns since 1970); the sweep engines
  // stamp sweeps with it.
  int64_t GetLastAuxTime() const;
  int64_t GetSweepTime() const { return GetLastAuxTime(); }
  // Time of the last block's sample counter on the locked time base.
  int64_t GetLockedIQTime() const;
  // Time of the last I/Q block's sample counter on the host-anchored time
  // base. The I/Q engines set it to carry the locked time base over while
  // GPS is valid, so that their time stamps continue when GPS is lost.
  int64_t GetUnlockedIQTime() const;
  void SetUnlockedIQTime(int64_t nanos);
  // Time of the last PPS edge (ns since 1970), from the last valid RMC
  // sentence.
  int64_t GetLastPPSTime() const;
  // Clock count of the last PPS edge seen; 0xFFFFFFFF before the first block.
  uint32_t GetLastPPSTrigger() const;

 private:
  bool CopyCompleteHalf(const AuxData& block);
  bool ParseRMC();
  void ParseGGA();
  void ForgetFix();
  void LoseGPS();
  void UpdateLockedTimes(const AuxData& block);
  void UpdateHostAnchoredTimes(const AuxData& block, bool iqBlock);
  std::string_view NmeaText() const { return {nmeaText_.data(), nmeaLength_}; }

  mutable std::mutex mutex_;  // guards every member below

  // ---- GPS fix and NMEA text
  bool gpsValid_ = false;
  uint64_t lastRmcTicks_ = 0;  // GetSystemTicks (ms) of the last valid RMC sentence
  GpsInfo gpsInfo_;
  // The last complete NMEA half, terminated; nmeaLength_ bytes of text.
  std::array<char, aux::kNmeaHalfBytes + 1> nmeaText_{};
  size_t nmeaLength_ = 0;
  // Halves copied, and the value at the last Query.
  uint32_t updateCount_ = 0;
  uint32_t queriedCount_ = 0;
  // NMEA flags bit 8 of the last block: which half the unit was writing.
  std::optional<uint16_t> lastNmeaHalf_;

  // ---- PPS and the locked time base
  int64_t ppsTime_ = 0;                   // ns since 1970 of the last PPS edge
  std::optional<uint32_t> ppsCounterSeen_;  // PPS counter of the last block
  uint32_t ppsReference_ = 0;  // clock count ppsTime_ refers to: the PPS counter or its smoothed value
  bool disciplined_ = false;   // status flag of the last block
  bool hasPLL_ = false;
  PpsSmoother smoother_;
  double sampleTime_ = 20.0;  // ns per I/Q sample
  int64_t lockedIQTime_ = 0;

  // ---- Both time bases
  int64_t auxTime_ = 0;

  // ---- Host-anchored time base
  int64_t unlockedIQTime_ = 0;  // 0: not anchored yet
  int64_t hostSampleTime_ = 0;  // host clock when the sample counter last advanced
  int64_t hostAuxTime_ = 0;     // host clock when the aux counter last advanced
  uint32_t lastSampleCounter_ = 0;
  uint32_t lastAuxCounter_ = 0;
  bool sampleCounterMoving_ = false;
};

}  // namespace zr
