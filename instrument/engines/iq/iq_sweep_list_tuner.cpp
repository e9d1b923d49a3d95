/*
 * Shifts a run of samples of any length by cutting it into pieces of at most kBlock, each
 * converted into the one work buffer and tuned from there.
 */
#include "instrument/engines/iq/iq_sweep_list_tuner.h"

#include <algorithm>
#include <new>

#include "dsp/convert.h"

namespace instrument {

IQSweepListTuner::IQSweepListTuner(int dcOffset) : dcOffset_(dcOffset), tuner_(0.0, kBlock, false) {
  work_.resize(kBlock);
  if (work_.capacity == 0) throw std::bad_alloc();
}

void IQSweepListTuner::Init(double cyclesPerSample) { tuner_.Init(cyclesPerSample, kBlock, false); }

void IQSweepListTuner::Tune(const Cplx16s* in, Cplx32f* out, int n) {
  for (int done = 0; done < n; done += kBlock) {
    // With n = 5000 the pieces are 2048, 2048 and 904 samples long.
    const int count = std::min(kBlock, n - done);
    DSP::Convert_DCOffset_16sc32fc(in + done, work_.mem, dcOffset_, count);
    tuner_.Tune(work_.mem, out + done, count);
  }
}

void IQSweepListTuner::Tune(const Cplx16s* in, Cplx16s* out, int n) {
  for (int done = 0; done < n; done += kBlock) {
    const int count = std::min(kBlock, n - done);
    DSP::Convert_DCOffset_16sc32fc(in + done, work_.mem, dcOffset_, count);
    // Tuned in place, as the floats are needed only until they are converted below.
    tuner_.Tune(work_.mem, work_.mem, count);
    DSP::Convert_32fc16sc(work_.mem, out + done, count);
  }
}

}  // namespace instrument
