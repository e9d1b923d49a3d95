/*
 * Answers each I/Q request with one blocking transfer: the aux block at its head supplies the time
 * stamp, and the samples behind the header are converted to float, level-corrected and copied out
 * in the requested type.
 */
#include "zr/engines/full_band_iq/full_band_iq_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/arithmetic.h"
#include "dsp/convert.h"
#include "dsp/copy.h"
#include "zr/core/aux/aux_gps_reader.h"
#include "zr/core/transport/device_interface.h"

namespace zr {

FullBandIQEngine::FullBandIQEngine(IQEngineHost& host, const IQSettings& settings, float levelOffsetDb,
                                   const CommandList& start, const CommandList& fetch)
    : IQEngineInterface(settings),
      host_(host),
      levelScalar_(static_cast<float>(std::sqrt(std::pow(10.0, levelOffsetDb / 10.0)))),
      fetch_(fetch) {
  raw_.resize(kTransferBytes);
  samples_.resize(kBlockSamples);
  // A failed resize shows as zero capacity. Checking before the send means a failed construction
  // leaves the instrument untouched.
  if (raw_.capacity == 0 || samples_.capacity == 0) throw std::bad_alloc();
  host_.Transport().SendCommands(start);
}

ZrStatus FullBandIQEngine::GetIQ(IQPacket* packet) {
  DeviceInterface& transport = host_.Transport();
  // A block the transport could not deliver whole is no data: its status
  // (-6) is the answer, and the caller's buffer keeps what it held.
  if (!transport.GetWidebandIQ(fetch_, raw_.mem, kTransferBytes)) return transport.TransferStatus();

  std::memcpy(&aux_, raw_.mem, sizeof(aux_));
  host_.UpdateAuxData(&aux_, false, false);
  // Valid for this block only after UpdateAuxData has passed its aux data to the GPS reader.
  packet->timestamp = host_.GPSReader().GetSweepTime();

  const auto* raw = reinterpret_cast<const Cplx16s*>(raw_.mem + kHeaderBytes);
  DSP::Convert_16sc32fc_Sfs(raw, samples_.mem, kBlockSamples, 15);
  // Real and imaginary parts are scaled alike, hence twice the sample count. A 6 dB offset gives a
  // factor of about 1.995.
  DSP::MulC_32f_I(levelScalar_, reinterpret_cast<float*>(samples_.mem), 2 * kBlockSamples);

  // A negative count copies nothing, and 40000 copies 32768.
  const int n = std::clamp(packet->count, 0, kBlockSamples);
  if (settings_.dataType == zrDataType16sc) {
    DSP::Convert_32fc16sc(samples_.mem, static_cast<Cplx16s*>(packet->data), n);
  } else {
    DSP::Copy_32fc(samples_.mem, static_cast<Cplx32f*>(packet->data), n);
  }
  packet->sampleLoss = zrFalse;
  packet->samplesRemaining = 0;
  return zrNoError;
}

}  // namespace zr
