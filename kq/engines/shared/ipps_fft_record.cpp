#include "kq/engines/shared/ipps_fft_record.h"

#include <new>

namespace kq {

IppsFFT_64fc::IppsFFT_64fc(int order, int flag) {
  int specSize = 0;
  int initSize = 0;
  int workSize = 0;
  if (ippsFFTGetSize_C_64fc(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize) !=
      ippStsNoErr) {
    throw std::bad_alloc();
  }
  specBuffer_ = AlignedArray<Ipp8u>(specSize);
  initBuffer_ = AlignedArray<Ipp8u>(initSize);
  workBuffer_ = AlignedArray<Ipp8u>(workSize);
  if (ippsFFTInit_C_64fc(&spec_, order, flag, ippAlgHintFast, specBuffer_.get(),
                         initBuffer_.get()) != ippStsNoErr) {
    throw std::bad_alloc();
  }
}

// The statuses are not examined: the arguments were checked when the record
// was built and the arrays are the caller's, of N points.
void IppsFFT_64fc::Forward(const Ipp64fc* src, Ipp64fc* dst) const {
  ippsFFTFwd_CToC_64fc(src, dst, spec_, workBuffer_.get());
}

void IppsFFT_64fc::Inverse(const Ipp64fc* src, Ipp64fc* dst) const {
  ippsFFTInv_CToC_64fc(src, dst, spec_, workBuffer_.get());
}

}  // namespace kq
