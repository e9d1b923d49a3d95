#pragma once

// The settings records of the sweep, real-time, I/Q stream, I/Q sweep list
// and audio modes, with the setters the zr and yq families share. Each
// family's settings class derives from ModeSettings and names what differs:
//   Derived    the settings class itself: `bool ClampFrequency(double&) const`
//              (its unit's frequency range) and `static constexpr ModeLimits
//              kModeLimits`
//   Records    ModeRecords: its records of the sweep and I/Q sweep list
//              modes as they are, and RealTimeFields, IQFields and
//              AudioFields over its records of the other modes, naming the
//              fields whose names are the family's own
//   Statuses   SetterStatuses: its status type and the codes the setters give
//
// The audio type and filters also reach a running audio engine: the device
// overrides AudioSettingsChanged, which those setters call.
//
// Setters only edit the records. Continuous values are clamped, never refused:
// the setter then returns Statuses::kClamped. Enumerated values were checked by
// the exports; every floating-point argument is finite.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "instrument/settings/audio_setting_limits.h"
#include "instrument/settings/iq_sweep_list_steps.h"
#include "instrument/settings/setting_clamp.h"

namespace instrument {

namespace detail {
template <typename Pointer>
struct MemberOf;
template <typename Field, typename R>
struct MemberOf<Field R::*> {
  using Record = R;
};
}  // namespace detail

template <typename Status, Status kOk, Status kChanged, Status kInvalid>
struct SetterStatuses {
  using Type = Status;
  static constexpr Status kNoError = kOk;
  static constexpr Status kClamped = kChanged;
  static constexpr Status kInvalidParameter = kInvalid;
};

struct SettingRange {
  double lo = 0.0;
  double hi = 0.0;
};

// The bounds that differ between the families.
struct ModeLimits {
  int maxSweepListSteps = 0;
  SettingRange realTimeSpan;  // Hz
  SettingRange realTimeRBW;   // Hz
};

template <auto kField>
using RecordOf = typename detail::MemberOf<decltype(kField)>::Record;

// The fields the shared setters write under each family's own names, as
// pointers to members of its record of the mode.
template <auto kCenter, auto kReference, auto kRange>
struct RealTimeFields {
  using Record = RecordOf<kCenter>;
  static constexpr auto center = kCenter;
  static constexpr auto reference = kReference;  // of the frame, dBm
  static constexpr auto range = kRange;          // of the frame, dB
};

template <auto kCenter, auto kTriggerEdge>
struct IQFields {
  using Record = RecordOf<kCenter>;
  static constexpr auto center = kCenter;
  static constexpr auto triggerEdge = kTriggerEdge;  // of the external trigger
};

template <auto kCenter, auto kLowPass, auto kHighPass>
struct AudioFields {
  using Record = RecordOf<kCenter>;
  static constexpr auto center = kCenter;
  static constexpr auto lowPass = kLowPass;
  static constexpr auto highPass = kHighPass;
};

template <typename SweepRecord, typename RealTimeRecordFields, typename IQRecordFields, typename IQSweepListRecord,
          typename AudioRecordFields>
struct ModeRecords {
  using Sweep = SweepRecord;
  using RealTime = RealTimeRecordFields;
  using IQ = IQRecordFields;
  using IQSweepList = IQSweepListRecord;
  using Audio = AudioRecordFields;
};

template <typename Derived, typename Records, typename Statuses>
class ModeSettings {
  using Sweep = typename Records::Sweep;
  using RealTime = typename Records::RealTime;
  using IQ = typename Records::IQ;
  using IQSweepList = typename Records::IQSweepList;
  using Audio = typename Records::Audio;

 public:
  using Status = typename Statuses::Type;
  using Detector = decltype(Sweep::detector);
  using VideoUnits = decltype(Sweep::videoUnits);
  using Scale = decltype(Sweep::scale);
  using Window = decltype(Sweep::window);
  using DataType = decltype(IQSweepList::dataType);
  using TriggerEdge = std::remove_cvref_t<decltype(std::declval<typename IQ::Record&>().*IQ::triggerEdge)>;
  using AudioType = decltype(Audio::Record::audioType);

  // ------------------------------------------------------------- sweep

  Status SetSweepDetector(Detector detector, VideoUnits units) {
    sweep_.detector = detector;
    return Stored(sweep_.videoUnits, units);
  }
  Status SetSweepScale(Scale scale) { return Stored(sweep_.scale, scale); }
  Status SetSweepWindow(Window window) { return Stored(sweep_.window, window); }

  // --------------------------------------------------------- real time

  Status SetRealTimeCenterSpan(double center, double span) {
    const SettingRange& limit = Derived::kModeLimits.realTimeSpan;
    bool clamped = ClampSetting(span, limit.lo, limit.hi);
    clamped |= Self().ClampFrequency(center);
    realTime_.*RealTime::center = center;
    realTime_.span = span;
    return Clamped(clamped);
  }
  Status SetRealTimeRBW(double rbw) {
    const SettingRange& limit = Derived::kModeLimits.realTimeRBW;
    const bool clamped = ClampSetting(rbw, limit.lo, limit.hi);
    realTime_.rbw = rbw;
    return Clamped(clamped);
  }
  Status SetRealTimeDetector(Detector detector) { return Stored(realTime_.detector, detector); }
  Status SetRealTimeWindow(Window window) { return Stored(realTime_.window, window); }
  // The reference level and display range of the frame, in the record's
  // own fields.
  Status SetRealTimeScale(Scale scale, double reference, double range) {
    realTime_.scale = scale;
    realTime_.*RealTime::reference = reference;
    return Stored(realTime_.*RealTime::range, range);
  }

  // -------------------------------------------------------- I/Q stream

  Status SetIQDataType(DataType type) { return Stored(iq_.dataType, type); }
  Status SetIQSampleRate(int decimation) { return Stored(iq_.decimation, decimation); }
  Status SetIQExtTriggerEdge(TriggerEdge edge) { return Stored(iq_.*IQ::triggerEdge, edge); }
  Status SetIQCenterFreq(double center) { return ClampedFrequency(iq_.*IQ::center, center); }

  // --------------------------------------------------- I/Q sweep list

  Status SetIQSweepListDataType(DataType type) { return Stored(sweepList_.dataType, type); }
  Status SetIQSweepListCorrected(bool corrected) { return Stored(sweepList_.uncorrected, !corrected); }
  // kInvalidParameter, the list unchanged, outside 1..kModeLimits' steps.
  Status SetIQSweepListSteps(int steps) {
    return ResizeIQSweepList(sweepList_.steps, steps, Derived::kModeLimits.maxSweepListSteps)
               ? Statuses::kNoError
               : Statuses::kInvalidParameter;
  }
  Status GetIQSweepListSteps(int& steps) const {
    steps = static_cast<int>(sweepList_.steps.size());
    return Statuses::kNoError;
  }
  // Each kInvalidParameter for a step outside the list.
  Status SetIQSweepListFreq(int step, double frequency) {
    IQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
    return s == nullptr ? Statuses::kInvalidParameter : ClampedFrequency(s->frequency, frequency);
  }
  // The step's attenuation becomes automatic (it follows the level).
  Status SetIQSweepListRef(int step, double refLevel) {
    IQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
    return s == nullptr ? Statuses::kInvalidParameter : Clamped(instrument::SetIQSweepListRef(*s, refLevel));
  }
  Status SetIQSweepListAtten(int step, int atten) {
    IQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
    return s == nullptr ? Statuses::kInvalidParameter : Clamped(instrument::SetIQSweepListAtten(*s, atten));
  }
  Status SetIQSweepListSampleCount(int step, uint32_t samples) {
    IQSweepListStep* s = IQSweepListStepAt(sweepList_.steps, step);
    return s == nullptr ? Statuses::kInvalidParameter : Stored(s->sampleCount, samples);
  }

  // ------------------------------------------------------------- audio

  Status SetAudioCenterFreq(double center) { return ClampedFrequency(audio_.*Audio::center, center); }
  Status SetAudioType(AudioType type) {
    audio_.audioType = type;
    AudioSettingsChanged();
    return Statuses::kNoError;
  }
  Status SetAudioFilters(double ifBandwidth, double lowPass, double highPass) {
    const bool clamped = ClampAudioFilters(ifBandwidth, lowPass, highPass);
    audio_.ifBandwidth = ifBandwidth;
    audio_.*Audio::lowPass = lowPass;
    audio_.*Audio::highPass = highPass;
    AudioSettingsChanged();
    return Clamped(clamped);
  }
  Status SetAudioFMDeemphasis(double microseconds) {
    const bool clamped = ClampFMDeemphasis(microseconds);
    audio_.fmDeemphasis = microseconds;
    return Clamped(clamped);
  }

 protected:
  ~ModeSettings() = default;

  // After the audio type or filters changed: a running audio engine follows
  // the record from its next block.
  virtual void AudioSettingsChanged() {}

  static Status Clamped(bool clamped) { return clamped ? Statuses::kClamped : Statuses::kNoError; }

  // Stores `value` into `field`: kNoError.
  template <typename T, typename V>
  static Status Stored(T& field, const V& value) {
    field = value;
    return Statuses::kNoError;
  }

  // Stores `frequency`, held within the unit's range, into `field`.
  Status ClampedFrequency(double& field, double frequency) const {
    const bool clamped = Self().ClampFrequency(frequency);
    field = frequency;
    return Clamped(clamped);
  }

  const Derived& Self() const { return static_cast<const Derived&>(*this); }

  Sweep sweep_{};
  typename RealTime::Record realTime_{};
  typename IQ::Record iq_;
  IQSweepList sweepList_;
  typename Audio::Record audio_;
};

}  // namespace instrument
