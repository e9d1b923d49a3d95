#pragma once

// Steps that the stepped sweep engines (slow and fast) take alike: the
// receiver's gain and attenuation, the corrections' temperature, the
// automatic level choice, and handing a finished trace to a caller in
// either precision.

#include <algorithm>
#include <complex>

#include "kq/core/calibration/corrections.h"
#include "kq/core/transport/device_interface.h"
#include "platform_on_dsp/ipp/ipp_types.h"

namespace kq {

class Settings;

// The link reads and writes std::complex samples, the vector primitives the
// same layout as their own record.
static_assert(sizeof(IQSample) == sizeof(Ipp64fc));
inline IQSample* AsSamples(Ipp64fc* block) { return reinterpret_cast<IQSample*>(block); }

// IF gain from a gain index (2 high, 1 middle, anything else low), then the
// attenuator from an attenuation index.
void SendGainAndAtten(DeviceInterface& usb, int gainIndex, int attenIndex);

// Reads the unit's temperature and sets it, with the preamplifier state, on
// the corrections for the lookups that follow. A unit that does not answer
// keeps the corrections at room temperature: false then.
bool ConfigCorrections(DeviceInterface& usb, Corrections& corrections, bool preamp);

// Automatic level: the preamplifier is on for reference levels of -29.9 dBm
// and below, never for a sweep that starts below 250 kHz.
bool AutomaticPreamp(const Settings& settings);

// The attenuation and gain that keep the reference level in range where the
// sweep's corrections are lowest (the most gain the signal path needs), from
// corrections in either precision.
template <typename T>
void ChooseGainAtten(Corrections& corrections, const T* correctionsDb, int n, double refLevel, int* atten,
                     int* gain) {
  const double lowest = n > 0 ? *std::min_element(correctionsDb, correctionsDb + n) : 0.0;
  corrections.GetBestGainAtten(lowest, refLevel, atten, gain);
}

// n values of a double trace to the caller's array.
void CopyTrace(const double* src, float* dst, int n);
void CopyTrace(const double* src, double* dst, int n);

}  // namespace kq
