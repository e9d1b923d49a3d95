#pragma once

// SlowSweepPasses: the two measurements of a narrow span that the slow sweep
// engines of both builds take alike: choosing gain and attenuation, the
// per-bin corrections, tuning the unit for a pass, and correcting and merging
// the passes into a sweep. Each engine allocates the passes' traces and NCOs
// and captures the samples its own way.
//
// Trace is the owned trace array of the build (get(), operator[]); its
// element type is the precision the passes are measured in. TunerT is the
// build's NCO.
//
// Threading: the engine's worker, except CorrectAndMerge, which runs where
// the engine hands a sweep over (the worker under the trace lock, or the
// getter after the ready signal).

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "kq/core/calibration/corrections.h"
#include "kq/core/settings/settings.h"
#include "kq/core/transport/device_interface.h"
#include "kq/engines/shared/sweep_steps.h"
#include "kq/engines/slow_sweep/slow_sweep_plan.h"

namespace kq {

template <typename Trace, typename TunerT>
class SlowSweepPasses {
 public:
  using Value = std::remove_reference_t<decltype(std::declval<Trace&>()[0])>;

  // One measurement of the span: its plan, NCO, traces and corrections.
  struct Pass {
    const SlowSweepPlan::Pass* plan = nullptr;
    std::unique_ptr<TunerT> tuner;
    Trace min, max;    // N bins each
    Trace correction;  // dB per swept bin
    int32_t* attenInUse = nullptr;
    int32_t* gainInUse = nullptr;
  };

  // The pointers stay the engine's and outlive this object; plan is filled
  // in by the engine before the worker starts.
  SlowSweepPasses(Settings* settings, Corrections* corrections, DeviceInterface* usb, const SlowSweepPlan* plan)
      : settings_(settings), corrections_(corrections), usb_(usb), plan_(plan) {
    primary.attenInUse = &settings_->attenInUse;
    primary.gainInUse = &settings_->gainInUse;
    secondary.attenInUse = &settings_->secondaryAttenInUse;
    secondary.gainInUse = &settings_->secondaryGainInUse;
  }

  // The worker's start: the preamplifier, the fixed or automatic gain and
  // attenuation of both passes with their corrections, and the primary
  // pass's tuning.
  void SetUpUnit() {
    usb_->PreampOnOff(settings_->preamp);
    if (settings_->attenIndex >= 0 && settings_->gainIndex >= 0) {
      settings_->attenInUse = settings_->secondaryAttenInUse = settings_->attenIndex;
      settings_->gainInUse = settings_->secondaryGainInUse = settings_->gainIndex;
      GenerateCorrections();
    } else {
      GenerateAutoCorrections();
    }
    usb_->PreampOnOff(settings_->preamp);
    SetupSweep(primary);
  }

  // Tunes the LO and IF of a pass and sends its gain and attenuation.
  void SetupSweep(const Pass& pass) {
    usb_->TuneLO(pass.plan->primary, plan_->band == 0);
    usb_->SelectIFFreq(pass.plan->ifIndex, plan_->band);
    SendGainAndAtten(*usb_, *pass.gainInUse, *pass.attenInUse);
  }

  // Adds each pass's corrections to its traces (once per measurement: a
  // second call would shift them again) and writes the sweep's bins, the
  // passes merged under image rejection.
  template <typename Out>
  void CorrectAndMerge(Out* min, Out* max) {
    const int n = plan_->sweepLength;
    Value* primaryMin = AddCorrection(primary, primary.min);
    Value* primaryMax = AddCorrection(primary, primary.max);
    if (!settings_->reject) {
      for (int i = 0; i < n; ++i) {
        min[i] = primaryMin[i];
        max[i] = primaryMax[i];
      }
      return;
    }
    Value* secondaryMin = AddCorrection(secondary, secondary.min);
    Value* secondaryMax = AddCorrection(secondary, secondary.max);
    for (int i = 0; i < n; ++i) {
      min[i] = MergePasses(primaryMin[i], secondaryMin[i]);
      max[i] = MergePasses(primaryMax[i], secondaryMax[i]);
    }
  }

  Pass primary;
  Pass secondary;

 private:
  void GenerateCorrections() {
    ConfigCorrections(*usb_, *corrections_, settings_->preamp);
    for (Pass* pass : {&primary, &secondary}) {
      for (int i = 0; i < plan_->sweepLength; ++i) {
        const double db = plan_->CorrectionAt(*corrections_, *pass->plan, i, *pass->attenInUse, *pass->gainInUse);
        pass->correction[i] = static_cast<Value>(db);
      }
    }
  }

  void GenerateAutoCorrections() {
    settings_->preamp = AutomaticPreamp(*settings_);
    constexpr int kProbeAtten = 2;
    constexpr int kProbeGain = 1;
    settings_->attenInUse = settings_->secondaryAttenInUse = kProbeAtten;
    settings_->gainInUse = settings_->secondaryGainInUse = kProbeGain;
    GenerateCorrections();
    for (Pass* pass : {&primary, &secondary}) {
      ChooseGainAtten(*corrections_, pass->correction.get(), plan_->sweepLength, settings_->refLevel,
                      pass->attenInUse, pass->gainInUse);
    }
    GenerateCorrections();
  }

  // The swept bins of a trace with the pass's corrections added in place.
  Value* AddCorrection(const Pass& pass, const Trace& trace) const {
    Value* bins = trace.get() + plan_->binOffset;
    for (int i = 0; i < plan_->sweepLength; ++i) bins[i] += pass.correction[i];
    return bins;
  }

  Settings* settings_;
  Corrections* corrections_;
  DeviceInterface* usb_;
  const SlowSweepPlan* plan_;
};

}  // namespace kq
