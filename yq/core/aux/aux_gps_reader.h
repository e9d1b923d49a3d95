#pragma once

// AuxGPSReader turns the GPS receiver's text and the PPS tick counts that a
// YQ70 passes up in its aux blocks into GPS validity, position and time, and
// into the time base of the sample time stamps (ns since 1970).
//
// At every PPS edge (the block's 2-bit PPS sequence number changes) the unit
// marks in its 512-word NMEA ring the receiver output of the second that just
// ended; the reader copies it and parses its RMC and GGA sentences
// (instrument/text/nmea.h). GPS data become valid with an RMC sentence of
// status "A" and stop being valid with an RMC sentence of another status, or
// when no PPS edge came for kPpsTimeoutTicks (about 2.98 s).
//
// Time base: while GPS data are valid, a block's time is the UTC second of
// the last PPS edge (the RMC second + 1: the edge after a second's sentences
// marks the next one) advanced by the ticks from that edge to the block's
// data. Otherwise it runs on from the last such time by the block's ticks; at
// the first block of all it starts from the host clock.
//
// Threading: Update runs on whichever thread handles an aux block (an
// engine's USB thread, or the caller's thread for idle queries); the other
// members on the caller's and the engines' threads. One mutex guards every
// member, so a caller never sees the time of one block with the validity of
// another.

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "yq/core/aux/aux_data.h"
#include "yq/core/yq_api.h"

namespace yq {

// What yqGetGPSInfo reports of the last fix.
struct GPSInfo {
  uint64_t flags = 0;       // never set by this library
  int64_t timestamp = 0;    // UTC seconds of the last PPS edge
  double latitude = 0.0;    // degrees, north positive
  double longitude = 0.0;   // degrees, east positive
  double altitude = 0.0;    // metres above mean sea level
};

class AuxGPSReader {
 public:
  // Ticks without a new PPS edge after which GPS data are no longer valid.
  static constexpr uint64_t kPpsTimeoutTicks = 366000001;
  // Receiver text of one second, terminated.
  static constexpr int kNmeaTextBytes = aux::kNmeaRingBytes + 1;

  AuxGPSReader() = default;
  AuxGPSReader(const AuxGPSReader&) = delete;
  AuxGPSReader& operator=(const AuxGPSReader&) = delete;

  // The hardware decimation (1, 2 or 4) of the stream whose blocks follow,
  // which sets the pipeline delay of the block times. 1 until called.
  void Configure(int decimation);
  // Takes one block; a block without the aux magic changes nothing. May read
  // the host clock (system_time.h).
  void Update(const AuxData& block);

  bool IsGPSDataValid() const;
  // Valid, and the last block said the unit's timebase is disciplined by GPS.
  bool IsGPSDataValidAndDisciplined() const;
  // Time of the last block's data, ns since 1970.
  int64_t GetLockedIQTime() const;

  // The latest fix and receiver text; every pointer is optional. updated:
  // whether receiver text arrived since the previous Query. info: the report
  // (zeros without a fix). nmea with *nmeaLen >= 1: as much of the text as
  // fits in *nmeaLen - 1 bytes, terminated; *nmeaLen becomes the bytes
  // written, terminator included. Returns yqNoError.
  YqStatus Query(YqBool* updated, GPSInfo* info, char* nmea, int* nmeaLen);

 private:
  // Callers hold mutex_.
  void CopyRing(const AuxData& block, uint32_t from, uint32_t to);
  void CopyWholeRing(const AuxData& block);
  void ParseText();
  void Invalidate();
  void TimeFromPps(const AuxData& block);
  void TimeFromReference(const AuxData& block);
  std::string_view Text() const { return {text_.data(), static_cast<size_t>(textLength_)}; }

  mutable std::mutex mutex_;  // guards every member below

  int64_t delay_ = aux::PipelineDelayTicks(1);  // ticks
  int lastPpsSequence_ = -1;  // so that the first block counts as a new edge
  uint64_t ppsTicks_ = 0;     // tick count of the last PPS edge
  int64_t ppsUtcNanos_ = 0;   // its UTC time, from the last valid RMC sentence
  int64_t currentNanos_ = 0;  // time of the last block's data
  int64_t referenceNanos_ = 0;
  uint64_t referenceTicks_ = 0;
  bool referenceSet_ = false;
  uint32_t updateCount_ = 0;
  uint32_t queriedCount_ = 0;
  bool disciplined_ = false;
  bool valid_ = false;
  GPSInfo report_;
  std::array<char, kNmeaTextBytes> text_{};
  int textLength_ = 0;
};

}  // namespace yq
