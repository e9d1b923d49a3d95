// The maintenance exports that adjust the open unit without its flash: the
// calibration in use, the timebase DAC, fixed gain and attenuation, the
// output impairments; and the VCO table measurement.

#include <cmath>

#include "dsp/types.h"
#include "qra/core/api/qra_api_frame.h"
#include "qra/core/calibration/cal_images.h"
#include "qra/core/frontend/vco_table_measurement.h"

using qra::Device;
using qra::Guarded;
using qra::WithDevice;

namespace {

// Highest index accepted, not a count: gain 0 to 2 on the QRA50, 0 to 3 on the QRA80.
constexpr int kMaxGainQra50 = 2;
constexpr int kMaxGainQra80 = 3;
constexpr int kMaxAttenIndex = 15;

const Cplx32f* AsAdjustmentSamples(const float* iq) { return reinterpret_cast<const Cplx32f*>(iq); }

// The image type picks the SetCalData overload, so one body serves both models' images.
template <typename Image>
QraStatus PutCalData(int handle, const Image& image) {
  return WithDevice(handle, [&](Device& device) { return device.GetCalibration().SetCalData(image); });
}

template <typename Image>
QraStatus TakeCalData(int handle, Image& image) {
  return WithDevice(handle, [&](Device& device) { return device.GetCalibration().GetCalData(image); });
}

// A gain stage or attenuator index the unit lacks would reach its control
// word as other bits; a non-finite scale every sample.
QraStatus SetGainAtten(int handle, int gain, int atten, double scale) {
  // The int return type is spelled out because the branches return both QraStatus values and the
  // device's int.
  return WithDevice(handle, [&](Device& device) -> int {
    const int maxGain = device.GetDeviceType() == QRA80 ? kMaxGainQra80 : kMaxGainQra50;
    // Checked before the repeat, so a bad index is reported as such even while one runs. Gain 3
    // passes on a QRA80 and is refused on any other type; attenuator index 15 is the last
    // accepted.
    if (gain < 0 || gain > maxGain || atten < 0 || atten > kMaxAttenIndex || !std::isfinite(scale)) {
      return qraInvalidParameterErr;
    }
    // A running repeat is left alone and the call refused, where the ordinary setters stop and
    // restart it.
    if (device.RepeatActive()) return qraWaveformActiveErr;
    return device.SetGainAttenScale(gain, atten, scale);
  });
}

// Shared checks for both impairment exports; `set` names the device call and receives the samples
// already cast.
template <typename Set>
QraStatus SetImpairment(int handle, const float* values, int count, Set set) {
  return WithDevice(handle, [&](Device& device) -> int {
    if (values == nullptr) return qraNullPtrErr;
    // An empty list is an error and does not clear anything: removing impairments is
    // qraClearImpair's work.
    if (count < 1) return qraInvalidParameterErr;
    return set(device, AsAdjustmentSamples(values), count);
  });
}

}  // namespace

QraStatus qraSetAdjustMode(int handle, bool on, int tempIndex) {
  return WithDevice(handle, [&](Device& device) { return device.GetCalibration().SetAdjustMode(on, tempIndex); });
}

QraStatus qraSetCalData(int handle, const Qra50CalData& image) { return PutCalData(handle, image); }
QraStatus qraSetCalData(int handle, const Qra80CalData& image) { return PutCalData(handle, image); }
QraStatus qraGetCalData(int handle, Qra50CalData& image) { return TakeCalData(handle, image); }
QraStatus qraGetCalData(int handle, Qra80CalData& image) { return TakeCalData(handle, image); }

QraStatus qraCalSetDAC(int handle, uint16_t code) {
  return WithDevice(handle, [&](Device& device) -> int {
    // The timebase DAC is not moved under a running repeat; the caller has to abort first.
    if (device.RepeatActive()) return qraWaveformActiveErr;
    return device.SetDAC(code);
  });
}

QraStatus qraCalGetDAC(int handle, uint16_t* code) {
  return WithDevice(handle, [&](Device& device) -> int {
    // Tested inside the frame, so an invalid handle is reported ahead of a null pointer.
    if (code == nullptr) return qraNullPtrErr;
    *code = device.GetDACValue();
    return qraNoError;
  });
}

QraStatus qraGetAvailableDACWrites(int handle, int& count) {
  return WithDevice(handle, [&](Device& device) {
    // Written only once the handle check has passed; with an invalid handle the caller's count
    // keeps its value.
    count = device.GetCalibration().DACWritesAvailable();
    return qraNoError;
  });
}

// Same path as qraCalSetGainAttenScale, with the scale fixed at 0.5.
QraStatus qraCalSetGainAtten(int handle, int gain, int atten) { return SetGainAtten(handle, gain, atten, 0.5); }

QraStatus qraCalSetGainAttenScale(int handle, int gain, int atten, double scale) {
  return SetGainAtten(handle, gain, atten, scale);
}

QraStatus qraSetImpairAdd(int handle, const float* values, int count) {
  return SetImpairment(handle, values, count,
                       [](Device& device, const Cplx32f* v, int n) { return device.SetImpairAdd(v, n); });
}

QraStatus qraSetImpairMul(int handle, const float* values, int count) {
  return SetImpairment(handle, values, count,
                       [](Device& device, const Cplx32f* v, int n) { return device.SetImpairMul(v, n); });
}

QraStatus qraClearImpair(int handle) {
  return WithDevice(handle, [&](Device& device) { return device.ClearImpairments(); });
}

// Takes no handle, so it runs under Guarded alone: no unit is looked up, but an exception while
// the table is filled still becomes a status.
QraStatus qraGetCBBTable(std::vector<std::vector<uint32_t>>& table) {
  return Guarded([&] { return qra::MeasureVcoTable(table); });
}
