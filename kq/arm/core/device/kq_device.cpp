// The instantiation of the common device part for this build.

#include "kq/arm/core/device/kq_device.h"

#include "kq/arm/engines/shared/rbw_fft.h"
#include "kq/arm/engines/shared/video_proc.h"
#include "kq/core/device/device_base_impl.h"

// Compiles the shared device code for this build; its arguments must match the DeviceBase alias,
// which Device inherits.
template class kq::BasicDevice<kqarm::DeviceInterface, kqarm::FFT, kqarm::VideoProc, kqarm::Complex32>;
// Instantiating the class does not instantiate its member templates, so each sample type is named
// separately.
template kqStatus kqarm::DeviceBase::GetData(float*, float*);
template kqStatus kqarm::DeviceBase::GetData(double*, double*);
template kqStatus kqarm::DeviceBase::GetPartialData(float*, float*, int*, int*);
template kqStatus kqarm::DeviceBase::GetPartialData(double*, double*, int*, int*);
