#pragma once

// FullBandIQEngine: an I/Q engine that acquires one block on demand instead
// of streaming. Every GetIQ sends the fetch list's first packet and receives
// one 163840-byte transfer: 32768 bytes of header, the first 8192 of them an
// aux block, then 32768 samples of 16-bit I/Q (full scale 32768). The aux
// block goes to the device and stamps the block; the samples are scaled by
// the plan's level correction and delivered in the settings' data type.
//
// No thread: the start list is sent once by the constructor, every fetch is
// synchronous on the caller's thread (slot 0 of the transport) and bounded by
// the transfer time-out. Nothing is sent at destruction.

#include <cstdint>

#include "dsp/types.h"
#include "dsp/vector.h"
#include "zr/core/aux/aux_data.h"
#include "zr/core/transport/command_list.h"
#include "zr/engines/iq/iq_engine_host.h"
#include "zr/engines/iq/iq_engine_interface.h"

namespace zr {

class FullBandIQEngine final : public IQEngineInterface {
 public:
  static constexpr int kBlockSamples = 32768;
  static constexpr int kHeaderBytes = 32768;
  static constexpr int kTransferBytes = kHeaderBytes + kBlockSamples * static_cast<int>(sizeof(Cplx16s));

  // Copies the lists, allocates the block buffers and sends the start list
  // (a failed send shows in the transport's status). levelOffsetDb: the
  // plan's level correction of complex-float output. Throws std::bad_alloc
  // when the buffers cannot be had.
  FullBandIQEngine(IQEngineHost& host, const IQSettings& settings, float levelOffsetDb, const CommandList& start,
                   const CommandList& fetch);

  // Acquires one block and writes min(count, 32768) samples to packet->data
  // in the settings' data type: complex float, or 16-bit complex (x 32768,
  // saturated), both with the level correction applied. Writes the block's
  // time stamp, no sample loss and 0 samples remaining; the trigger buffer
  // and the purge flag are not used. Returns 0, or the transport's status
  // (-6) when the transfer went bad, with nothing written.
  ZrStatus GetIQ(IQPacket* packet) override;
  // A fetch is one transfer, bounded by its time-out: nothing to end.
  void Interrupt() override {}

  // 1.0: the delivered samples carry the level correction already.
  float GetIQScalar() const override { return 1.0f; }

 private:
  IQEngineHost& host_;
  const float levelScalar_;
  const CommandList fetch_;
  DSP::Vector<uint8_t> raw_;
  DSP::Vector<Cplx32f> samples_;
  // The aux block copied out of the transfer: the device reads it in place
  // as 64-bit fields, so it needs its own alignment.
  AuxData aux_{};
};

}  // namespace zr
