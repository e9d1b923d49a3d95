// The tracking-generator accessory.

#include "kq/core/api/kq_api_frame.h"

using instrument::exportcheck::AllFinite;
using kq::AllPresent;
using kq::TableDevice;
using kq::WithOpenDevice;

namespace {

// The two flag values kqStoreTgThru lets through. They are handed to the device as they are, so
// changing a number here changes what Notify receives.
constexpr int kThruZeroDb = 1;
constexpr int kThruTwentyDb = 2;

}  // namespace

kqStatus kqAttachTg(int device) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) { return d.AttachTg(); });
}

kqStatus kqIsTgAttached(int device, bool* attached) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllPresent(attached)) return kqNullPtrErr;
    *attached = d.IsTgAttached();
    return kqNoError;
  });
}

kqStatus kqStoreTgThru(int device, int flag) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // Any other flag is refused here, before Notify runs.
    if (flag != kThruZeroDb && flag != kThruTwentyDb) return kqInvalidParameterErr;
    return d.Notify(flag);
  });
}

kqStatus kqSetTg(int device, double frequency, double amplitude) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // NaN and infinities stop here. A finite value goes on to SetTg, whose status is the caller's
    // answer.
    if (!AllFinite({frequency, amplitude})) return kqInvalidParameterErr;
    return d.SetTg(frequency, amplitude);
  });
}

kqStatus kqSetTgReference(int device, int reference) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) { return d.SetTgReference(reference); });
}

kqStatus kqGetTgFreqAmpl(int device, double* frequency, double* amplitude) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    // Both results are required: with either pointer null, GetTgFreqAmpl is not called and neither
    // value is written.
    if (!AllPresent(frequency, amplitude)) return kqNullPtrErr;
    return d.GetTgFreqAmpl(frequency, amplitude);
  });
}
