// The instantiation of the common device part for this build, and the
// device's construction.

#include "kq/core/device/kq_device.h"

#include "kq/core/device/device_base_impl.h"
#include "kq/engines/shared/rbw_fft.h"
#include "kq/engines/shared/video_proc.h"
#include "platform_on_dsp/ipp/ipp_memory.h"

namespace kq {

template class BasicDevice<DeviceInterface, FFT, VideoProc, IQSample>;
template kqStatus DeviceBase::GetData(float*, float*);
template kqStatus DeviceBase::GetData(double*, double*);
template kqStatus DeviceBase::GetPartialData(float*, float*, int*, int*);
template kqStatus DeviceBase::GetPartialData(double*, double*, int*, int*);

Device::Device() { ippInit(); }

}  // namespace kq
